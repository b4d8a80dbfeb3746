#include "core/Region.h"

#include <algorithm>
#include <climits>

namespace tavoro {

namespace {

struct Span {
    int left;
    int right;
};

// The rectangles of one band: [first, last) of a canonical list.
struct BandCursor {
    const std::vector<CRect>& rects;
    std::size_t pos = 0;

    bool Done() const { return pos >= rects.size(); }
    int Top() const { return rects[pos].top; }
    int Bottom() const { return rects[pos].bottom; }
    std::size_t BandEnd() const {
        std::size_t end = pos;
        while (end < rects.size() && rects[end].top == rects[pos].top) {
            ++end;
        }
        return end;
    }
};

// Appends band [top, bottom) with the given spans, merging it into the previous band when
// that one touches it and has the same spans.
void AppendBand(std::vector<CRect>& out, std::size_t& lastBandStart, int top, int bottom,
                const std::vector<Span>& spans) {
    if (spans.empty() || bottom <= top) {
        return;
    }
    if (lastBandStart < out.size() && out.back().bottom == top && out.size() - lastBandStart == spans.size()) {
        bool same = true;
        for (std::size_t i = 0; i < spans.size() && same; ++i) {
            const CRect& r = out[lastBandStart + i];
            same = r.left == spans[i].left && r.right == spans[i].right;
        }
        if (same) {
            for (std::size_t i = lastBandStart; i < out.size(); ++i) {
                out[i].bottom = bottom;
            }
            return;
        }
    }
    lastBandStart = out.size();
    for (const Span& s : spans) {
        out.push_back({s.left, top, s.right, bottom});
    }
}

void MergeSpans(const CRect* a, std::size_t na, const CRect* b, std::size_t nb, std::vector<Span>& out) {
    out.clear();
    std::size_t i = 0, j = 0;
    while (i < na || j < nb) {
        const CRect* next;
        if (j >= nb || (i < na && a[i].left <= b[j].left)) {
            next = &a[i++];
        } else {
            next = &b[j++];
        }
        if (!out.empty() && next->left <= out.back().right) {
            out.back().right = std::max(out.back().right, next->right);
        } else {
            out.push_back({next->left, next->right});
        }
    }
}

} // namespace

CRegion::CRegion(const CRect& rc) {
    if (!rc.IsEmpty()) {
        m_rects.push_back(rc);
    }
}

CRect CRegion::BoundingBox() const {
    if (m_rects.empty()) {
        return {};
    }
    CRect box{INT_MAX, m_rects.front().top, INT_MIN, m_rects.back().bottom};
    for (const CRect& r : m_rects) {
        box.left = std::min(box.left, r.left);
        box.right = std::max(box.right, r.right);
    }
    return box;
}

bool CRegion::Contains(CPoint p) const {
    // Bands are sorted by top and do not overlap, so the last rectangle with top <= y
    // belongs to the only band that can hold the point.
    auto it = std::upper_bound(m_rects.begin(), m_rects.end(), p.y,
                               [](int y, const CRect& r) { return y < r.top; });
    if (it == m_rects.begin()) {
        return false;
    }
    const int bandTop = std::prev(it)->top;
    if (p.y >= std::prev(it)->bottom) {
        return false;
    }
    auto first = std::lower_bound(m_rects.begin(), it, bandTop, [](const CRect& r, int y) { return r.top < y; });
    auto span = std::upper_bound(first, it, p.x, [](int x, const CRect& r) { return x < r.left; });
    return span != first && p.x < std::prev(span)->right;
}

bool CRegion::FirstInRow(int y, int from, int to, int& x) const {
    // Spans of a band are sorted and disjoint: the first one reaching past `from` decides.
    for (const CRect& r : m_rects) {
        if (r.top > y) {
            break;
        }
        if (y < r.bottom && r.right > from) {
            const int v = std::max(r.left, from);
            if (v > to) {
                return false;
            }
            x = v;
            return true;
        }
    }
    return false;
}

bool CRegion::LastInRow(int y, int from, int to, int& x) const {
    for (auto it = m_rects.rbegin(); it != m_rects.rend(); ++it) {
        const CRect& r = *it;
        if (r.bottom <= y) {
            break;
        }
        if (r.top <= y && r.left <= to) {
            const int v = std::min(r.right - 1, to);
            if (v < from) {
                return false;
            }
            x = v;
            return true;
        }
    }
    return false;
}

bool CRegion::FirstInColumn(int x, int from, int to, int& y) const {
    // Bands are sorted top-down and do not overlap: the first band holding x below `from` decides.
    for (const CRect& r : m_rects) {
        if (r.top > to) {
            break;
        }
        if (r.left <= x && x < r.right && r.bottom > from) {
            y = std::max(r.top, from);
            return true;
        }
    }
    return false;
}

bool CRegion::LastInColumn(int x, int from, int to, int& y) const {
    for (auto it = m_rects.rbegin(); it != m_rects.rend(); ++it) {
        const CRect& r = *it;
        if (r.bottom <= from) {
            break;
        }
        if (r.left <= x && x < r.right && r.top <= to) {
            y = std::min(r.bottom - 1, to);
            return true;
        }
    }
    return false;
}

CRegion CRegion::Offset(int dx, int dy) const {
    CRegion out = *this;
    for (CRect& r : out.m_rects) {
        r = r.Offset(dx, dy);
    }
    return out;
}

long long CRegion::Area() const {
    long long area = 0;
    for (const CRect& r : m_rects) {
        area += static_cast<long long>(r.Width()) * r.Height();
    }
    return area;
}

CRegion CRegion::Union(const CRegion& other) const {
    if (other.IsEmpty()) {
        return *this;
    }
    if (IsEmpty()) {
        return other;
    }
    CRegion result;
    std::vector<CRect>& out = result.m_rects;
    out.reserve(m_rects.size() + other.m_rects.size());
    std::size_t lastBandStart = SIZE_MAX;
    std::vector<Span> spans;

    BandCursor a{m_rects}, b{other.m_rects};
    // Sweep down through every y where either region starts or ends a band.
    int y = std::min(a.Top(), b.Top());
    while (!a.Done() || !b.Done()) {
        // Skip bands that end at or above y.
        while (!a.Done() && a.Bottom() <= y) {
            a.pos = a.BandEnd();
        }
        while (!b.Done() && b.Bottom() <= y) {
            b.pos = b.BandEnd();
        }
        if (a.Done() && b.Done()) {
            break;
        }
        const bool aIn = !a.Done() && a.Top() <= y;
        const bool bIn = !b.Done() && b.Top() <= y;
        if (!aIn && !bIn) {
            y = std::min(a.Done() ? INT_MAX : a.Top(), b.Done() ? INT_MAX : b.Top());
            continue;
        }
        int next = INT_MAX;
        if (!a.Done()) {
            next = std::min(next, aIn ? a.Bottom() : a.Top());
        }
        if (!b.Done()) {
            next = std::min(next, bIn ? b.Bottom() : b.Top());
        }
        const std::size_t aEnd = aIn ? a.BandEnd() : a.pos;
        const std::size_t bEnd = bIn ? b.BandEnd() : b.pos;
        MergeSpans(m_rects.data() + a.pos, aEnd - a.pos, other.m_rects.data() + b.pos, bEnd - b.pos, spans);
        AppendBand(out, lastBandStart, y, next, spans);
        y = next;
    }
    return result;
}

} // namespace tavoro
