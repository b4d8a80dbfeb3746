// A set of pixels as y-x banded rectangles, the same shape GDI regions take.
#pragma once

#include <vector>

#include "core/Geometry.h"

namespace tavoro {

// Canonical form: rectangles sorted by top then left; rectangles of one band share top and
// bottom; within a band they neither overlap nor touch; two bands that touch vertically never
// have the same spans (they would be one band). So two equal pixel sets compare equal.
class CRegion {
public:
    CRegion() = default;
    explicit CRegion(const CRect& rc);

    // Builds a region from bands already in canonical order (used by the bitmap scanner).
    static CRegion FromCanonical(std::vector<CRect> rects) {
        CRegion r;
        r.m_rects = std::move(rects);
        return r;
    }

    const std::vector<CRect>& Rects() const { return m_rects; }
    bool IsEmpty() const { return m_rects.empty(); }
    CRect BoundingBox() const;
    bool Contains(CPoint p) const;
    bool Contains(int x, int y) const { return Contains(CPoint{x, y}); }
    // The first or last x in [from, to] with (x, y) inside, and the same for y on column x:
    // what a point-by-point scan finds, in time linear in the rectangles, not the distance.
    // False when no point of the range is inside. `from` <= `to`.
    bool FirstInRow(int y, int from, int to, int& x) const;
    bool LastInRow(int y, int from, int to, int& x) const;
    bool FirstInColumn(int x, int from, int to, int& y) const;
    bool LastInColumn(int x, int from, int to, int& y) const;
    CRegion Offset(int dx, int dy) const;
    CRegion Union(const CRegion& other) const;
    void UnionWith(const CRegion& other) { *this = Union(other); }
    long long Area() const;

    friend bool operator==(const CRegion&, const CRegion&) = default;

private:
    std::vector<CRect> m_rects;
};

} // namespace tavoro
