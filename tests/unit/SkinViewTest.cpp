// The skin renderer: frame pieces, browser area, buttons and the window shape.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "SkinRender.h"
#include "TestSkins.h"
#include "core/FrameGeometry.h"
#include "core/SkinObject.h"
#include "core/SkinScale.h"

namespace tavoro {
namespace {

using test::Bytes;

constexpr Pixel kKeyPixel = MakePixel(0xFF, 0, 0xFF);
// Margins that leave no browser area at the sizes these tests use.
constexpr CRect kNoBrowser = {0, 0, 10000, 10000};

// Piece p's pixel (u, v): every pixel of every piece is distinct, so a wrong piece, offset or
// tiling phase shows up as a wrong value.
Pixel PiecePixel(int piece, int u, int v) {
    return MakePixel(std::uint8_t(0x10 + piece), std::uint8_t(u), std::uint8_t(v));
}

CImage Piece(int piece, int w, int h) {
    CImage img = CImage::Filled(w, h, 0);
    for (int v = 0; v < h; ++v) {
        for (int u = 0; u < w; ++u) {
            img.At(u, v) = PiecePixel(piece, u, v);
        }
    }
    return img;
}

struct FrameSizes {
    CSize pieces[8]; // FramePiece order; 0 x 0 leaves the piece out
};

class SkinViewTest : public ::testing::Test {
protected:
    // Frame pieces with the given sizes; margins that keep the browser out of the frame.
    static CSkinSource Source(const FrameSizes& sizes, CRect margins = {100, 100, 100, 100}) {
        CSkinSource src;
        src.frameKey = test::kMagenta;
        src.margins = margins;
        for (int i = 0; i < 8; ++i) {
            const CSize s = sizes.pieces[i];
            src.frame[i] = s.cx > 0 ? EncodeBmp(Piece(i, s.cx, s.cy)) : EmptyBmp();
        }
        return src;
    }

    static const CSkinObject& Load(const CSkinSource& src) {
        static std::optional<CSkinObject> skin; // one at a time; keeps the returned reference valid
        skin.emplace();
        const auto error = skin->LoadFromMemory(WriteSkin(src));
        EXPECT_FALSE(error) << error->what();
        return *skin;
    }

    static CSkinRendering Render(const CSkinSource& src, int cx, int cy, std::vector<int> looks = {}) {
        return RenderSkin(Load(src), cx, cy, looks);
    }

    static std::uint8_t Alpha(const CSkinRendering& r, int x, int y) {
        return r.alpha[std::size_t(y) * std::size_t(r.image.width) + std::size_t(x)];
    }
};

// Corner sizes chosen so that no edge's tiling phase is 0 by accident.
const FrameSizes kOddFrame = {{{5, 4}, {7, 6}, {4, 3}, {6, 5}, {3, 4}, {2, 3}, {3, 2}, {2, 2}}};

TEST_F(SkinViewTest, EdgesTileFromTheirOrigins) {
    // 40 x 30: top (5,0)-(33,4) from (0,0); right (33,6)-(40,27) from (33,6);
    // left (0,4)-(5,27) from (0,4); bottom (4,27)-(34,30) from (4,27).
    const CSkinRendering r = Render(Source(kOddFrame, {15, 12, 15, 12}), 40, 30);
    struct Case {
        int x, y, piece, u, v;
    };
    const Case cases[] = {
        // The top edge keeps the window's origin: x = 5 is column 5 mod 3 = 2 of the pattern.
        {5, 0, pieceTop, 2, 0},
        {6, 1, pieceTop, 0, 1},
        {32, 3, pieceTop, 2, 3},
        {33, 6, pieceRight, 0, 0},
        {34, 7, pieceRight, 1, 1},
        {35, 9, pieceRight, 0, 0},
        {39, 26, pieceRight, 0, 2},
        {0, 4, pieceLeft, 0, 0},
        {1, 5, pieceLeft, 1, 1},
        {4, 26, pieceLeft, 0, 0},
        {4, 27, pieceBottom, 0, 0},
        {5, 28, pieceBottom, 1, 1},
        {7, 29, pieceBottom, 0, 0},
        {33, 29, pieceBottom, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.x << "," << c.y);
        EXPECT_EQ(r.image.At(c.x, c.y), PiecePixel(c.piece, c.u, c.v));
    }
}

TEST_F(SkinViewTest, CornersAreCopiedOneToOneLaterOnesOnTop) {
    struct Case {
        int cx, cy, x, y, piece, u, v;
    };
    const Case cases[] = {
        // A roomy window: each corner in its own place.
        {40, 30, 0, 0, pieceTopLeft, 0, 0},
        {40, 30, 4, 3, pieceTopLeft, 4, 3},
        {40, 30, 33, 0, pieceTopRight, 0, 0},
        {40, 30, 39, 5, pieceTopRight, 6, 5},
        {40, 30, 0, 27, pieceBottomLeft, 0, 0},
        {40, 30, 3, 29, pieceBottomLeft, 3, 2},
        {40, 30, 34, 27, pieceBottomRight, 0, 2}, // rows above 27 belong to the right edge
        {40, 30, 39, 29, pieceBottomRight, 5, 4},
        // Narrower than the two top corners: the top-right one, drawn second, wins.
        {8, 30, 0, 0, pieceTopLeft, 0, 0},
        {8, 30, 1, 0, pieceTopRight, 0, 0},
        {8, 30, 4, 3, pieceTopRight, 3, 3},
        // Lower than the corners: bottom corners, drawn after the top ones, win.
        {40, 5, 0, 1, pieceTopLeft, 0, 1},
        {40, 5, 0, 2, pieceBottomLeft, 0, 0},
        {40, 5, 39, 0, pieceBottomRight, 5, 0},
        {40, 5, 34, 4, pieceBottomRight, 0, 4},
        // Smaller than every corner: the bottom-right one, last, wins where they all meet.
        {5, 4, 0, 0, pieceBottomRight, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cx << "x" << c.cy << " at " << c.x << "," << c.y);
        const CSkinRendering r = Render(Source(kOddFrame, kNoBrowser), c.cx, c.cy);
        EXPECT_EQ(r.image.At(c.x, c.y), PiecePixel(c.piece, c.u, c.v));
    }
}

TEST_F(SkinViewTest, EdgeRectanglesFollowTheMaxRules) {
    struct Case {
        const char* what;
        FrameSizes sizes;
        int x, y;
        std::optional<int> piece; // the piece expected there, or nothing painted
        int u, v;
    };
    const CSize tl{5, 4}, tr{7, 6}, bl{4, 3}, br{6, 5};
    const Case cases[] = {
        {"top edge taller than the top-left corner reaches its own height",
         {{tl, tr, bl, br, {3, 9}, {2, 3}, {3, 2}, {2, 2}}}, 10, 8, pieceTop, 1, 8},
        {"top edge lower than the corner repeats down to the corner's height",
         {{tl, tr, bl, br, {3, 2}, {2, 3}, {3, 2}, {2, 2}}}, 10, 3, pieceTop, 1, 1},
        {"left edge wider than the corner reaches its own width",
         {{tl, tr, bl, br, {3, 4}, {2, 3}, {3, 2}, {9, 2}}}, 8, 10, pieceLeft, 8, 0},
        {"left edge ends above the bottom-left corner",
         {{tl, tr, bl, br, {3, 4}, {2, 3}, {3, 2}, {2, 2}}}, 1, 26, pieceLeft, 1, 0},
        {"right edge starts at the top-right corner's left side, at least as wide",
         {{tl, tr, bl, br, {3, 4}, {2, 3}, {3, 2}, {2, 2}}}, 38, 10, pieceRight, 1, 1},
        {"right edge wider than the corner runs past the window and is cut there",
         {{tl, tr, bl, br, {3, 4}, {11, 3}, {3, 2}, {2, 2}}}, 39, 10, pieceRight, 6, 1},
        // Bottom-right corner taller than the bottom-left one: the right edge, painted after
        // the corners, covers its upper part down to cy - h(bottom-left).
        {"right edge over a taller bottom-right corner",
         {{tl, tr, bl, {6, 8}, {3, 4}, {2, 3}, {3, 2}, {2, 2}}}, 35, 24, pieceRight, 0, 0},
        {"the same corner below cy - h(bottom-left)",
         {{tl, tr, bl, {6, 8}, {3, 4}, {2, 3}, {3, 2}, {2, 2}}}, 35, 27, pieceBottomRight, 1, 5},
        // A shorter bottom-right corner leaves a band above it that nothing paints.
        {"band above a shorter bottom-right corner",
         {{tl, tr, bl, {6, 2}, {3, 4}, {2, 3}, {3, 2}, {2, 2}}}, 35, 27, std::nullopt, 0, 0},
        {"bottom edge taller than the bottom-left corner is cut at the window's bottom",
         {{tl, tr, bl, br, {3, 4}, {2, 3}, {3, 7}, {2, 2}}}, 10, 29, pieceBottom, 0, 2},
        {"bottom edge ends at the bottom-right corner's left side",
         {{tl, tr, bl, {6, 5}, {3, 4}, {2, 3}, {3, 2}, {2, 2}}}, 33, 28, pieceBottom, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CSkinRendering r = Render(Source(c.sizes, {15, 12, 15, 12}), 40, 30);
        EXPECT_EQ(r.image.At(c.x, c.y), c.piece ? PiecePixel(*c.piece, c.u, c.v) : kUnpaintedPixel);
    }
}

TEST_F(SkinViewTest, MissingCornerStopsTheFrameWhereTheWindowStops) {
    FrameSizes sizes = kOddFrame;
    sizes.pieces[pieceBottomLeft] = {0, 0};
    const CSkinRendering r = Render(Source(sizes, {15, 12, 15, 12}), 40, 30);
    EXPECT_EQ(r.image.At(0, 0), PiecePixel(pieceTopLeft, 0, 0));      // before the missing corner
    EXPECT_EQ(r.image.At(33, 0), PiecePixel(pieceTopRight, 0, 0));
    EXPECT_EQ(r.image.At(39, 29), kUnpaintedPixel);                   // after it: nothing
    EXPECT_EQ(r.image.At(10, 0), kUnpaintedPixel);                    // nor any edge
    EXPECT_EQ(r.image.At(0, 10), kUnpaintedPixel);
}

TEST_F(SkinViewTest, BrowserAreaIsWhiteAndAboveTheButtons) {
    CSkinSource src = Source(kOddFrame, {6, 8, 9, 5});
    // A button that reaches into the browser area: the browser covers it there.
    src.buttons.push_back({u"B", u"", u"", u"", {20, 2, 30, 12}, test::kMagenta, 0, 0, 0, 0,
                           {EncodeBmp(Piece(9, 10, 10)), EmptyBmp(), EmptyBmp()}});
    const CSkinRendering r = Render(src, 40, 30);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            const bool browser = x >= 6 && x < 31 && y >= 8 && y < 25;
            if (browser) {
                ASSERT_EQ(r.image.At(x, y), kBrowserPixel) << x << "," << y;
            } else {
                ASSERT_NE(r.image.At(x, y), kBrowserPixel) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(r.image.At(25, 7), PiecePixel(9, 5, 5));
}

TEST_F(SkinViewTest, ButtonsSitAtTheirAnchoredRectangles) {
    struct Case {
        const char* what;
        CRect rect;
        int left, top, right, bottom; // anchors
        CRect expected;
    };
    const Case cases[] = {
        {"unanchored", {10, 20, 50, 40}, 0, 0, 0, 0, {10, 20, 50, 40}},
        {"right-anchored: left 100, right 60 in 800", {100, 20, 60, 40}, 2, 0, 2, 0, {700, 20, 740, 40}},
        {"only the right side anchored", {10, 20, 60, 40}, 0, 0, 2, 0, {10, 20, 740, 40}},
        {"bottom-anchored", {10, 50, 50, 20}, 0, 4, 0, 4, {10, 550, 50, 580}},
        {"4 on a horizontal side and 2 on a vertical one are ignored", {10, 20, 50, 40}, 4, 2, 4, 2,
         {10, 20, 50, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSkinSource src = Source(kOddFrame, kNoBrowser);
        const int w = c.expected.Width(), h = c.expected.Height();
        src.buttons.push_back({u"B", u"", u"", u"", c.rect, test::kMagenta, c.left, c.top, c.right, c.bottom,
                               {EncodeBmp(Piece(9, w, h)), EmptyBmp(), EmptyBmp()}});
        const CSkinRendering r = Render(src, 800, 600);
        const CRect e = c.expected;
        EXPECT_EQ(r.image.At(e.left, e.top), PiecePixel(9, 0, 0));
        EXPECT_EQ(r.image.At(e.right - 1, e.bottom - 1), PiecePixel(9, w - 1, h - 1));
        auto isButton = [&](int x, int y) { return PixelRed(r.image.At(x, y)) == 0x10 + 9; };
        EXPECT_FALSE(isButton(e.left - 1, e.top));
        EXPECT_FALSE(isButton(e.left, e.top - 1));
        EXPECT_FALSE(isButton(e.right, e.bottom - 1));
        EXPECT_FALSE(isButton(e.right - 1, e.bottom));
    }
}

TEST_F(SkinViewTest, ButtonsAreClippedByTheirOwnShape) {
    // Normal look: key-coloured at (0,0) and along column 2; pressed look: its own pixels.
    CImage normal = Piece(9, 4, 3);
    normal.At(0, 0) = kKeyPixel;
    for (int y = 0; y < 3; ++y) {
        normal.At(2, y) = kKeyPixel;
    }
    const Bytes normalBmp = EncodeBmp(normal), pressedBmp = EncodeBmp(Piece(10, 4, 3));
    auto render = [&](std::uint32_t key, CRect rect, int look, Bytes pressed) {
        CSkinSource src = Source(kOddFrame, kNoBrowser);
        src.buttons.push_back({u"B", u"", u"", u"", rect, key, 0, 0, 0, 0, {normalBmp, std::move(pressed), EmptyBmp()}});
        return Render(src, 40, 30, {look});
    };
    // The button sits in the window's middle, where no frame piece paints.
    const Pixel below = kUnpaintedPixel;

    // Key pixels of the normal look show what lies below; the rest is the look drawn 1:1.
    CSkinRendering r = render(test::kMagenta, {10, 10, 14, 13}, lookNormal, pressedBmp);
    EXPECT_EQ(r.image.At(10, 10), below);
    EXPECT_EQ(r.image.At(11, 10), PiecePixel(9, 1, 0));
    EXPECT_EQ(r.image.At(12, 10), below);
    EXPECT_EQ(r.image.At(13, 12), PiecePixel(9, 3, 2));

    // Another look keeps the normal look's shape.
    r = render(test::kMagenta, {10, 10, 14, 13}, lookPressed, pressedBmp);
    EXPECT_EQ(r.image.At(10, 10), below);
    EXPECT_EQ(r.image.At(11, 10), PiecePixel(10, 1, 0));
    EXPECT_EQ(r.image.At(12, 11), below);
    EXPECT_EQ(r.image.At(13, 12), PiecePixel(10, 3, 2));

    // A missing look is filled with the face colour, inside the shape only.
    r = render(test::kMagenta, {10, 10, 14, 13}, lookPressed, EmptyBmp());
    EXPECT_EQ(r.image.At(11, 10), kButtonFacePixel);
    EXPECT_EQ(r.image.At(10, 10), below);

    // A key with its fourth byte set matches no pixel: nothing is cut.
    r = render(test::kMagenta | 0x01000000, {10, 10, 14, 13}, lookNormal, pressedBmp);
    EXPECT_EQ(r.image.At(10, 10), kKeyPixel);

    // A rectangle smaller than the bitmap cuts it; a larger one adds nothing beyond it.
    r = render(test::kMagenta, {10, 10, 12, 12}, lookNormal, pressedBmp);
    EXPECT_EQ(r.image.At(11, 11), PiecePixel(9, 1, 1));
    EXPECT_EQ(r.image.At(13, 11), below);
    EXPECT_EQ(r.image.At(11, 12), below);
    r = render(test::kMagenta, {10, 10, 20, 20}, lookNormal, pressedBmp);
    EXPECT_EQ(r.image.At(13, 12), PiecePixel(9, 3, 2));
    EXPECT_EQ(r.image.At(14, 12), below);
    EXPECT_EQ(r.image.At(13, 13), below);
}

TEST_F(SkinViewTest, LaterButtonsPaintOverEarlierOnes) {
    CSkinSource src = Source(kOddFrame, kNoBrowser);
    src.buttons.push_back({u"A", u"", u"", u"", {10, 10, 16, 16}, test::kMagenta, 0, 0, 0, 0,
                           {EncodeBmp(Piece(9, 6, 6)), EmptyBmp(), EmptyBmp()}});
    src.buttons.push_back({u"B", u"", u"", u"", {13, 13, 19, 19}, test::kMagenta, 0, 0, 0, 0,
                           {EncodeBmp(Piece(10, 6, 6)), EmptyBmp(), EmptyBmp()}});
    const CSkinRendering r = Render(src, 40, 30);
    EXPECT_EQ(r.image.At(12, 12), PiecePixel(9, 2, 2));
    EXPECT_EQ(r.image.At(14, 14), PiecePixel(10, 1, 1));
}

TEST_F(SkinViewTest, AlphaFollowsTheWindowShape) {
    // Corners with their outer pixel cut, and a top-right corner lower than the top-left one,
    // which leaves a notch below it.
    CSkinSource src = Source(kOddFrame, kNoBrowser);
    auto cut = [](int piece, int w, int h, int x, int y) {
        CImage img = Piece(piece, w, h);
        img.At(x, y) = kKeyPixel;
        return EncodeBmp(img);
    };
    src.frame[pieceTopLeft] = cut(pieceTopLeft, 5, 6, 0, 0);
    src.frame[pieceTopRight] = cut(pieceTopRight, 7, 4, 6, 0);
    src.frame[pieceBottomLeft] = cut(pieceBottomLeft, 4, 3, 0, 2);
    src.frame[pieceBottomRight] = cut(pieceBottomRight, 6, 3, 5, 2);
    const CSkinRendering r = Render(src, 40, 30);
    struct Case {
        int x, y;
        std::uint8_t alpha;
    };
    const Case cases[] = {
        {0, 0, 0},   {1, 0, 255},  {0, 1, 255},  {39, 0, 0},  {38, 0, 255}, {0, 29, 0},   {1, 29, 255},
        {39, 29, 0}, {38, 29, 255}, {20, 15, 255}, {20, 0, 255}, {39, 3, 255},
        {39, 4, 0},  {33, 5, 0},  {32, 5, 255}, {39, 6, 255}, // the notch under the top-right corner
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Alpha(r, c.x, c.y), c.alpha) << c.x << "," << c.y;
    }
    // Colour is kept under alpha 0: the pixel is the corner's own (key) pixel.
    EXPECT_EQ(r.image.At(0, 0), kKeyPixel);
}

TEST_F(SkinViewTest, RendersTheSizeAskedFor) {
    const CSkinRendering r = Render(Source(kOddFrame), 3, 2);
    EXPECT_EQ(r.image.width, 3);
    EXPECT_EQ(r.image.height, 2);
    EXPECT_EQ(r.image.pixels.size(), 6u);
    EXPECT_EQ(r.alpha.size(), 6u);
}

} // namespace
} // namespace tavoro

namespace tavoro {

// At twice 96 DPI the window is the 96-DPI window with every pixel doubled: frame, buttons,
// browser area and shape; at 144 DPI the size and the shape follow the rule too.
TEST(SkinViewAtDpi, TwiceTheDpiIsTheSameWindowWithEveryPixelDoubled) {
    CSkinObject skin;
    ASSERT_FALSE(skin.LoadFromMemory(WriteSkin(test::RichSkinSource())).has_value());
    const int cx = 203, cy = 151;
    const CSkinRendering base = RenderSkin(skin, cx, cy);
    const CSkinRendering twice = RenderSkin(ScaleSkin(skin, 192), 2 * cx, 2 * cy);
    ASSERT_EQ(twice.image.width, 2 * cx);
    int differing = 0;
    for (int y = 0; y < 2 * cy && differing < 5; ++y) {
        for (int x = 0; x < 2 * cx && differing < 5; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(2 * cx) + std::size_t(x);
            const std::size_t j = std::size_t(y / 2) * std::size_t(cx) + std::size_t(x / 2);
            if (twice.image.pixels[i] != base.image.pixels[j] || twice.alpha[i] != base.alpha[j]) {
                ADD_FAILURE() << "pixel (" << x << "," << y << ") differs from (" << x / 2 << "," << y / 2 << ")";
                ++differing;
            }
        }
    }
    // At 144 DPI the painted pixels are those of the scaled skin's own shape.
    const CSkinObject at144 = ScaleSkin(skin, 144);
    const CSkinRendering r = RenderSkin(at144, 300, 200);
    EXPECT_EQ(r.alpha[0], 0) << "the top-left corner's cut-out";
    EXPECT_EQ(r.alpha[std::size_t(100) * 300 + 150], 255);
}

} // namespace tavoro
