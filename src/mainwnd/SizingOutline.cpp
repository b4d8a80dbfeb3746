#include "mainwnd/SizingOutline.h"

#include "fw/GdiObject.h"

namespace tavoro {

void XorSizingOutline(const RECT& rc) {
    if (const CScopedGetDC screen(nullptr); screen) {
        DrawFocusRect(screen, &rc);
    }
}

void ClearSizingOutline(RECT& rc) {
    if (!IsRectEmpty(&rc)) {
        XorSizingOutline(rc);
    }
    SetRectEmpty(&rc);
}

RECT SizingRectFor(HWND hWnd, int hit, POINT ptClient, const CSizingLimits& limits) {
    POINT p = ptClient;
    ClientToScreen(hWnd, &p);
    RECT rw{};
    GetWindowRect(hWnd, &rw);
    const CRect r = ComputeSizingRect(hit, {rw.left, rw.top, rw.right, rw.bottom}, {p.x, p.y}, limits);
    return {r.left, r.top, r.right, r.bottom};
}

} // namespace tavoro
