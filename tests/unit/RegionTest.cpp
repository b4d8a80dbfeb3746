#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <set>
#include <string>

#include "core/BitmapToRegion.h"
#include "core/Region.h"

using namespace tavoro;

namespace {

using PixelSet = std::set<std::pair<int, int>>;

PixelSet Pixels(const CRegion& r) {
    PixelSet s;
    for (const CRect& rc : r.Rects()) {
        for (int y = rc.top; y < rc.bottom; ++y) {
            for (int x = rc.left; x < rc.right; ++x) {
                EXPECT_TRUE(s.insert({x, y}).second) << "overlapping rectangles at " << x << "," << y;
            }
        }
    }
    return s;
}

// The invariants that make equal pixel sets compare equal.
void ExpectCanonical(const CRegion& r) {
    const auto& v = r.Rects();
    for (std::size_t i = 0; i < v.size(); ++i) {
        ASSERT_FALSE(v[i].IsEmpty());
        if (i == 0) {
            continue;
        }
        const CRect& a = v[i - 1];
        const CRect& b = v[i];
        if (a.top == b.top) {
            ASSERT_EQ(a.bottom, b.bottom);
            ASSERT_LT(a.right, b.left) << "touching or overlapping spans in one band";
        } else {
            ASSERT_LE(a.bottom, b.top);
        }
    }
    // Touching bands must differ.
    std::size_t i = 0;
    std::vector<std::pair<std::size_t, std::size_t>> bands;
    while (i < v.size()) {
        std::size_t j = i;
        while (j < v.size() && v[j].top == v[i].top) {
            ++j;
        }
        bands.push_back({i, j});
        i = j;
    }
    for (std::size_t k = 1; k < bands.size(); ++k) {
        auto [a0, a1] = bands[k - 1];
        auto [b0, b1] = bands[k];
        if (v[a0].bottom != v[b0].top || a1 - a0 != b1 - b0) {
            continue;
        }
        bool same = true;
        for (std::size_t m = 0; m < a1 - a0; ++m) {
            same = same && v[a0 + m].left == v[b0 + m].left && v[a0 + m].right == v[b0 + m].right;
        }
        ASSERT_FALSE(same) << "two touching bands with the same spans";
    }
}

CImage RandomMask(std::mt19937& rng, int w, int h, int density) {
    CImage img = CImage::Filled(w, h, 0);
    std::uniform_int_distribution<int> d(0, 99);
    for (Pixel& p : img.pixels) {
        p = d(rng) < density ? 1 : 0;
    }
    return img;
}

PixelSet MaskPixels(const CImage& img, int dx = 0, int dy = 0) {
    PixelSet s;
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            if (img.At(x, y) != 0) {
                s.insert({x + dx, y + dy});
            }
        }
    }
    return s;
}

} // namespace

TEST(Region, UnionOffsetAndContainsAgreeWithAPixelSet) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const int w1 = 1 + int(rng() % 12), h1 = 1 + int(rng() % 12);
        const int w2 = 1 + int(rng() % 12), h2 = 1 + int(rng() % 12);
        const CImage a = RandomMask(rng, w1, h1, int(rng() % 100));
        const CImage b = RandomMask(rng, w2, h2, int(rng() % 100));
        const int dx = int(rng() % 15) - 7, dy = int(rng() % 15) - 7;
        // Key 0: the mask's 1 pixels are inside.
        const CRegion ra = BitmapToRegion(a, 0), rb = BitmapToRegion(b, 0).Offset(dx, dy);
        ExpectCanonical(ra);
        const CRegion u = ra.Union(rb);
        ExpectCanonical(u);
        PixelSet want = MaskPixels(a);
        const PixelSet pb = MaskPixels(b, dx, dy);
        want.insert(pb.begin(), pb.end());
        EXPECT_EQ(Pixels(u), want);
        EXPECT_EQ(u, rb.Union(ra)) << "union must not depend on the order";
        EXPECT_EQ(u.Area(), static_cast<long long>(want.size()));
        for (int y = -9; y < 22; ++y) {
            for (int x = -9; x < 22; ++x) {
                ASSERT_EQ(u.Contains(x, y), want.count({x, y}) == 1) << x << "," << y;
            }
        }
        if (!want.empty()) {
            const CRect box = u.BoundingBox();
            int minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
            for (auto [x, y] : want) {
                minX = std::min(minX, x), minY = std::min(minY, y);
                maxX = std::max(maxX, x), maxY = std::max(maxY, y);
            }
            EXPECT_EQ(box, (CRect{minX, minY, maxX + 1, maxY + 1}));
        }
    }
}

TEST(Region, EqualPixelSetsBuiltDifferentlyCompareEqual) {
    // An L shape as two different unions of rectangles.
    const CRegion a = CRegion(CRect{0, 0, 10, 5}).Union(CRegion(CRect{0, 5, 3, 10}));
    const CRegion b = CRegion(CRect{0, 0, 3, 10}).Union(CRegion(CRect{3, 0, 10, 5}));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.Rects().size(), 2u);
    // Touching rectangles merge; a rectangle with right left of left is nothing.
    const CRegion c = CRegion(CRect{0, 0, 5, 5}).Union(CRegion(CRect{5, 0, 9, 5}));
    EXPECT_EQ(c, CRegion(CRect{0, 0, 9, 5}));
    EXPECT_TRUE(CRegion(CRect{10, 0, 5, 5}).IsEmpty());
    EXPECT_TRUE(CRegion(CRect{0, 8, 5, 2}).IsEmpty());
    EXPECT_EQ(CRegion().BoundingBox(), CRect{});
}

TEST(BitmapToRegion, KeyBytesAndRunsFollowTheByteRule) {
    auto row = [](std::initializer_list<Pixel> px) {
        CImage img;
        img.width = int(px.size());
        img.height = 1;
        img.pixels = px;
        return img;
    };
    constexpr Pixel key = 0x00FF00FF, other = 0x00123456;
    // key key other other key other -> (2,0,4,1) and (5,0,6,1)
    EXPECT_EQ(BitmapToRegion(row({key, key, other, other, key, other}), key).Rects(),
              (std::vector<CRect>{{2, 0, 4, 1}, {5, 0, 6, 1}}));
    // Key 0x00FF0000 (bytes 00 00 FF): pure red is transparent, pure blue is not.
    const CRegion red = BitmapToRegion(row({MakePixel(0xFF, 0, 0), MakePixel(0, 0, 0xFF)}), 0x00FF0000);
    EXPECT_EQ(red.Rects(), (std::vector<CRect>{{1, 0, 2, 1}}));
    // Key bytes 10 20 30 (blue, green, red); byte 3 of the key is ignored.
    const CImage img = row({MakePixel(0x30, 0x20, 0x10), MakePixel(0x10, 0x20, 0x30)});
    EXPECT_EQ(BitmapToRegion(img, 0x00302010).Rects(), (std::vector<CRect>{{1, 0, 2, 1}}));
    EXPECT_EQ(BitmapToRegion(img, 0xAB302010).Rects(), (std::vector<CRect>{{1, 0, 2, 1}}));
    // No key pixel: the whole rectangle; only key pixels: empty; no bitmap: empty.
    EXPECT_EQ(BitmapToRegion(CImage::Filled(7, 5, other), key), CRegion(CRect{0, 0, 7, 5}));
    EXPECT_EQ(BitmapToRegion(CImage::Filled(7, 5, other), key).Rects().size(), 1u);
    EXPECT_TRUE(BitmapToRegion(CImage::Filled(7, 5, key), key).IsEmpty());
    EXPECT_TRUE(BitmapToRegion(CImage{}, key).IsEmpty());
}

TEST(BitmapToRegion, HostileShapesKeepTheExactPixelSet) {
    constexpr Pixel key = 0x00FF00FF, other = 1;
    // 4000 x 1 alternating, starting with non-key: 2000 single pixels.
    CImage alt = CImage::Filled(4000, 1, key);
    for (int x = 0; x < 4000; x += 2) {
        alt.At(x, 0) = other;
    }
    const CRegion a = BitmapToRegion(alt, key);
    EXPECT_EQ(a.Rects().size(), 2000u);
    EXPECT_EQ(a.Area(), 2000);
    EXPECT_TRUE(a.Contains(3998, 0));
    EXPECT_FALSE(a.Contains(3999, 0));
    // Checkerboard: no two rows merge; single pixels in the last column.
    CImage check = CImage::Filled(64, 64, key);
    CImage lastCol = CImage::Filled(64, 64, key);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            if ((x + y) % 2 == 0) {
                check.At(x, y) = other;
            }
        }
        if (y % 3 == 0) {
            lastCol.At(63, y) = other;
        }
    }
    const CRegion c = BitmapToRegion(check, key);
    EXPECT_EQ(c.Area(), 64 * 32);
    EXPECT_EQ(c.Rects().size(), 64u * 32u);
    const CRegion l = BitmapToRegion(lastCol, key);
    EXPECT_EQ(l.Rects().size(), 22u);
    EXPECT_TRUE(l.Contains(63, 63));
    EXPECT_FALSE(l.Contains(63, 62));
    // Identical rows merge into one band: a quarter-circle cut keeps its rows, then merges.
    CImage corner = CImage::Filled(20, 20, other);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            if ((19 - x) * (19 - x) + (19 - y) * (19 - y) > 19 * 19) {
                corner.At(x, y) = key;
            }
        }
    }
    const CRegion q = BitmapToRegion(corner, key);
    EXPECT_LT(q.Rects().size(), 20u);
    EXPECT_EQ(q.Area(), static_cast<long long>(std::count_if(corner.pixels.begin(), corner.pixels.end(),
                                                             [](Pixel p) { return p != key; })));
}

// The corner-zone scans: first and last point of a row or column range, against a walk point by
// point over every range of a random region (ranges reaching past the region too).
TEST(Region, RowAndColumnScansFindWhatAPointByPointWalkFinds) {
    std::mt19937 rng(11);
    for (int round = 0; round < 24; ++round) {
        const CRegion r = BitmapToRegion(RandomMask(rng, 9, 7, round % 2 ? 70 : 25), 0);
        for (int line = -1; line <= 10; ++line) {
            for (int from = -2; from <= 11; ++from) {
                for (int to = from; to <= 11; ++to) {
                    std::optional<int> firstX, lastX, firstY, lastY;
                    for (int v = from; v <= to; ++v) {
                        if (r.Contains(v, line)) {
                            firstX = firstX ? firstX : v;
                            lastX = v;
                        }
                        if (r.Contains(line, v)) {
                            firstY = firstY ? firstY : v;
                            lastY = v;
                        }
                    }
                    const std::string where = "round " + std::to_string(round) + " line " +
                                              std::to_string(line) + " [" + std::to_string(from) + ", " +
                                              std::to_string(to) + "]";
                    using Scan = bool (CRegion::*)(int, int, int, int&) const;
                    auto ask = [&](Scan scan) -> std::optional<int> {
                        int v = 0;
                        return (r.*scan)(line, from, to, v) ? std::optional<int>(v) : std::nullopt;
                    };
                    ASSERT_EQ(ask(&CRegion::FirstInRow), firstX) << where;
                    ASSERT_EQ(ask(&CRegion::LastInRow), lastX) << where;
                    ASSERT_EQ(ask(&CRegion::FirstInColumn), firstY) << where;
                    ASSERT_EQ(ask(&CRegion::LastInColumn), lastY) << where;
                }
            }
        }
    }
}
