// Which part of the skinned frame a point is on, and the rectangle a drag-resize gives.
#pragma once

#include "core/Geometry.h"
#include "core/SkinObject.h"
#include "core/SkinScale.h"

namespace tavoro {

// The system's hit-test codes, so the core can answer without <windows.h>.
enum HitCode {
    hitClient = 1,
    hitCaption = 2,
    hitLeft = 10,
    hitRight = 11,
    hitTop = 12,
    hitTopLeft = 13,
    hitTopRight = 14,
    hitBottom = 15,
    hitBottomLeft = 16,
    hitBottomRight = 17,
    hitNone = 20, // names no edge: the code a finished resize leaves behind
};

inline bool IsSizingHit(int code) { return code >= hitLeft && code <= hitBottomRight; }

// The depth of the resize bands along the edges, and how far the pointer must go from an edge
// before a drag moves it, in skin pixels (96 DPI).
inline constexpr int kResizeBand = 10;
inline constexpr int kEdgeSnap = 20;

// `client` is the client rectangle in screen coordinates, `defaultHit` what the default
// window procedure answered, `skin` the skin as the window draws it at `dpi`. Corner zones come
// first, then the bands right, left, top, bottom (S(10) pixels on the left and top, one less on
// the right and bottom); the frame itself is a caption. A fixed-size skin has no zones or
// bands. Exact for any int input (64-bit sums).
int SkinHitTest(const CSkinObject& skin, const CRect& client, CPoint p, int defaultHit, int dpi = kBaseDpi);

// The size limits of a drag-resize, as the skin gives them (`min` and `max` may hold any
// values; ComputeSizingRect makes them sane). `floor` applies only when the skin sets no
// minimum, so a window never becomes smaller than its corner pieces; it lies within
// [0, kMaxWindowSize]. `edgeSnap` is the distance an edge waits for.
struct CSizingLimits {
    CSize min;
    CSize max;
    CSize floor;
    int edgeSnap = kEdgeSnap;
};
// For the skin as the window draws it at `dpi` (its sizes already scaled): the edge snap is
// scaled too.
CSizingLimits SizingLimitsOf(const CSkinObject& skin, int dpi = kBaseDpi);

// The window rectangle (screen coordinates) for the pointer at `p` while dragging `hit`:
// an edge follows only once the pointer is more than `limits.edgeSnap` pixels from where it
// was, a corner at once; then the minimum, then the maximum (which wins), each keeping the opposite side.
//
// Limits from a file can be anything, so they are read this way:
// - The skin's minimum applies when its width is not 0, the corner floor otherwise. Each of its
//   sides is raised to at least 1 and lowered to at most kMaxWindowSize: a zero or negative
//   minimum only keeps the window from vanishing.
// - The maximum applies when its width is not 0. A side of it that is 0 or negative limits
//   nothing; one above kMaxWindowSize counts as kMaxWindowSize. Without a maximum, a side is
//   still at most kMaxWindowSize.
// So the result is always between 1 x 1 and kMaxWindowSize x kMaxWindowSize. The window and the
// pointer are clamped into +-kMaxCoord first; the result lies within +-2 * kMaxCoord. Apart
// from that least size of 1, limits from 1 to kMaxWindowSize on a real screen give exactly the
// plain rule.
CRect ComputeSizingRect(int hit, const CRect& window, CPoint p, const CSizingLimits& limits);

} // namespace tavoro
