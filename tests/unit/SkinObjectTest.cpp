#include <gtest/gtest.h>

#include <filesystem>

#include "TestSkins.h"
#include "core/FrameGeometry.h"
#include "core/SkinObject.h"

using namespace tavoro;
using namespace tavoro::test;

namespace {

constexpr Pixel kBody = MakePixel(0x40, 0x50, 0x60);
constexpr Pixel kKeyPixel = MakePixel(0xFF, 0, 0xFF);

CSkinSource OpaqueSkin(int tl, int tr, int bl, int br) {
    CSkinSource s;
    s.frameKey = kMagenta;
    s.frame[0] = Bmp24(CImage::Filled(tl, tl, kBody));
    s.frame[1] = Bmp24(CImage::Filled(tr, tr, kBody));
    s.frame[2] = Bmp24(CImage::Filled(bl, bl, kBody));
    s.frame[3] = Bmp24(CImage::Filled(br, br, kBody));
    return s;
}

CSkinObject Load(const CSkinSource& src) {
    CSkinObject skin;
    const Bytes file = WriteSkin(src);
    auto err = skin.LoadFromMemory(file);
    EXPECT_FALSE(err.has_value()) << (err ? err->what() : "");
    return skin;
}

// A corner of size w x h whose key pixels are given by cut(x, y).
template <class Cut> Bytes CutCorner(int w, int h, Cut cut) {
    CImage img = CImage::Filled(w, h, kBody);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (cut(x, y)) {
                img.At(x, y) = kKeyPixel;
            }
        }
    }
    return Bmp24(img);
}

} // namespace

TEST(SkinFile, SmallestCompleteSkinLoadsWithNoButtons) {
    Bytes file(24, 0);
    file.push_back(0); // empty title
    file.insert(file.end(), {0xFF, 0x00, 0xFF, 0x00});
    file.insert(file.end(), 16, 0);
    for (int i = 0; i < 8; ++i) {
        const Bytes bmp = Bmp24(CImage::Filled(2, 2, kBody));
        file.insert(file.end(), bmp.begin(), bmp.end());
    }
    file.insert(file.end(), {0, 0, 0, 0});
    CSkinObject skin;
    EXPECT_FALSE(skin.LoadFromMemory(file).has_value());
    EXPECT_TRUE(skin.m_arrButtons.empty());
    EXPECT_EQ(skin.m_bmpLeft.width, 2);
    EXPECT_EQ(skin.m_crTransparent, kMagenta);
}

TEST(SkinFile, EveryFieldReadsBackInFileOrder) {
    const CSkinSource src = RichSkinSource();
    const CSkinObject skin = Load(src);
    EXPECT_EQ(skin.m_sizeInitial, (CSize{640, 480}));
    EXPECT_EQ(skin.m_sizeMax, (CSize{1600, 1200}));
    EXPECT_EQ(skin.m_sizeMin, (CSize{320, 240}));
    EXPECT_EQ(skin.m_strTitle, u"Tavoro test");
    EXPECT_EQ(skin.m_rcBrowserMargins, (CRect{6, 30, 6, 6}));
    EXPECT_EQ(skin.m_bmpTopLeft.width, 20);
    EXPECT_EQ(skin.m_bmpTopRight.width, 16);
    EXPECT_EQ(skin.m_bmpRight.width, 6);
    ASSERT_EQ(skin.m_arrButtons.size(), 3u);
    const CButtonInfo& tab = skin.m_arrButtons[0];
    EXPECT_EQ(tab.m_strName, u"TAB_HOME");
    EXPECT_EQ(tab.m_strType, u"PUSHBUTTON");
    EXPECT_EQ(tab.m_strCaption, u"首页");
    EXPECT_EQ(tab.m_strUrl, u"https://tv.tavoro.example/");
    EXPECT_EQ(tab.m_rcButton, (CRect{30, 4, 110, 28}));
    EXPECT_EQ(tab.m_pBitmaps.size(), 3u);
    EXPECT_TRUE(tab.IsTab());
    const CButtonInfo& max = skin.m_arrButtons[1];
    EXPECT_TRUE(max.IsMaximize());
    EXPECT_EQ(max.m_pBitmaps.size(), 6u);
    EXPECT_EQ(max.m_pBitmaps[5].At(0, 0), MakePixel(200, 0x80, 0x10));
    EXPECT_EQ(max.m_nAnchorLeft, 2);
    EXPECT_EQ(max.m_nAnchorRight, 2);
}

TEST(SkinFile, AnchorsAreReadBottomLeftRightTopAndSignExtended) {
    CSkinSource src = OpaqueSkin(10, 10, 10, 10);
    CButtonSource b;
    b.name = u"X";
    b.anchorBottom = 4;
    b.anchorLeft = 2;
    b.anchorRight = -3;
    b.anchorTop = 7;
    b.bitmaps.assign(3, Bmp24(CImage::Filled(1, 1, kBody)));
    src.buttons.push_back(b);
    const CSkinObject skin = Load(src);
    const CButtonInfo& d = skin.m_arrButtons.at(0);
    EXPECT_EQ(d.m_nAnchorBottom, 4);
    EXPECT_EQ(d.m_nAnchorLeft, 2);
    EXPECT_EQ(d.m_nAnchorRight, -3);
    EXPECT_EQ(d.m_nAnchorTop, 7);
}

TEST(SkinFile, NegativeButtonCountReadsNothingAndIgnoresTheRest) {
    Bytes file = WriteSkin(OpaqueSkin(10, 10, 10, 10));
    file.erase(file.end() - 4, file.end());
    file.insert(file.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0xDE, 0xAD});
    CSkinObject skin;
    EXPECT_FALSE(skin.LoadFromMemory(file).has_value());
    EXPECT_TRUE(skin.m_arrButtons.empty());
}

TEST(SkinFile, AbsurdCountsEndAtTheEndOfTheFileWithoutAllocating) {
    // 2^31 - 1 buttons after a complete frame: the first record that runs out of bytes ends it.
    Bytes file = WriteSkin(OpaqueSkin(10, 10, 10, 10));
    file.erase(file.end() - 4, file.end());
    const std::size_t countAt = file.size();
    file.insert(file.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0x00});
    CSkinObject skin;
    auto err = skin.LoadFromMemory(file);
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->GetCause(), CSkinError::endOfFile);
    // The first record has its name (the byte 00) and fails at its type.
    EXPECT_EQ(err->GetOffset(), countAt + 5);
    ASSERT_EQ(skin.m_arrButtons.size(), 1u);
    EXPECT_EQ(skin.m_arrButtons[0].m_strName, u"");

    // A button that claims 2^31 - 1 bitmaps.
    CSkinSource src = OpaqueSkin(10, 10, 10, 10);
    src.buttons.push_back({u"B", u"", u"", u"", {}, 0, 0, 0, 0, 0, {}});
    Bytes many = WriteSkin(src);
    many.erase(many.end() - 4, many.end());
    many.insert(many.end(), {0xFF, 0xFF, 0xFF, 0x7F});
    err = skin.LoadFromMemory(many);
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->GetCause(), CSkinError::badBitmap);
    EXPECT_STREQ(err->what(), "Error Size");
}

TEST(SkinFile, ButtonsWithoutTheirLooksMakeTheSkinInvalid) {
    struct Case {
        const char* name;
        std::u16string button;
        int bitmaps;
        bool ok;
    };
    for (const Case& c : std::vector<Case>{{"page with 2", u"TAB", 2, false},
                                           {"page with 3", u"TAB", 3, true},
                                           {"maximise with 5", u"BUTTON_MAXIMIZE", 5, false},
                                           {"maximise with 6", u"BUTTON_MAXIMIZE", 6, true},
                                           {"maximise is case-sensitive", u"button_maximize", 3, true},
                                           {"exit with 0", u"BUTTON_EXIT", 0, false}}) {
        SCOPED_TRACE(c.name);
        CSkinSource src = OpaqueSkin(10, 10, 10, 10);
        CButtonSource b;
        b.name = c.button;
        b.bitmaps.assign(std::size_t(c.bitmaps), Bmp24(CImage::Filled(1, 1, kBody)));
        src.buttons.push_back(CButtonSource{u"FIRST", u"", u"", u"", {}, 0, 0, 0, 0, 0, b.bitmaps});
        src.buttons.front().bitmaps.assign(3, Bmp24(CImage::Filled(1, 1, kBody)));
        src.buttons.push_back(b);
        const Bytes file = WriteSkin(src);
        CSkinObject skin;
        auto err = skin.LoadFromMemory(file);
        EXPECT_EQ(!err.has_value(), c.ok);
        if (err) {
            EXPECT_EQ(err->GetCause(), CSkinError::invalid);
            // The offset is the failing record's first byte: the second record.
            CSkinObject probe;
            EXPECT_EQ(err->GetOffset(), skin.m_arrButtons[1].m_nFileOffset);
            EXPECT_NE(std::string(err->what()).find("needs"), std::string::npos);
        }
    }
}

TEST(SkinFile, AnErrorKeepsTheFieldsReadBeforeItAndBuildsNoRegions) {
    CSkinSource src = RichSkinSource();
    Bytes file = WriteSkin(src);
    // Break the bottom-left corner's "BM".
    const Bytes tl = src.frame[0], tr = src.frame[1];
    const std::size_t blAt = 24 + 1 + 11 + 4 + 16 + tl.size() + tr.size();
    ASSERT_EQ(file[blAt], 'B');
    file[blAt] = 'X';
    CSkinObject skin;
    auto err = skin.LoadFromMemory(file);
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->GetCause(), CSkinError::badBitmap);
    EXPECT_STREQ(err->what(), "Error bfType");
    EXPECT_EQ(err->GetOffset(), blAt);
    EXPECT_EQ(skin.m_strTitle, u"Tavoro test");
    EXPECT_EQ(skin.m_bmpTopRight.width, 16);
    EXPECT_TRUE(skin.m_bmpBottomLeft.IsNull());
    EXPECT_TRUE(skin.m_rgnTopLeft.IsEmpty());
    EXPECT_EQ(skin.m_rcTopLeft, CRect{});
}

namespace {

void TruncateEverywhere(const Bytes& file) {
    for (std::size_t n = 0; n < file.size(); ++n) {
        CSkinObject skin;
        auto err = skin.LoadFromMemory(std::span(file.data(), n));
        ASSERT_TRUE(err.has_value()) << "a skin cut at " << n << " loaded";
        ASSERT_LE(err->GetOffset(), n);
        // Whatever was cut, the error is one of the reader's own.
        const auto cause = err->GetCause();
        ASSERT_TRUE(cause == CSkinError::endOfFile || cause == CSkinError::badBitmap) << n << ": " << err->what();
    }
    CSkinObject whole;
    EXPECT_FALSE(whole.LoadFromMemory(file).has_value());
}

} // namespace

TEST(SkinFile, TruncationAtEveryOffsetIsAnErrorNeverACrash) {
    TruncateEverywhere(WriteSkin(RichSkinSource()));
}

TEST(SkinFile, TheDefaultSkinLoadsAndFailsCleanlyWhenCutAnywhere) {
    const std::string path = TAVORO_BINARY_DIR "/skins/main.skin";
    ASSERT_TRUE(std::filesystem::exists(path)) << "the build packs the default skin to " << path;
    const Bytes file = ReadFileBytes(path);
    CSkinObject skin;
    ASSERT_FALSE(skin.LoadFromMemory(file).has_value());
    EXPECT_FALSE(skin.m_rgnTopLeft.IsEmpty());
    EXPECT_GE(skin.m_arrButtons.size(), 5u);
    TruncateEverywhere(file);
}

TEST(SkinRegions, ZonesFollowTheCornerScans) {
    // Top-left: row 1 opaque from x = 14, column 1 opaque from y = 12.
    CSkinSource src = OpaqueSkin(10, 10, 10, 10);
    src.frame[0] = CutCorner(30, 30, [](int x, int y) { return (y <= 1 && x < 14) || (x <= 1 && y < 12); });
    CSkinObject skin = Load(src);
    EXPECT_EQ(skin.m_rcTopLeft, (CRect{0, 0, 14, 12}));
    // Fully opaque corners give 10 x 10 zones.
    EXPECT_EQ(skin.m_rcTopRight, (CRect{0, 0, 10, 10}));
    EXPECT_EQ(skin.m_rcBottomLeft, (CRect{0, 0, 10, 10}));
    EXPECT_EQ(skin.m_rcBottomRight, (CRect{0, 0, 10, 10}));

    // Mirrored cuts on the other corners, deeper than 10 pixels.
    CSkinSource m = OpaqueSkin(10, 10, 10, 10);
    m.frame[1] = CutCorner(30, 30, [](int x, int y) { return x + y > 29 + 13 || (y <= 1 && x >= 30 - 15); });
    m.frame[2] = CutCorner(30, 30, [](int x, int y) { return y >= 29 && x < 16; });
    m.frame[3] = CutCorner(30, 30, [](int x, int y) { return y >= 29 && x >= 30 - 18; });
    skin = Load(m);
    // Top-right: the last x with (x, 1) inside is 14, so right = 30 - 14 = 16; the last y
    // with (1, y) inside is 29, so bottom = 30 - 29 = 1, raised to 10.
    EXPECT_EQ(skin.m_rcTopRight, (CRect{0, 0, 16, 10}));
    // Bottom-left: the first x with (x, 29) inside is 16.
    EXPECT_EQ(skin.m_rcBottomLeft, (CRect{0, 0, 16, 10}));
    // Bottom-right: the last x with (x, 29) inside is 11, so right = 30 - 11 = 19.
    EXPECT_EQ(skin.m_rcBottomRight, (CRect{0, 0, 19, 10}));

    // An absent corner counts as empty: zone and box (0, 0, 0, 0).
    CSkinSource none = OpaqueSkin(10, 10, 10, 10);
    none.frame[2].clear();
    skin = Load(none);
    EXPECT_EQ(skin.m_rcBottomLeft, CRect{});
    EXPECT_TRUE(skin.m_rgnBottomLeft.IsEmpty());
}

TEST(SkinRegions, WindowShapeCutsCornersAndKeepsBandsSolid) {
    // Opaque corners, right ones at least as high as the left ones: the full rectangle.
    CSkinObject skin = Load(OpaqueSkin(12, 12, 12, 12));
    for (auto [cx, cy] : std::vector<std::pair<int, int>>{{300, 200}, {24, 24}, {1920, 1080}}) {
        EXPECT_EQ(skin.BuildWindowRegion(cy, cx), CRegion(CRect{0, 0, cx, cy})) << cx << "x" << cy;
    }
    // Same size twice: equal regions.
    EXPECT_EQ(skin.BuildWindowRegion(200, 300), skin.BuildWindowRegion(200, 300));

    // A top-right corner lower than the top-left one leaves a notch; likewise at the bottom.
    skin = Load(OpaqueSkin(20, 8, 20, 8));
    const CRegion notched = skin.BuildWindowRegion(200, 300);
    EXPECT_FALSE(notched.Contains(300 - 8, 8));
    EXPECT_FALSE(notched.Contains(299, 19));
    EXPECT_TRUE(notched.Contains(299, 20));
    EXPECT_TRUE(notched.Contains(299, 7));
    EXPECT_FALSE(notched.Contains(299, 200 - 20));
    EXPECT_TRUE(notched.Contains(299, 199));
    EXPECT_EQ(notched.Area(), 300LL * 200 - 2 * 8 * 12);

    // A quarter-circle cut of a 20-pixel top-left corner shows at 300 x 200.
    CSkinSource q = OpaqueSkin(20, 20, 20, 20);
    auto outside = [](int x, int y) { return (19 - x) * (19 - x) + (19 - y) * (19 - y) > 19 * 19; };
    q.frame[0] = CutCorner(20, 20, outside);
    skin = Load(q);
    const CRegion round = skin.BuildWindowRegion(200, 300);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            ASSERT_EQ(round.Contains(x, y), !outside(x, y)) << x << "," << y;
        }
    }
    EXPECT_TRUE(round.Contains(20, 0));
    EXPECT_EQ(round.BoundingBox(), (CRect{0, 0, 300, 200}));
}

TEST(SkinRegions, AWindowSmallerThanItsCornersGetsOnlyTheCorners) {
    CSkinSource src = OpaqueSkin(30, 30, 30, 30);
    src.frame[3] = CutCorner(30, 30, [](int x, int y) { return x + y > 50; });
    CSkinObject skin = Load(src);
    // 40 x 40: the bands have right < left or bottom < top and add nothing.
    const CRegion r = skin.BuildWindowRegion(40, 40);
    EXPECT_EQ(r.BoundingBox(), (CRect{0, 0, 40, 40}));
    EXPECT_FALSE(r.Contains(39, 39)); // the bottom-right cut at the window's corner
    EXPECT_TRUE(r.Contains(20, 20));
    // Tiny and zero sizes do not misbehave.
    EXPECT_NO_THROW(skin.BuildWindowRegion(0, 0));
    EXPECT_NO_THROW(skin.BuildWindowRegion(1, 1));
}

TEST(SkinRegions, BottomZonesAreMovedIntoTheClientsCorners) {
    CSkinSource src = OpaqueSkin(10, 10, 10, 10);
    src.frame[3] = CutCorner(30, 30, [](int x, int y) { return y >= 29 && x >= 30 - 18; });
    const CSkinObject skin = Load(src);
    const CRect client{100, 50, 500, 350};
    struct Case {
        CPoint p;
        bool left, right;
    };
    for (const Case& c : std::vector<Case>{{{100, 349}, true, false},
                                           {{109, 340}, true, false},
                                           {{110, 345}, false, false},
                                           {{109, 339}, false, false},
                                           {{481, 349}, false, true},
                                           {{480, 349}, false, false},
                                           {{499, 340}, false, true},
                                           {{499, 350}, false, false},
                                           {{500, 349}, false, false}}) {
        SCOPED_TRACE(std::to_string(c.p.x) + "," + std::to_string(c.p.y));
        EXPECT_EQ(skin.PtInBottomLeftZone(client, c.p), c.left);
        EXPECT_EQ(skin.PtInBottomRightZone(client, c.p), c.right);
    }
}

TEST(FrameGeometry, PiecesFollowTheCornersAndTheThickerOfCornerAndEdge) {
    // TL 20x30, TR 16x24, BL 12x14, BR 18x22, top 1x40, right 9x1, bottom 1x10, left 4x1.
    const CSize p[8] = {{20, 30}, {16, 24}, {12, 14}, {18, 22}, {1, 40}, {9, 1}, {1, 10}, {4, 1}};
    const CFrameLayout f = ComputeFrameLayout(800, 600, p);
    EXPECT_EQ(f.corner[0], (CRect{0, 0, 20, 30}));
    EXPECT_EQ(f.corner[1], (CRect{784, 0, 800, 24}));
    EXPECT_EQ(f.corner[2], (CRect{0, 586, 12, 600}));
    EXPECT_EQ(f.corner[3], (CRect{782, 578, 800, 600}));
    EXPECT_EQ(f.top, (CRect{20, 0, 784, 40}));
    EXPECT_EQ(f.right, (CRect{784, 24, 784 + 16, 586})); // ends above the bottom-left corner
    EXPECT_EQ(f.left, (CRect{0, 30, 20, 586}));
    EXPECT_EQ(f.bottom, (CRect{12, 586, 782, 600}));
    EXPECT_EQ(f.originTop, (CPoint{0, 0}));
    EXPECT_EQ(f.originRight, (CPoint{784, 24}));
    EXPECT_EQ(f.originBottom, (CPoint{12, 586}));
    // A right edge wider than its corner reaches past the border.
    const CSize wide[8] = {{10, 10}, {10, 10}, {10, 10}, {10, 10}, {1, 1}, {25, 1}, {1, 30}, {1, 1}};
    const CFrameLayout g = ComputeFrameLayout(100, 100, wide);
    EXPECT_EQ(g.right.right, 115);
    EXPECT_EQ(g.bottom.bottom, 120);
    // Narrower than both top corners: the top edge is empty.
    EXPECT_TRUE(ComputeFrameLayout(15, 100, wide).top.IsEmpty());
}

TEST(FrameGeometry, AnchorsMeasureFromTheRightAndBottomOnlyWithTheirOwnCodes) {
    struct Case {
        int left, top, right, bottom;
        CRect want;
    };
    CButtonInfo d;
    d.m_rcButton = {100, 20, 60, 40};
    for (const Case& c : std::vector<Case>{{2, 0, 2, 0, {700, 20, 740, 40}},
                                           {0, 4, 0, 4, {100, 580, 60, 560}},
                                           {4, 2, 4, 2, {100, 20, 60, 40}},
                                           {2, 4, 0, 0, {700, 580, 60, 40}},
                                           {1, 3, 5, -2, {100, 20, 60, 40}}}) {
        d.m_nAnchorLeft = c.left;
        d.m_nAnchorTop = c.top;
        d.m_nAnchorRight = c.right;
        d.m_nAnchorBottom = c.bottom;
        EXPECT_EQ(AnchorButtonRect(d, 800, 600), c.want);
    }
    EXPECT_EQ(BrowserRect(800, 600, CRect{6, 30, 7, 8}), (CRect{6, 30, 793, 592}));
}
