#include "core/HitTest.h"

#include <algorithm>
#include <cstdint>

namespace tavoro {

namespace {

using I64 = std::int64_t;

bool IsLeftSide(int hit) { return hit == hitLeft || hit == hitTopLeft || hit == hitBottomLeft; }
bool IsTopSide(int hit) { return hit == hitTop || hit == hitTopLeft || hit == hitTopRight; }

// A rectangle in 64 bits: sums of any two ints fit.
struct CRect64 {
    I64 left, top, right, bottom;
    bool Contains(CPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
};

// A zone moved so that its top-left lands at (x, y).
CRect64 ZoneAt(const CRect& z, I64 x, I64 y) {
    return {z.left + x, z.top + y, z.right + x, z.bottom + y};
}

// One dimension of a drag: [lo, hi) with the side that is being dragged.
void Limit(I64& lo, I64& hi, bool dragLo, I64 minSize, I64 maxSize) {
    if (hi - lo < minSize) {
        dragLo ? lo = hi - minSize : hi = lo + minSize;
    }
    if (hi - lo > maxSize) {
        dragLo ? lo = hi - maxSize : hi = lo + maxSize;
    }
}

} // namespace

int SkinHitTest(const CSkinObject& skin, const CRect& c, CPoint p, int defaultHit, int dpi) {
    if (!skin.IsFixedSize()) {
        const I64 band = ScaleLength(kResizeBand, dpi);
        const CRect& tl = skin.m_rcTopLeft;
        const CRect& tr = skin.m_rcTopRight;
        if (ZoneAt(tl, c.left, c.top).Contains(p)) {
            return hitTopLeft;
        }
        if (ZoneAt(tr, I64(c.right) - (I64(tr.right) - tr.left), c.top).Contains(p)) {
            return hitTopRight;
        }
        if (skin.PtInBottomLeftZone(c, p)) {
            return hitBottomLeft;
        }
        if (skin.PtInBottomRightZone(c, p)) {
            return hitBottomRight;
        }
        if (p.x > I64(c.right) - band) {
            return hitRight;
        }
        if (p.x < I64(c.left) + band) {
            return hitLeft;
        }
        if (p.y < I64(c.top) + band) {
            return hitTop;
        }
        if (p.y > I64(c.bottom) - band) {
            return hitBottom;
        }
    }
    return defaultHit == hitClient ? hitCaption : defaultHit;
}

CSizingLimits SizingLimitsOf(const CSkinObject& skin, int dpi) {
    auto w = [](const CImage& img) { return img.IsNull() ? I64(0) : I64(img.width); };
    auto h = [](const CImage& img) { return img.IsNull() ? I64(0) : I64(img.height); };
    auto side = [](I64 v) { return int(std::clamp<I64>(v, 0, kMaxWindowSize)); };
    CSizingLimits l;
    l.edgeSnap = ScaleLength(kEdgeSnap, dpi);
    l.min = skin.m_sizeMin;
    l.max = skin.m_sizeMax;
    l.floor.cx = side(std::max(w(skin.m_bmpTopLeft) + w(skin.m_bmpTopRight),
                               w(skin.m_bmpBottomLeft) + w(skin.m_bmpBottomRight)));
    l.floor.cy = side(std::max(h(skin.m_bmpTopLeft) + h(skin.m_bmpBottomLeft),
                               h(skin.m_bmpTopRight) + h(skin.m_bmpBottomRight)));
    return l;
}

CRect ComputeSizingRect(int hit, const CRect& window, CPoint p, const CSizingLimits& limits) {
    I64 left = ClampCoord(window.left), top = ClampCoord(window.top);
    I64 right = ClampCoord(window.right), bottom = ClampCoord(window.bottom);
    const I64 px = ClampCoord(p.x), py = ClampCoord(p.y);
    const I64 snap = limits.edgeSnap;
    auto far = [snap](I64 edge, I64 to) { return edge - to > snap || to - edge > snap; };
    switch (hit) {
    case hitLeft:
        if (far(left, px)) {
            left = px;
        }
        break;
    case hitRight:
        if (far(right, px)) {
            right = px;
        }
        break;
    case hitTop:
        if (far(top, py)) {
            top = py;
        }
        break;
    case hitBottom:
        if (far(bottom, py)) {
            bottom = py;
        }
        break;
    case hitTopLeft:
        left = px;
        top = py;
        break;
    case hitTopRight:
        right = px;
        top = py;
        break;
    case hitBottomLeft:
        left = px;
        bottom = py;
        break;
    case hitBottomRight:
        right = px;
        bottom = py;
        break;
    default:
        break;
    }
    // A width of 0 switches the skin's minimum (and maximum) off in both directions.
    const CSize min = limits.min.cx != 0 ? limits.min : limits.floor;
    auto minSide = [](int v) { return std::clamp<I64>(v, 1, kMaxWindowSize); };
    auto maxSide = [&](int v) {
        return limits.max.cx != 0 && v > 0 ? std::min<I64>(v, kMaxWindowSize) : kMaxWindowSize;
    };
    // The maximum comes second, so it wins over a larger minimum.
    Limit(left, right, IsLeftSide(hit), minSide(min.cx), maxSide(limits.max.cx));
    Limit(top, bottom, IsTopSide(hit), minSide(min.cy), maxSide(limits.max.cy));
    return {int(left), int(top), int(right), int(bottom)};
}

} // namespace tavoro
