// Real mouse and keyboard input for the Windows tests (SendInput: the system routes it, hit-
// tests it against window shapes and makes double-clicks of it), waiting for this thread's
// windows to take it; and the screen's pixels over a window.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "GdiHeadroom.h"

#include "core/Image.h"

namespace tavoro::test {

// Runs this thread's messages until `done` holds or about `ms` milliseconds have passed.
inline bool PumpUntil(const std::function<bool()>& done, int ms = 2000) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done && done()) {
            return true;
        }
        if (GetTickCount() - start > DWORD(ms)) {
            return false;
        }
        Sleep(10);
    }
}

inline void PumpFor(int ms) {
    PumpUntil(nullptr, ms);
}

inline void SendMouse(DWORD flags, int x = 0, int y = 0) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    in.mi.dx = x;
    in.mi.dy = y;
    SendInput(1, &in, sizeof in);
}

// Moves the pointer to a screen point as a mouse would, so the windows under it get their
// moves, and waits until the system has it there; a stale replayed move (see MoveToUntil)
// that takes it back is met by moving again.
inline bool MoveTo(POINT pt) {
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    const auto there = [&] {
        POINT now{};
        GetCursorPos(&now);
        return now.x == pt.x && now.y == pt.y;
    };
    for (int attempt = 0; attempt < 3; ++attempt) {
        SendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, int((pt.x * 65536LL + w - 1) / w),
                  int((pt.y * 65536LL + h - 1) / h));
        const bool arrived = PumpUntil(there);
        PumpFor(60);
        if (arrived && there()) {
            return true;
        }
    }
    return false;
}

// Moves the pointer to `pt` and runs messages until `done` holds. Wine turns the X server's
// motion event for its previous pointer warp into a move of its own, so a window often sees
// a move back to where the pointer was before the new one; under load that stale move can
// come last and leave the pointer there. A user's hand sends many moves, so when the answer
// is late the pointer is moved to `nudge` (a point with the same answer) and back, at most
// twice. A window that answers no move at all still fails.
inline bool MoveToUntil(POINT pt, POINT nudge, const std::function<bool()>& done) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        MoveTo(attempt % 2 == 0 ? pt : nudge);
        if (PumpUntil(done, 1500)) {
            return true;
        }
    }
    return false;
}

inline void LeftDown() {
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    PumpFor(150);
}

inline void LeftUp() {
    SendMouse(MOUSEEVENTF_LEFTUP);
    PumpFor(150);
}

// Waits out the double-click time, so the next press is a press of its own.
inline void AfterDoubleClickTime() {
    Sleep(GetDoubleClickTime() + 50);
}

// A click of its own (never the second half of a double-click).
inline void ClickAt(POINT pt) {
    AfterDoubleClickTime();
    MoveTo(pt);
    LeftDown();
    LeftUp();
}

// Two clicks in quick succession at one point: a double-click.
inline void DoubleClickAt(POINT pt) {
    AfterDoubleClickTime();
    MoveTo(pt);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    SendMouse(MOUSEEVENTF_LEFTUP);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    SendMouse(MOUSEEVENTF_LEFTUP);
    PumpFor(300);
}

inline void SendKey(WORD vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &in, sizeof in);
}

inline POINT ScreenPoint(HWND hWnd, int x, int y) {
    POINT pt{x, y};
    ClientToScreen(hWnd, &pt);
    return pt;
}

// The screen's pixels over a window's rectangle (its parent's drawing included), once the
// paints in flight are done.
inline CImage ScreenImage(HWND hWnd) {
    if (HWND hParent = GetParent(hWnd)) {
        UpdateWindow(hParent);
    }
    UpdateWindow(hWnd);
    PumpFor(80);
    RECT rc{};
    GetWindowRect(hWnd, &rc);
    const int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
    CImage img = CImage::Filled(cx, cy, 0);
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), cx, -cy, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP dib = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dib == nullptr || bits == nullptr) {
        DeleteDC(mem);
        return CImage();
    }
    HGDIOBJ old = SelectObject(mem, dib);
    HDC screen = GetDC(nullptr);
    BitBlt(mem, 0, 0, cx, cy, screen, rc.left, rc.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    GdiFlush();
    const auto* p = static_cast<const std::uint32_t*>(bits);
    for (std::size_t i = 0; i < img.pixels.size(); ++i) {
        img.pixels[i] = p[i] & 0xFFFFFF;
    }
    SelectObject(mem, old);
    DeleteObject(dib);
    DeleteDC(mem);
    return img;
}

} // namespace tavoro::test
