// Counts GDI objects where the system cannot: GetGuiResources reads 0 under Wine, but the
// per-process handle table is finite, so how many more objects fit shows exactly how many are
// in use.
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

namespace tavoro::test {

// How many more GDI objects this process can make: regions are made until the handle table
// is full (or `cap` is reached), then all freed again. Equal counts before and after some
// work mean the work kept no GDI object.
inline int CountCreatableGdiObjects(int cap) {
    std::vector<HRGN> made;
    made.reserve(std::size_t(cap));
    while (int(made.size()) < cap) {
        HRGN h = CreateRectRgn(0, 0, 1, 1);
        if (h == nullptr) {
            break;
        }
        made.push_back(h);
    }
    for (HRGN h : made) {
        DeleteObject(h);
    }
    return int(made.size());
}

// The whole headroom: far above Wine's table (about 65,480 objects), so only a full table stops it.
inline int GdiHeadroom() {
    return CountCreatableGdiObjects(200000);
}

} // namespace tavoro::test
