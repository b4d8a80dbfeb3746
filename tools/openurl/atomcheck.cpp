// atomcheck TEXT: whether a global atom named TEXT exists, as JSON; exit 0 when it does, 1 when
// not. GlobalFindAtom neither adds nor counts, so asking leaves the table as it was.
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: atomcheck TEXT\n", stderr);
        return 2;
    }
    ATOM atom = GlobalFindAtomW(argv[1]);
    std::printf("{\"exists\":%s,\"atom\":%u}\n", atom != 0 ? "true" : "false", unsigned(atom));
    return atom != 0 ? 0 : 1;
}
