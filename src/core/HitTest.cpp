#include "core/HitTest.h"

#include <algorithm>
#include <cstdlib>

namespace tavoro {

namespace {

bool IsLeftSide(int hit) { return hit == hitLeft || hit == hitTopLeft || hit == hitBottomLeft; }
bool IsTopSide(int hit) { return hit == hitTop || hit == hitTopLeft || hit == hitTopRight; }

void ApplyMinimum(CRect& r, int hit, CSize min) {
    if (r.Width() < min.cx) {
        IsLeftSide(hit) ? r.left = r.right - min.cx : r.right = r.left + min.cx;
    }
    if (r.Height() < min.cy) {
        IsTopSide(hit) ? r.top = r.bottom - min.cy : r.bottom = r.top + min.cy;
    }
}

} // namespace

int SkinHitTest(const CSkinObject& skin, const CRect& c, CPoint p, int defaultHit) {
    if (!skin.IsFixedSize()) {
        const CRect& tl = skin.m_rcTopLeft;
        const CRect& tr = skin.m_rcTopRight;
        if (tl.Offset(c.left, c.top).Contains(p)) {
            return hitTopLeft;
        }
        if (tr.Offset(c.right - tr.Width(), c.top).Contains(p)) {
            return hitTopRight;
        }
        if (skin.PtInBottomLeftZone(c, p)) {
            return hitBottomLeft;
        }
        if (skin.PtInBottomRightZone(c, p)) {
            return hitBottomRight;
        }
        if (p.x > c.right - 10) {
            return hitRight;
        }
        if (p.x < c.left + 10) {
            return hitLeft;
        }
        if (p.y < c.top + 10) {
            return hitTop;
        }
        if (p.y > c.bottom - 10) {
            return hitBottom;
        }
    }
    return defaultHit == hitClient ? hitCaption : defaultHit;
}

CSizingLimits SizingLimitsOf(const CSkinObject& skin) {
    auto w = [](const CImage& img) { return img.IsNull() ? 0 : img.width; };
    auto h = [](const CImage& img) { return img.IsNull() ? 0 : img.height; };
    CSizingLimits l;
    l.min = skin.m_sizeMin;
    l.max = skin.m_sizeMax;
    l.floor.cx = std::max(w(skin.m_bmpTopLeft) + w(skin.m_bmpTopRight), w(skin.m_bmpBottomLeft) + w(skin.m_bmpBottomRight));
    l.floor.cy = std::max(h(skin.m_bmpTopLeft) + h(skin.m_bmpBottomLeft), h(skin.m_bmpTopRight) + h(skin.m_bmpBottomRight));
    return l;
}

CRect ComputeSizingRect(int hit, const CRect& window, CPoint p, const CSizingLimits& limits) {
    CRect r = window;
    auto far = [](int edge, int to) { return std::abs(edge - to) > 20; };
    switch (hit) {
    case hitLeft:
        if (far(r.left, p.x)) {
            r.left = p.x;
        }
        break;
    case hitRight:
        if (far(r.right, p.x)) {
            r.right = p.x;
        }
        break;
    case hitTop:
        if (far(r.top, p.y)) {
            r.top = p.y;
        }
        break;
    case hitBottom:
        if (far(r.bottom, p.y)) {
            r.bottom = p.y;
        }
        break;
    case hitTopLeft:
        r.left = p.x;
        r.top = p.y;
        break;
    case hitTopRight:
        r.right = p.x;
        r.top = p.y;
        break;
    case hitBottomLeft:
        r.left = p.x;
        r.bottom = p.y;
        break;
    case hitBottomRight:
        r.right = p.x;
        r.bottom = p.y;
        break;
    default:
        break;
    }
    // A width of 0 switches both the minimum (and the maximum) off in either direction.
    if (limits.min.cx != 0) {
        ApplyMinimum(r, hit, limits.min);
    } else {
        ApplyMinimum(r, hit, limits.floor);
    }
    if (limits.max.cx != 0) {
        if (r.Width() > limits.max.cx) {
            IsLeftSide(hit) ? r.left = r.right - limits.max.cx : r.right = r.left + limits.max.cx;
        }
        if (r.Height() > limits.max.cy) {
            IsTopSide(hit) ? r.top = r.bottom - limits.max.cy : r.bottom = r.top + limits.max.cy;
        }
    }
    return r;
}

} // namespace tavoro
