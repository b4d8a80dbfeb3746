// The region builder against the plainest possible model of it: each row scanned pixel by
// pixel into runs, a row with the same runs as the row above joining that row's band. The
// builder works on 64 pixels at a time, so the cases crowd around word boundaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/BitmapToRegion.h"

using namespace tavoro;

namespace {

constexpr Pixel kKey = 0x00FF00FF;

std::vector<CRect> ModelRegion(const CImage& img, std::uint32_t key) {
    const Pixel k = key & 0x00FFFFFF;
    std::vector<CRect> out;
    std::vector<std::pair<int, int>> band; // the runs of the band that ends at the row above
    std::size_t bandStart = 0;
    for (int y = 0; y < img.height; ++y) {
        std::vector<std::pair<int, int>> runs;
        for (int x = 0; x < img.width; ++x) {
            if ((img.At(x, y) & 0x00FFFFFF) == k) {
                continue;
            }
            if (!runs.empty() && runs.back().second == x) {
                runs.back().second = x + 1;
            } else {
                runs.push_back({x, x + 1});
            }
        }
        if (!runs.empty() && runs == band && out.back().bottom == y) {
            for (std::size_t i = bandStart; i < out.size(); ++i) {
                out[i].bottom = y + 1;
            }
            continue;
        }
        band = runs;
        bandStart = out.size();
        for (auto [l, r] : runs) {
            out.push_back({l, y, r, y + 1});
        }
    }
    return out;
}

// Key pixels at the given density (in percent), the others in varied colours, with the
// high byte set on some of each (it never counts).
CImage Noise(std::mt19937& rng, int w, int h, int density) {
    CImage img = CImage::Filled(w, h, 0);
    for (Pixel& p : img.pixels) {
        const bool key = int(rng() % 100) < density;
        p = key ? kKey : (rng() % 0x00FFFFFF);
        if (!key && (p & 0x00FFFFFF) == kKey) {
            p = 0x00123456;
        }
        if (rng() % 4 == 0) {
            p |= 0xFF000000;
        }
    }
    return img;
}

std::string Describe(const CImage& img) {
    std::string s;
    for (int y = 0; y < img.height && y < 8; ++y) {
        for (int x = 0; x < img.width; ++x) {
            s += (img.At(x, y) & 0x00FFFFFF) == kKey ? '.' : '#';
        }
        s += '\n';
    }
    return s;
}

} // namespace

TEST(BitmapToRegionModel, RandomImagesAroundWordBoundariesGiveTheModelsBands) {
    std::mt19937 rng(20240607);
    const int widths[] = {1,   2,   7,   31,  32,  33,  63,  64,  65,  100,
                          127, 128, 129, 191, 192, 193, 255, 256, 257, 300};
    for (int w : widths) {
        for (int density : {0, 3, 30, 50, 90, 100}) {
            const CImage img = Noise(rng, w, 1 + int(rng() % 9), density);
            const CRegion r = BitmapToRegion(img, kKey);
            ASSERT_EQ(r.Rects(), ModelRegion(img, kKey)) << "width " << w << ", density " << density << "\n"
                                                         << Describe(img);
            // The region lives as long as the skin: it holds no room it does not use.
            ASSERT_EQ(r.Rects().capacity(), r.Rects().size()) << "width " << w << ", density " << density;
        }
    }
}

TEST(BitmapToRegionModel, RunsThatStartEndOrCrossWordEdges) {
    // Each case: one row of the given width, inside pixels in [from, to); the rows repeat so
    // the band merges and then changes.
    struct Case {
        int width, from, to;
    };
    const Case cases[] = {
        {64, 0, 64},     {64, 63, 64},  {65, 63, 65},    {65, 64, 65},   {128, 0, 128},
        {128, 63, 65},   {129, 0, 129}, {129, 64, 128},  {192, 1, 191},  {200, 64, 192},
        {200, 127, 129}, {300, 0, 1},   {300, 299, 300}, {256, 62, 194},
    };
    for (const Case& c : cases) {
        CImage img = CImage::Filled(c.width, 4, kKey);
        for (int x = c.from; x < c.to; ++x) {
            img.At(x, 0) = img.At(x, 1) = 0x00000001 + Pixel(x); // same runs, different colours
        }
        img.At(c.width - 1, 3) = 0x80808080;
        const CRegion r = BitmapToRegion(img, kKey);
        ASSERT_EQ(r.Rects(), ModelRegion(img, kKey)) << c.width << " [" << c.from << ", " << c.to << ")";
        ASSERT_EQ(r.Rects().front(), (CRect{c.from, 0, c.to, 2})) << "rows 0 and 1 are one band";
        ASSERT_EQ(r.Rects().back(), (CRect{c.width - 1, 3, c.width, 4}));
    }
}

TEST(BitmapToRegionModel, BandsMergeOnlyWhenRowsTouchAndMatch) {
    std::mt19937 rng(7);
    // Rows drawn from a few patterns, so equal rows follow each other often, with empty rows
    // between equal ones too.
    for (int round = 0; round < 200; ++round) {
        const int w = 1 + int(rng() % 150), h = 1 + int(rng() % 40);
        std::vector<CImage> patterns;
        for (int i = 0; i < 3; ++i) {
            patterns.push_back(Noise(rng, w, 1, int(rng() % 101)));
        }
        patterns.push_back(CImage::Filled(w, 1, kKey));
        CImage img = CImage::Filled(w, h, kKey);
        for (int y = 0; y < h; ++y) {
            const CImage& row = patterns[rng() % patterns.size()];
            for (int x = 0; x < w; ++x) {
                img.At(x, y) = row.At(x, 0);
            }
        }
        ASSERT_EQ(BitmapToRegion(img, kKey).Rects(), ModelRegion(img, kKey)) << "round " << round << "\n"
                                                                             << Describe(img);
    }
}

TEST(BitmapToRegionModel, TallAndLargeImages) {
    std::mt19937 rng(99);
    for (int w : {1, 63, 64, 65, 200}) {
        for (int h : {170, 255, 256, 257, 300, 513}) {
            // Every row new, then mostly repeating rows as real skins have.
            for (int repeat : {0, 3}) {
                CImage img = Noise(rng, w, h, 40);
                for (int y = 1; y < h; ++y) {
                    if (int(rng() % 4) < repeat) {
                        std::copy_n(&img.pixels[std::size_t(y - 1) * std::size_t(w)], w,
                                    &img.pixels[std::size_t(y) * std::size_t(w)]);
                    }
                }
                ASSERT_EQ(BitmapToRegion(img, kKey).Rects(), ModelRegion(img, kKey)) << w << " x " << h;
            }
        }
    }
}
