/*
 * Checks that skin files load with the right fields, fail with the right cause and offset, and
 * give the right window shapes, zones and frame rectangles. A test typically fills a CSkinSource,
 * turns it into bytes with WriteSkin, may damage those bytes, and hands them to LoadFromMemory; it
 * then reads the public fields of CSkinObject or calls its region methods. The frame functions are
 * also tried directly on plain sizes. Expected values are worked out from the input pixels and the
 * file layout, so a change to either must be carried into the numbers. One test needs the default
 * skin in the build directory.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <filesystem>

#include "TestSkins.h"
#include "core/FrameGeometry.h"
#include "core/SkinObject.h"

using namespace tavoro;
using namespace tavoro::test;

namespace {

constexpr Pixel kBody = MakePixel(0x40, 0x50, 0x60);
// The pixel form of kMagenta, the key colour OpaqueSkin sets. CutCorner paints it where a corner
// is to lie outside the window; if the two differed, cut pixels would count as solid.
constexpr Pixel kKeyPixel = MakePixel(0xFF, 0, 0xFF);

// Takes the side of each square corner in file order: top-left, top-right, bottom-left,
// bottom-right. kBody differs from the key colour, so each corner is solid throughout. Edges,
// sizes and buttons keep the defaults of CSkinSource.
CSkinSource OpaqueSkin(int tl, int tr, int bl, int br) {
    CSkinSource s;
    s.frameKey = kMagenta;
    s.frame[0] = Bmp24(CImage::Filled(tl, tl, kBody));
    s.frame[1] = Bmp24(CImage::Filled(tr, tr, kBody));
    s.frame[2] = Bmp24(CImage::Filled(bl, bl, kBody));
    s.frame[3] = Bmp24(CImage::Filled(br, br, kBody));
    return s;
}

// Reports a failed load but still returns the skin, since ASSERT cannot be used in a function with
// a result. The file bytes die on return, so the tests count on the skin not to refer to them.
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
    // The key colour, which reads back as kMagenta; the next line adds four zero margins of 4
    // bytes.
    file.insert(file.end(), {0xFF, 0x00, 0xFF, 0x00});
    file.insert(file.end(), 16, 0);
    // The frame's eight pieces: four corners, then the top, right, bottom and left edges. The left
    // edge comes last, so its width below shows that the reader kept in step through the whole
    // run.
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

// The expected values repeat those in RichSkinSource, so the two must change together.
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
    // Stored in 16 bits as FD FF; read without its sign it would come out as 65533. The four
    // values differ, so a swap of two anchors shows.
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
    // The count becomes -1, followed by two stray bytes. A count below zero acts as none, and
    // bytes left over after it are no error.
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
    // FF FF FF 7F is the count, read low byte first. A loader that reserved room for that many
    // records would ask for an enormous array here.
    file.insert(file.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0x00});
    CSkinObject skin;
    auto err = skin.LoadFromMemory(file);
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->GetCause(), CSkinError::endOfFile);
    // The first record has its name (the byte 00) and fails at its type.
    EXPECT_EQ(err->GetOffset(), countAt + 5);
    // The record that failed stays in the array with the fields read so far, which is why the size
    // is 1 and not 0.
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
    // Here the bytes run out at the start of a bitmap, so the cause is badBitmap; running out in a
    // string, as above, gives endOfFile. The same skin object is loaded again after its first
    // failure.
    EXPECT_EQ(err->GetCause(), CSkinError::badBitmap);
    EXPECT_STREQ(err->what(), "Error Size");
}

// A button needs three looks, or six if it is named exactly BUTTON_MAXIMIZE. In lower case the
// name is an ordinary one, so three are enough.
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
        // The first button gets three looks in each case, so it passes and a failure can belong to
        // the second record alone.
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
            // The second record is in the array with its offset set even though it was rejected.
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
    // 24 bytes of sizes, 1 length byte and 11 characters of title, 4 of key colour and 16 of
    // margins make 56; the first two corners follow.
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
    // The top-left corner was read in full, yet it has no region or zone: these come with a
    // completed load, not piece by piece.
    EXPECT_TRUE(skin.m_rgnTopLeft.IsEmpty());
    EXPECT_EQ(skin.m_rcTopLeft, CRect{});
}

namespace {

// Loads each shorter prefix of a good file, from 0 bytes to one less than the whole, so the number
// of loads equals the file's length. Each must fail, so the file given must end exactly at its
// last needed byte: stray bytes after it would let a cut copy load. The span looks into the same
// buffer without copying.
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
    // Without this, a file that was bad from the start could pass the loop.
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
    // The first term cuts a triangle at the lower right but leaves column 1 whole, as y would have
    // to exceed 41 there. The second cuts row 1 from x = 15.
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
    // At 24 x 24 the 12-pixel corners meet exactly and the bands between them have no extent; the
    // corners alone must fill the window.
    for (auto [cx, cy] : std::vector<std::pair<int, int>>{{300, 200}, {24, 24}, {1920, 1080}}) {
        EXPECT_EQ(skin.BuildWindowRegion(cy, cx), CRegion(CRect{0, 0, cx, cy})) << cx << "x" << cy;
    }
    // Same size twice: equal regions.
    EXPECT_EQ(skin.BuildWindowRegion(200, 300), skin.BuildWindowRegion(200, 300));

    // A top-right corner lower than the top-left one leaves a notch; likewise at the bottom.
    skin = Load(OpaqueSkin(20, 8, 20, 8));
    // The band below the corners starts at y = 20, under the taller left corner, while the right
    // corner ends at y = 8. That leaves x 292 to 299, y 8 to 19 uncovered; at the bottom the same
    // happens for y 180 to 191.
    const CRegion notched = skin.BuildWindowRegion(200, 300);
    EXPECT_FALSE(notched.Contains(300 - 8, 8));
    EXPECT_FALSE(notched.Contains(299, 19));
    EXPECT_TRUE(notched.Contains(299, 20));
    EXPECT_TRUE(notched.Contains(299, 7));
    EXPECT_FALSE(notched.Contains(299, 200 - 20));
    EXPECT_TRUE(notched.Contains(299, 199));
    // Each notch is 8 wide and 20 - 8 = 12 high: 60000 - 192 = 59808.
    EXPECT_EQ(notched.Area(), 300LL * 200 - 2 * 8 * 12);

    // A quarter-circle cut of a 20-pixel top-left corner shows at 300 x 200.
    CSkinSource q = OpaqueSkin(20, 20, 20, 20);
    // A circle of radius 19 about pixel (19, 19). (0, 0) gives 361 + 361 = 722 > 361 and is
    // outside; (0, 19) gives 361, which is not greater, and is inside.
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
    // The bottom-right corner is placed at 40 - 30 = 10, so this point is its pixel (29, 29); 58 >
    // 50, hence cut. The other corners stop at 29 in x or y and do not cover it.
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
    // The left zone is 10 x 10 and covers x 100 to 109, y 340 to 349. In the right corner the last
    // solid column of row 29 is 11, so that zone is 30 - 11 = 19 wide and covers x 481 to 499 in
    // the same rows. Right and bottom are exclusive, so x = 500 and y = 350 lie outside.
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
    // The top band runs between the corners, from 20 to 800 - 16 = 784, and is 40 thick because
    // the edge piece exceeds the corners. The left one is 20 wide because there the corner exceeds
    // the edge's 4.
    const CFrameLayout f = ComputeFrameLayout(800, 600, p);
    EXPECT_EQ(f.corner[0], (CRect{0, 0, 20, 30}));
    EXPECT_EQ(f.corner[1], (CRect{784, 0, 800, 24}));
    EXPECT_EQ(f.corner[2], (CRect{0, 586, 12, 600}));
    EXPECT_EQ(f.corner[3], (CRect{782, 578, 800, 600}));
    EXPECT_EQ(f.top, (CRect{20, 0, 784, 40}));
    // The bottom-left height decides: 600 - 14 = 586, so this band overlaps the bottom-right
    // corner, which begins at 578.
    EXPECT_EQ(f.right, (CRect{784, 24, 784 + 16, 586})); // ends above the bottom-left corner
    EXPECT_EQ(f.left, (CRect{0, 30, 20, 586}));
    EXPECT_EQ(f.bottom, (CRect{12, 586, 782, 600}));
    // The top band's origin is the window's own corner although the band starts at x = 20; for the
    // right and bottom bands it is where the band starts.
    EXPECT_EQ(f.originTop, (CPoint{0, 0}));
    EXPECT_EQ(f.originRight, (CPoint{784, 24}));
    EXPECT_EQ(f.originBottom, (CPoint{12, 586}));
    // A right edge wider than its corner reaches past the border.
    const CSize wide[8] = {{10, 10}, {10, 10}, {10, 10}, {10, 10}, {1, 1}, {25, 1}, {1, 30}, {1, 1}};
    const CFrameLayout g = ComputeFrameLayout(100, 100, wide);
    // Both bands start where the corner does, at 90, and run for their own thickness: 90 + 25 and
    // 90 + 30.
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
    // For an anchored side the number is a distance back from the far border, which is why left
    // exceeds right here: 800 - 100 = 700 and 800 - 60 = 740.
    d.m_rcButton = {100, 20, 60, 40};
    // Code 2 works for left and right, 4 for top and bottom, and each side is taken by itself: in
    // the fourth case left becomes 700 while right stays 60. The third case swaps the codes and
    // nothing moves.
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

namespace {

// A run-length bitmap of any claimed size made of one code (end of bitmap): 60 bytes.
Bytes RleClaim(int w, int h) {
    // 14 bytes of file header, 40 of info header, 4 for one palette entry and 2 of data make the
    // 60, whatever the claimed size.
    return MakeBmp({w, h, 8, 1, 2, 1, 40, {0x00405060}, 0, {0, 1}});
}

CSkinSource RleSkin(int side) {
    CSkinSource s;
    s.frameKey = kMagenta;
    for (Bytes& piece : s.frame) {
        piece = RleClaim(side, side);
    }
    return s;
}

// Covers the eight frame pieces and each look of the buttons present; after a failed load that may
// be fewer than the file holds.
bool NothingDecoded(const CSkinObject& skin) {
    for (int i = 0; i < 8; ++i) {
        if (!skin.FrameBitmap(i)->pixels.empty()) {
            return false;
        }
    }
    for (const CButtonInfo& b : skin.m_arrButtons) {
        for (const CImage& img : b.m_pBitmaps) {
            if (!img.pixels.empty()) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

// Every bitmap a window draws counts against one budget for the whole skin, checked before the
// first pixel is decoded: small run-length bitmaps can claim any size each.
TEST(SkinBudget, DrawnBitmapsShareOnePixelBudgetCheckedBeforeDecoding) {
    // The case numbers below are worked out for this value, 33554432 pixels, so the build stops if
    // it changes.
    static_assert(kMaxSkinPixels == 8 * 2048 * 2048);
    // Seven 2048 x 2048 pieces, a left edge one row shorter, and a button whose three looks
    // make up that row (2046 + 1 + 1 pixels, or one more): exactly the budget, or one over.
    // Its fourth look claims 8192 x 8192 but is never drawn, so it counts nothing.
    struct Case {
        const char* name;
        int look0Width;
        bool loads;
    };
    for (const Case& c :
         std::vector<Case>{{"exactly the budget", 2046, true}, {"one pixel over", 2047, false}}) {
        SCOPED_TRACE(c.name);
        CSkinSource src = RleSkin(2048);
        src.frame[7] = RleClaim(2048, 2047);
        src.buttons.push_back(
            {u"TAB",
             u"PUSHBUTTON",
             u"",
             u"",
             {0, 0, 10, 10},
             kMagenta,
             0,
             0,
             0,
             0,
             {RleClaim(c.look0Width, 1), RleClaim(1, 1), RleClaim(1, 1), RleClaim(8192, 8192)}});
        const Bytes file = WriteSkin(src);
        CSkinObject skin;
        const auto err = skin.LoadFromMemory(file);
        ASSERT_EQ(!err.has_value(), c.loads) << (err ? err->what() : "loaded");
        const CButtonInfo& tab = skin.m_arrButtons.at(0);
        if (c.loads) {
            EXPECT_EQ(skin.m_bmpLeft.pixels.size(), 2048u * 2047u);
            EXPECT_EQ(tab.m_pBitmaps[2].pixels.size(), 1u);
            EXPECT_TRUE(tab.m_pBitmaps[3].pixels.empty());
            // The bitmap's data ends at once, yet the corner counts as solid, so pixels that no
            // code sets must not come out in the key colour.
            EXPECT_EQ(skin.m_rgnTopLeft.BoundingBox(), (CRect{0, 0, 2048, 2048}));
        } else {
            EXPECT_EQ(err->GetCause(), CSkinError::invalid);
            EXPECT_NE(std::string(err->what()).find("too large"), std::string::npos) << err->what();
            // The bitmap that crosses the budget: the third look (2047 + 1 fits, + 1 does not).
            EXPECT_EQ(err->GetOffset(), tab.m_pBitmaps[2].sourceOffset);
            // The pieces before the failing look fit the budget, yet not one of them may hold
            // pixels: the sum is finished before decoding starts.
            EXPECT_TRUE(NothingDecoded(skin));
        }
    }
}

TEST(SkinBudget, ATinySkinClaimingHundredsOfMegapixelsFailsWithoutDecoding) {
    // Eight pieces of 2900 x 2900 (67 million pixels) in well under a kilobyte: decoded, they
    // would take 270 MB; the fourth piece is the first past the budget.
    const Bytes file = WriteSkin(RleSkin(2900));
    ASSERT_LT(file.size(), 1024u);
    CSkinObject skin;
    const auto err = skin.LoadFromMemory(file);
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->GetCause(), CSkinError::invalid);
    // One piece is 8410000 pixels: three make 25230000 and four 33640000, which passes 33554432.
    EXPECT_EQ(err->GetOffset(), skin.m_bmpBottomRight.sourceOffset);
    EXPECT_EQ(skin.m_bmpBottomRight.width, 2900); // read, sized, never decoded
    EXPECT_TRUE(NothingDecoded(skin));
    EXPECT_TRUE(skin.m_rgnTopLeft.IsEmpty());
}

// Looks past the ones a button shows (three, six for maximise) are read, checked and kept in
// place, but never decoded: they keep their size and extent in the file, with no pixels.
TEST(SkinBudget, LooksTheWindowNeverDrawsAreReadButNotDecoded) {
    CSkinSource src = OpaqueSkin(10, 10, 10, 10);
    // The two kinds differ in size and in byte length, so a look read into the wrong slot would
    // show in the table below.
    const Bytes look = Bmp24(CImage::Filled(2, 2, kBody));
    const Bytes extra = Bmp24(CImage::Filled(3, 1, kBody));
    // The fifth look claims 67108864 pixels, twice the whole budget; the load can succeed because
    // undrawn looks are not counted.
    src.buttons.push_back({u"TAB",
                           u"PUSHBUTTON",
                           u"",
                           u"",
                           {},
                           kMagenta,
                           0,
                           0,
                           0,
                           0,
                           {look, look, look, extra, RleClaim(8192, 8192)}});
    src.buttons.push_back({u"BUTTON_MAXIMIZE",
                           u"",
                           u"",
                           u"",
                           {},
                           kMagenta,
                           0,
                           0,
                           0,
                           0,
                           {look, look, look, look, look, look, extra}});
    const Bytes file = WriteSkin(src);
    CSkinObject skin;
    ASSERT_FALSE(skin.LoadFromMemory(file).has_value());
    struct Expect {
        std::size_t button, look;
        int width, height;
        bool decoded;
    };
    for (const Expect& e : std::vector<Expect>{{0, 0, 2, 2, true},
                                               {0, 2, 2, 2, true},
                                               {0, 3, 3, 1, false},
                                               {0, 4, 8192, 8192, false},
                                               {1, 5, 2, 2, true},
                                               {1, 6, 3, 1, false}}) {
        SCOPED_TRACE(std::to_string(e.button) + "/" + std::to_string(e.look));
        const CButtonInfo& b = skin.m_arrButtons.at(e.button);
        EXPECT_EQ(b.DrawnLooks(), e.button == 0 ? 3u : 6u);
        const CImage& img = b.m_pBitmaps.at(e.look);
        EXPECT_EQ(img.width, e.width);
        EXPECT_EQ(img.height, e.height);
        EXPECT_EQ(!img.pixels.empty(), e.decoded);
        // IsNull follows the pixels, not the size: an undecoded look has a width and height and is
        // still null.
        EXPECT_EQ(img.IsNull(), !e.decoded);
        // The extent still names the bitmap's bytes, for a tool that extracts it.
        ASSERT_LE(img.sourceOffset + img.sourceLength, file.size());
        EXPECT_EQ(file[img.sourceOffset], 'B');
        // The 8192 claim is as long as a 1 x 1 claim, because the size is a header value and the
        // data is the same two bytes.
        EXPECT_EQ(img.sourceLength, e.width == 8192 ? RleClaim(1, 1).size()
                                    : e.decoded     ? look.size()
                                                    : extra.size());
    }

    // Skipped looks are still read in full: one cut short fails the load.
    CSkinSource cut = OpaqueSkin(10, 10, 10, 10);
    cut.buttons.push_back({u"TAB", u"", u"", u"", {}, kMagenta, 0, 0, 0, 0, {look, look, look, extra}});
    Bytes shortFile = WriteSkin(cut);
    shortFile.pop_back();
    CSkinObject cutSkin;
    const auto err = cutSkin.LoadFromMemory(shortFile);
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->GetCause(), CSkinError::badBitmap);
    // The error names the bitmap's first byte. The dropped byte came from extra, the last thing in
    // the file: + 1 restores the full length, and extra.size() back from there is where extra
    // starts.
    EXPECT_EQ(err->GetOffset(), shortFile.size() + 1 - extra.size());
}

// Sizes handed to the window shape can be anything an API or a skin gives: clamped into
// [0, kMaxCoord] first, never overflowing in the offsets.
TEST(SkinRegions, AbsurdSizesGiveTheShapeOfTheClampedSize) {
    CSkinSource src = OpaqueSkin(12, 12, 12, 12);
    src.frame[3] = CutCorner(30, 30, [](int x, int y) { return x + y > 50; });
    const CSkinObject skin = Load(src);
    struct Case {
        int cx, cy;
        int clampedCx, clampedCy;
    };
    for (const Case& c : std::vector<Case>{{INT_MIN, INT_MIN, 0, 0},
                                           {-1, 5, 0, 5},
                                           {INT_MAX, INT_MAX, kMaxCoord, kMaxCoord},
                                           {300, INT_MAX, 300, kMaxCoord},
                                           {kMaxCoord + 1, -7, kMaxCoord, 0}}) {
        SCOPED_TRACE(std::to_string(c.cx) + " x " + std::to_string(c.cy));
        const CRegion r = skin.BuildWindowRegion(c.cy, c.cx);
        EXPECT_EQ(r, skin.BuildWindowRegion(c.clampedCy, c.clampedCx));
    }
    const CRegion huge = skin.BuildWindowRegion(INT_MAX, INT_MAX);
    EXPECT_EQ(huge.BoundingBox(), (CRect{0, 0, kMaxCoord, kMaxCoord}));
    EXPECT_FALSE(huge.Contains(kMaxCoord - 1, kMaxCoord - 1)); // the bottom-right cut
    EXPECT_TRUE(huge.Contains(kMaxCoord - 20, kMaxCoord - 20));
}

TEST(SkinRegions, BottomZonesAnswerExactlyForAnyClientRectangle) {
    const CSkinObject skin = Load(OpaqueSkin(10, 10, 10, 10));
    struct Case {
        CRect client;
        CPoint p;
        bool left, right;
    };
    // The full client is 2^32 - 1 wide, more than an int holds. Its right zone starts at INT_MAX -
    // 10, which is inside, and INT_MAX - 11 is not. In the inverted client the left zone would lie
    // at y INT_MIN - 10 to INT_MIN - 1, and the right zone at the same x, where no int point can
    // be.
    for (const Case& c : std::vector<Case>{
             {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {INT_MIN, INT_MAX - 1}, true, false},
             {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {INT_MAX - 1, INT_MAX - 1}, false, true},
             {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {INT_MAX - 10, INT_MAX - 10}, false, true},
             {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {INT_MAX - 11, INT_MAX - 1}, false, false},
             // Inverted and out at the far ends: the zones lie beyond any int point.
             {{INT_MAX, INT_MAX, INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, false, false},
             {{INT_MAX, INT_MAX, INT_MIN, INT_MIN}, {INT_MIN, INT_MIN}, false, false},
         }) {
        SCOPED_TRACE(std::to_string(c.p.x) + "," + std::to_string(c.p.y));
        EXPECT_EQ(skin.PtInBottomLeftZone(c.client, c.p), c.left);
        EXPECT_EQ(skin.PtInBottomRightZone(c.client, c.p), c.right);
    }
}

TEST(FrameGeometry, ValuesFromAFileAreClampedBeforeTheArithmetic) {
    constexpr int M = kMaxCoord;
    struct BrowserCase {
        const char* name;
        int cx, cy;
        CRect margins;
        CRect want;
    };
    // Each margin is clamped to -M..M and each client side to 0..M before the subtraction. A right
    // or bottom side that falls short of left or top is raised to it: 100 - 60 = 40 becomes 60,
    // and with the negative client 0 - 7 becomes 6. That keeps the width and height at zero or
    // more.
    for (const BrowserCase& c : std::vector<BrowserCase>{
             {"normal", 800, 600, {6, 30, 7, 8}, {6, 30, 793, 592}},
             {"most negative margins",
              800,
              600,
              {INT_MIN, INT_MIN, INT_MIN, INT_MIN},
              {-M, -M, 800 + M, 600 + M}},
             {"largest margins", 800, 600, {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, {M, M, M, M}},
             {"margins wider than the client", 100, 100, {60, 10, 60, 10}, {60, 10, 60, 90}},
             {"negative and huge client", INT_MIN, INT_MAX, {6, 30, 7, 8}, {6, 30, 6, M - 8}},
         }) {
        SCOPED_TRACE(c.name);
        const CRect r = BrowserRect(c.cx, c.cy, c.margins);
        EXPECT_EQ(r, c.want);
        EXPECT_GE(r.Width(), 0);
        EXPECT_GE(r.Height(), 0);
    }

    CButtonInfo d;
    // Clamped, this is {-M, M, -M, M}. Anchored, left is 800 - (-M) = 800 + M and top is 600 - M.
    d.m_rcButton = {INT_MIN, INT_MAX, INT_MIN, INT_MAX};
    d.m_nAnchorLeft = d.m_nAnchorRight = kAnchorRight;
    d.m_nAnchorTop = d.m_nAnchorBottom = kAnchorBottom;
    EXPECT_EQ(AnchorButtonRect(d, 800, 600), (CRect{800 + M, 600 - M, 800 + M, 600 - M}));
    EXPECT_EQ(AnchorButtonRect(d, INT_MIN, INT_MAX), (CRect{M, 0, M, 0}));
    d.m_nAnchorLeft = d.m_nAnchorRight = d.m_nAnchorTop = d.m_nAnchorBottom = 0;
    EXPECT_EQ(AnchorButtonRect(d, 800, 600), (CRect{-M, M, -M, M}));

    // Pieces and sizes beyond the range: laid out as if they were at its edge.
    const CSize huge[8] = {{INT_MAX, INT_MAX},
                           {INT_MAX, 5},
                           {INT_MIN, INT_MIN},
                           {5, INT_MAX},
                           {1, INT_MAX},
                           {INT_MAX, 1},
                           {1, -3},
                           {-3, 1}};
    const CSize clamped[8] = {{M, M}, {M, 5}, {0, 0}, {5, M}, {1, M}, {M, 1}, {1, 0}, {0, 1}};
    for (auto [cx, cy, ccx, ccy] :
         std::vector<std::array<int, 4>>{{INT_MAX, INT_MIN, M, 0}, {-4, 300, 0, 300}}) {
        const CFrameLayout f = ComputeFrameLayout(cx, cy, huge);
        const CFrameLayout g = ComputeFrameLayout(ccx, ccy, clamped);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(f.corner[i], g.corner[i]) << i;
            EXPECT_GE(f.corner[i].Width(), 0);
            EXPECT_GE(f.corner[i].Height(), 0);
        }
        EXPECT_EQ(f.right, g.right);
        EXPECT_EQ(f.bottom, g.bottom);
        EXPECT_EQ(f.top, g.top);
        EXPECT_EQ(f.left, g.left);
    }
    // The window counts as M x 0 and the piece as M x 5, so left is M - M = 0. The corner keeps
    // its height of 5 though the window has none.
    EXPECT_EQ(ComputeFrameLayout(INT_MAX, INT_MIN, huge).corner[1], (CRect{0, 0, M, 5}));
}

TEST(FrameGeometry, WindowSizesFromAFileAreClampedToAWindowThatCanExist) {
    struct Case {
        CSize in, want;
    };
    // Each side is clamped on its own to 1..kMaxWindowSize. The lower end is 1, where the region
    // and layout functions allow 0.
    for (const Case& c :
         std::vector<Case>{{{800, 600}, {800, 600}},
                           {{0, 0}, {1, 1}},
                           {{-5, 600}, {1, 600}},
                           {{INT_MAX, INT_MIN}, {kMaxWindowSize, 1}},
                           {{kMaxWindowSize, kMaxWindowSize + 1}, {kMaxWindowSize, kMaxWindowSize}}}) {
        EXPECT_EQ(ClampWindowSize(c.in), c.want) << c.in.cx << " x " << c.in.cy;
    }
}
