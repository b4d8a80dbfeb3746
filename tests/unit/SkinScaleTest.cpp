#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSkins.h"
#include "core/BitmapToRegion.h"
#include "core/SkinScale.h"

using namespace tavoro;

namespace {

// A one-row image whose pixel i has value i, so a scaled row shows which source column each
// destination column took.
CImage Ramp(int w, int h) {
    CImage img = CImage::Filled(w, h, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            img.At(x, y) = Pixel(y * 1000 + x);
        }
    }
    return img;
}

std::vector<int> SourceColumns(const CImage& scaled) {
    std::vector<int> out;
    for (int x = 0; x < scaled.width; ++x) {
        out.push_back(int(scaled.At(x, 0) % 1000));
    }
    return out;
}

std::vector<int> SourceRows(const CImage& scaled) {
    std::vector<int> out;
    for (int y = 0; y < scaled.height; ++y) {
        out.push_back(int(scaled.At(0, y) / 1000));
    }
    return out;
}

// The region's rectangles, every coordinate multiplied by k.
CRegion Magnified(const CRegion& r, int k) {
    std::vector<CRect> rects;
    for (const CRect& c : r.Rects()) {
        rects.push_back({c.left * k, c.top * k, c.right * k, c.bottom * k});
    }
    return CRegion::FromCanonical(rects);
}

} // namespace

TEST(ScaleLength, RoundsAsMulDivDoes) {
    struct Case {
        int n, dpi, expected;
    };
    const std::vector<Case> cases = {
        {10, 96, 10},   {10, 192, 20},  {10, 120, 13}, // 12.5 rounds up
        {3, 120, 4},    {1, 144, 2},    {5, 144, 8},   // 3.75, 1.5, 7.5
        {-1, 144, -2},  {-3, 120, -4},  {0, 192, 0},   // halves away from zero
        {7, 0, 7},      {7, -5, 7},                    // no DPI: as at 96
        {2000000000, 192, 2147483647},                 // held at the largest int
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScaleLength(c.n, c.dpi), c.expected) << c.n << " at " << c.dpi;
    }
}

TEST(ScaleImage, TakesTheSourcePixelAtEachDestinationPixelsCentre) {
    struct Case {
        int w, h, dpi;
        std::vector<int> columns, rows;
    };
    const std::vector<Case> cases = {
        {3, 2, 96, {0, 1, 2}, {0, 1}},
        {3, 2, 192, {0, 0, 1, 1, 2, 2}, {0, 0, 1, 1}},
        // 3.75 -> 4 columns: the middle one is repeated; 2.5 -> 3 rows.
        {3, 2, 120, {0, 1, 1, 2}, {0, 1, 1}},
        // 1.5 per pixel: columns repeat unevenly, 5 -> 8 (7.5 rounds up).
        {5, 1, 144, {0, 0, 1, 2, 2, 3, 4, 4}, {0, 0}},
        {1, 1, 144, {0, 0}, {0, 0}},
        // Below 96 a pixel may be skipped: 4 -> 3 columns, 2.25 -> 2 rows.
        {4, 3, 72, {0, 2, 3}, {0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.dpi);
        const CImage scaled = ScaleImage(Ramp(c.w, c.h), c.dpi);
        ASSERT_EQ(scaled.width, int(c.columns.size()));
        ASSERT_EQ(scaled.height, int(c.rows.size()));
        ASSERT_EQ(scaled.pixels.size(), std::size_t(scaled.width) * std::size_t(scaled.height));
        EXPECT_EQ(SourceColumns(scaled), c.columns);
        EXPECT_EQ(SourceRows(scaled), c.rows);
    }
    // No pixels: the size follows, nothing is made up.
    CImage sizeOnly;
    sizeOnly.width = 10;
    sizeOnly.height = 4;
    const CImage scaledSize = ScaleImage(sizeOnly, 192);
    EXPECT_EQ(scaledSize.width, 20);
    EXPECT_EQ(scaledSize.height, 8);
    EXPECT_TRUE(scaledSize.pixels.empty());
}

TEST(ScaleSkin, ScalesEveryNumberAndKeepsTheShapeExactlyThePaintedPixels) {
    CSkinObject skin;
    ASSERT_FALSE(skin.LoadFromMemory(WriteSkin(test::RichSkinSource())).has_value());
    for (int dpi : {96, 120, 144, 192}) {
        SCOPED_TRACE(dpi);
        const CSkinObject s = ScaleSkin(skin, dpi);
        EXPECT_EQ(s.m_sizeInitial, ScaleSize(skin.m_sizeInitial, dpi));
        EXPECT_EQ(s.m_sizeMin, ScaleSize(skin.m_sizeMin, dpi));
        EXPECT_EQ(s.m_sizeMax, ScaleSize(skin.m_sizeMax, dpi));
        EXPECT_EQ(s.m_rcBrowserMargins, ScaleRect(skin.m_rcBrowserMargins, dpi));
        ASSERT_EQ(s.m_arrButtons.size(), skin.m_arrButtons.size());
        for (std::size_t i = 0; i < s.m_arrButtons.size(); ++i) {
            const CButtonInfo& b = s.m_arrButtons[i];
            EXPECT_EQ(b.m_rcButton, ScaleRect(skin.m_arrButtons[i].m_rcButton, dpi));
            EXPECT_EQ(b.m_nAnchorLeft, skin.m_arrButtons[i].m_nAnchorLeft) << "an anchor keeps its side";
            ASSERT_EQ(b.m_pBitmaps.size(), skin.m_arrButtons[i].m_pBitmaps.size());
            EXPECT_EQ(b.m_pBitmaps[0].width, ScaleLength(skin.m_arrButtons[i].m_pBitmaps[0].width, dpi));
        }
        // The shape is the painted pixels of the scaled corners, whatever the scale.
        EXPECT_EQ(s.m_rgnTopLeft, BitmapToRegion(s.m_bmpTopLeft, s.m_crTransparent));
        EXPECT_EQ(s.m_rgnBottomRight, BitmapToRegion(s.m_bmpBottomRight, s.m_crTransparent));
        // No colour appears that the skin does not have.
        for (Pixel p : s.m_bmpTopLeft.pixels) {
            EXPECT_TRUE(p == skin.m_bmpTopLeft.At(0, skin.m_bmpTopLeft.height - 1) ||
                        (p & 0xFFFFFF) == skin.m_crTransparent)
                << std::hex << p;
        }
    }
    // At twice the DPI every skin pixel is a 2x2 block: the corner shapes are the 96-DPI shapes
    // doubled, and the resize zones at least twice the floor deep.
    const CSkinObject twice = ScaleSkin(skin, 192);
    EXPECT_EQ(twice.m_rgnTopLeft, Magnified(skin.m_rgnTopLeft, 2));
    EXPECT_EQ(twice.m_rgnTopRight, Magnified(skin.m_rgnTopRight, 2));
    EXPECT_EQ(twice.m_rgnBottomLeft, Magnified(skin.m_rgnBottomLeft, 2));
    EXPECT_EQ(twice.m_rgnBottomRight, Magnified(skin.m_rgnBottomRight, 2));
    EXPECT_GE(twice.m_rcBottomRight.Width(), 2 * kMinResizeZone);
    // At 96 DPI nothing changes.
    const CSkinObject same = ScaleSkin(skin, 96);
    EXPECT_EQ(same.m_bmpTopLeft.pixels, skin.m_bmpTopLeft.pixels);
    EXPECT_EQ(same.m_rgnTopLeft, skin.m_rgnTopLeft);
    EXPECT_EQ(same.m_rcBottomRight, skin.m_rcBottomRight);
}

TEST(UsableDpi, NoneIs96AndTheRestIsHeldToWhatAWindowCanDraw) {
    struct Case {
        int dpi, expected;
    };
    for (const Case c : {Case{0, 96}, Case{-120, 96}, Case{96, 96}, Case{144, 144}, Case{47, 48}, Case{48, 48},
                         Case{960, 960}, Case{961, 960}, Case{65535, 960}}) {
        EXPECT_EQ(UsableDpi(c.dpi), c.expected) << c.dpi;
    }
}

TEST(SkinDpiWithinBudget, ASkinTooLargeToScaleIsDrawnAsLoaded) {
    CSkinObject skin;
    ASSERT_FALSE(skin.LoadFromMemory(WriteSkin(test::RichSkinSource())).has_value());
    const std::int64_t at96 = ScaledSkinPixels(skin, 96);
    ASSERT_GT(at96, 0);
    // At 192 every side is exactly doubled.
    EXPECT_EQ(ScaledSkinPixels(skin, 192), 4 * at96);
    EXPECT_EQ(SkinDpiWithinBudget(skin, 192), 192);

    // A top-left corner as large as a load allows fits at 96 and not at twice that.
    CSkinObject big = skin;
    big.m_bmpTopLeft = CImage::Filled(3000, 3000, MakePixel(1, 2, 3));
    ASSERT_LE(ScaledSkinPixels(big, 96), kMaxSkinPixels);
    ASSERT_GT(ScaledSkinPixels(big, 192), kMaxSkinPixels);
    EXPECT_EQ(SkinDpiWithinBudget(big, 144), 144);
    EXPECT_EQ(SkinDpiWithinBudget(big, 192), 96);
    EXPECT_EQ(SkinDpiWithinBudget(big, 96), 96);
}
