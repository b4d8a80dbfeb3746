// What the fuzz target bodies share: parameters drawn from the input, invariant checks and a
// region shape check. The bodies are also replayed by the host unit tests (built by g++), so
// nothing here may depend on clang's fuzzer headers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/Geometry.h"
#include "core/Region.h"

namespace tavoro::fuzz {

// An invariant of the code under test did not hold. A fuzzer reports the uncaught exception
// as a crash (and keeps the input); the replaying unit test reports it as a failure.
class CFuzzCheckFailed : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The message is built only on failure: checks run in loops over pixels and rectangles.
inline void FuzzCheck(bool condition, std::string_view what, std::string_view problem = {}) {
    if (!condition) {
        std::string message(what);
        if (!problem.empty()) {
            message.append(": ").append(problem);
        }
        throw CFuzzCheckFailed(message);
    }
}

// Hands out integers from the back of the input, so the front keeps the file format intact:
// a valid file stays a valid seed whatever its last bytes decide. Once the bytes run out,
// every value is the low end of its range.
class CFuzzParams {
public:
    explicit CFuzzParams(std::span<const std::uint8_t> data) : m_data(data) {}

    // A value in [lo, hi], from as many bytes as the range needs.
    std::int64_t Take(std::int64_t lo, std::int64_t hi) {
        const std::uint64_t range = std::uint64_t(hi - lo);
        std::uint64_t v = 0;
        for (std::uint64_t seen = 0; seen < range && !m_data.empty(); seen = (seen << 8) | 0xFF) {
            v = (v << 8) | m_data.back();
            m_data = m_data.first(m_data.size() - 1);
        }
        return lo + std::int64_t(range == UINT64_MAX ? v : v % (range + 1));
    }
    int TakeInt(int lo, int hi) { return int(Take(lo, hi)); }
    std::uint8_t TakeByte() { return std::uint8_t(Take(0, 255)); }

    // Up to `count` bytes from the back, in file order.
    std::span<const std::uint8_t> TakeBytes(std::size_t count) {
        count = std::min(count, m_data.size());
        auto out = m_data.last(count);
        m_data = m_data.first(m_data.size() - count);
        return out;
    }

    // What is left at the front.
    std::span<const std::uint8_t> Rest() const { return m_data; }

private:
    std::span<const std::uint8_t> m_data;
};

// The canonical form CRegion promises: non-empty rectangles sorted in y-x bands, each band's
// rectangles sharing top and bottom and neither overlapping nor touching, bands not
// overlapping, and no two touching bands with the same spans.
inline void CheckCanonicalRegion(const CRegion& rgn, std::string_view what) {
    const auto& r = rgn.Rects();
    std::size_t band = 0;     // first rectangle of the current band
    std::size_t prevBand = 0; // first rectangle of the band before it
    bool hasPrev = false;
    for (std::size_t i = 0; i <= r.size(); ++i) {
        const bool bandEnds = i == r.size() || r[i].top != r[band].top;
        if (i < r.size()) {
            FuzzCheck(!r[i].IsEmpty(), what, "empty rectangle");
            if (!bandEnds && i > band) {
                FuzzCheck(r[i].bottom == r[band].bottom, what, "rectangles of one band differ in height");
                FuzzCheck(r[i - 1].right < r[i].left, what, "rectangles of one band overlap or touch");
            }
        }
        if (!bandEnds || i == band) {
            continue;
        }
        // Band [band, i) is complete.
        if (hasPrev) {
            FuzzCheck(r[prevBand].bottom <= r[band].top, what, "bands out of order or overlapping");
            if (r[prevBand].bottom == r[band].top && band - prevBand == i - band) {
                bool same = true;
                for (std::size_t k = 0; k < i - band && same; ++k) {
                    same = r[prevBand + k].left == r[band + k].left &&
                           r[prevBand + k].right == r[band + k].right;
                }
                FuzzCheck(!same, what, "touching bands with the same spans were not merged");
            }
        }
        hasPrev = true;
        prevBand = band;
        band = i;
    }
}

// Contains() searches the bands; the plain definition must agree with it.
inline void CheckRegionContains(const CRegion& rgn, CPoint p, std::string_view what) {
    bool inside = false;
    for (const CRect& rc : rgn.Rects()) {
        inside = inside || rc.Contains(p);
    }
    FuzzCheck(rgn.Contains(p) == inside, what, "Contains disagrees with the rectangles");
}

} // namespace tavoro::fuzz
