// Plain geometry shared by the portable core and the Windows glue.
#pragma once

#include <algorithm>
#include <cstdint>

namespace tavoro {

struct CPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const CPoint&, const CPoint&) = default;
};

struct CSize {
    int cx = 0;
    int cy = 0;
    friend bool operator==(const CSize&, const CSize&) = default;
};

// Left and top inclusive, right and bottom exclusive.
struct CRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(CPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    CRect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    friend bool operator==(const CRect&, const CRect&) = default;
};

// Sizes, margins and rectangles reach the geometry straight from skin files, so every
// function that does arithmetic on them first clamps its inputs into +-kMaxCoord (client
// sizes into [0, kMaxCoord]). Sums and differences of a few such values, and of bitmap sides
// (at most 2^26), then stay far from int's limits. No real screen comes near the bound.
inline constexpr int kMaxCoord = 1 << 20;

// The largest window width or height the geometry produces: beyond any screen, and within the
// signed 16-bit coordinates window systems still use.
inline constexpr int kMaxWindowSize = 32767;

constexpr int ClampCoord(std::int64_t v) {
    return int(std::clamp<std::int64_t>(v, -kMaxCoord, kMaxCoord));
}
// A client or window extent: never negative.
constexpr int ClampExtent(std::int64_t v) {
    return int(std::clamp<std::int64_t>(v, 0, kMaxCoord));
}

// A window size that can be applied as it is: each side within [1, kMaxWindowSize]. For a
// size read from a skin (the initial size) before it reaches MoveWindow.
constexpr CSize ClampWindowSize(CSize s) {
    return {std::clamp(s.cx, 1, kMaxWindowSize), std::clamp(s.cy, 1, kMaxWindowSize)};
}

} // namespace tavoro
