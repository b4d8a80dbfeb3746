// Counts GDI objects where the system cannot: GetGuiResources reads 0 under Wine, but the
// per-process handle table is finite, so how many more objects fit shows exactly how many are
// in use.
#pragma once

#include <windows.h>

#include <vector>

namespace tavoro::test {

// How many regions can still be created; each one held elsewhere makes it one smaller.
inline int GdiHeadroom() {
    std::vector<HRGN> made;
    made.reserve(70000);
    while (HRGN h = CreateRectRgn(0, 0, 1, 1)) {
        made.push_back(h);
        if (made.size() > 200000) {
            break; // not a bounded table: nothing can be counted this way
        }
    }
    for (HRGN h : made) {
        DeleteObject(h);
    }
    return int(made.size());
}

} // namespace tavoro::test
