#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "TestSkins.h"
#include "core/HitTest.h"

using namespace tavoro;
using namespace tavoro::test;

namespace {

// Opaque 10 x 10 corners give 10 x 10 zones; the top-right corner here is cut so deep that
// its zone is 16 wide and 10 high.
CSkinObject ZoneSkin(CSize min, CSize max) {
    CSkinSource s;
    s.min = min;
    s.max = max;
    s.frameKey = kMagenta;
    const Pixel body = MakePixel(1, 2, 3);
    CImage tr = CImage::Filled(30, 30, body);
    for (int x = 30 - 15; x < 30; ++x) {
        tr.At(x, 0) = tr.At(x, 1) = MakePixel(0xFF, 0, 0xFF);
    }
    s.frame[0] = Bmp24(CImage::Filled(10, 10, body));
    s.frame[1] = Bmp24(tr);
    s.frame[2] = Bmp24(CImage::Filled(10, 10, body));
    s.frame[3] = Bmp24(CImage::Filled(10, 10, body));
    CSkinObject skin;
    const Bytes file = WriteSkin(s);
    EXPECT_FALSE(skin.LoadFromMemory(file).has_value());
    return skin;
}

} // namespace

TEST(HitTest, ZonesThenBandsInOrderThenCaption) {
    const CSkinObject skin = ZoneSkin({200, 150}, {0, 0});
    ASSERT_EQ(skin.m_rcTopRight, (CRect{0, 0, 16, 10}));
    const CRect c{100, 100, 500, 400}; // client in screen coordinates
    struct Case {
        CPoint p;
        int want;
    };
    const std::vector<Case> cases = {
        {{100, 100}, hitTopLeft},    {{109, 109}, hitTopLeft},     {{110, 105}, hitTop},
        {{484, 100}, hitTopRight},   {{499, 109}, hitTopRight},    {{483, 105}, hitTop},
        {{100, 399}, hitBottomLeft}, {{499, 399}, hitBottomRight}, {{491, 200}, hitRight},
        {{490, 200}, hitCaption},    {{109, 200}, hitLeft},        {{110, 200}, hitCaption},
        {{300, 109}, hitTop},        {{300, 110}, hitCaption},     {{300, 391}, hitBottom},
        {{300, 390}, hitCaption},
        // Outside every zone but inside both the right and top bands: the right band wins.
        {{495, 112}, hitRight},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(SkinHitTest(skin, c, k.p, hitClient), k.want) << k.p.x << "," << k.p.y;
    }
    // Only the client answer becomes a caption; other default answers pass through.
    EXPECT_EQ(SkinHitTest(skin, c, {300, 200}, 0), 0);
    EXPECT_EQ(SkinHitTest(skin, c, {300, 200}, -1), -1);
}

TEST(HitTest, AFixedSizeSkinHasNoZonesOrBands) {
    const CSkinObject skin = ZoneSkin({400, 300}, {400, 300});
    const CRect c{0, 0, 400, 300};
    for (CPoint p : {CPoint{0, 0}, CPoint{399, 299}, CPoint{5, 150}, CPoint{200, 295}}) {
        EXPECT_EQ(SkinHitTest(skin, c, p, hitClient), hitCaption);
    }
}

TEST(SizingRect, EdgesWaitForTwentyPixelsCornersFollowAtOnce) {
    const CRect w{100, 100, 500, 400};
    const CSizingLimits none{};
    struct Case {
        const char* name;
        int hit;
        CPoint p;
        CRect want;
    };
    const std::vector<Case> cases = {
        {"left by 15 stays", hitLeft, {115, 200}, w},
        {"left by 20 stays", hitLeft, {80, 200}, w},
        {"left by 25 follows", hitLeft, {125, 200}, {125, 100, 500, 400}},
        {"right by 21 follows", hitRight, {521, 200}, {100, 100, 521, 400}},
        {"top by 20 stays", hitTop, {300, 120}, w},
        {"bottom by 30 follows", hitBottom, {300, 370}, {100, 100, 500, 370}},
        {"release where pressed", hitLeft, {104, 200}, w},
        {"bottom-right 4 inside shrinks by 4", hitBottomRight, {496, 396}, {100, 100, 496, 396}},
        {"top-left", hitTopLeft, {90, 95}, {90, 95, 500, 400}},
        {"top-right", hitTopRight, {510, 95}, {100, 95, 510, 400}},
        {"bottom-left", hitBottomLeft, {110, 395}, {110, 100, 500, 395}},
        {"caption changes nothing", hitCaption, {0, 0}, w},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComputeSizingRect(c.hit, w, c.p, none), c.want) << c.name;
    }
}

TEST(SizingRect, MinimumThenMaximumKeepTheOppositeSide) {
    const CRect w{100, 100, 500, 400};
    struct Case {
        const char* name;
        int hit;
        CPoint p;
        CSizingLimits limits;
        CRect want;
    };
    const std::vector<Case> cases = {
        {"top-left to 100x100 with minimum 200x150", hitTopLeft, {400, 300}, {{200, 150}, {}, {}},
         {300, 250, 500, 400}},
        {"bottom-right below the minimum", hitBottomRight, {150, 150}, {{200, 150}, {}, {}}, {100, 100, 300, 250}},
        {"minimum 500 wide, maximum 400 wide", hitRight, {200, 200}, {{500, 100}, {400, 1000}, {}},
         {100, 100, 500, 400}},
        {"maximum on the left side", hitLeft, {-500, 200}, {{}, {800, 600}, {}}, {-300, 100, 500, 400}},
        {"maximum on the top side", hitTop, {300, -500}, {{}, {800, 600}, {}}, {100, -200, 500, 400}},
        {"maximum width 0 switches both maxima off", hitBottomRight, {3000, 3000}, {{}, {0, 600}, {}},
         {100, 100, 3000, 3000}},
        {"minimum width 0 switches the height minimum off", hitBottom, {300, 150}, {{0, 300}, {}, {}},
         {100, 100, 500, 150}},
        {"no minimum: never smaller than the corners", hitBottomRight, {90, 90}, {{}, {}, {40, 30}},
         {100, 100, 140, 130}},
        {"no minimum: the corner floor on the left side", hitTopLeft, {600, 600}, {{}, {}, {40, 30}},
         {460, 370, 500, 400}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComputeSizingRect(c.hit, w, c.p, c.limits), c.want) << c.name;
    }
}

TEST(SizingRect, LimitsComeFromTheSkin) {
    const CSkinObject skin = ZoneSkin({0, 0}, {0, 0});
    const CSizingLimits l = SizingLimitsOf(skin);
    EXPECT_EQ(l.floor, (CSize{40, 40})); // top-left 10 + top-right 30; top-right 30 + bottom-right 10
}

// Client rectangles and points at the ends of the int range: the same answers as exact
// arithmetic gives, with no sum overflowing on the way.
TEST(HitTest, ClientRectanglesAtTheEndsOfTheRangeAnswerExactly) {
    const CSkinObject skin = ZoneSkin({200, 150}, {0, 0});
    const CRect wide{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
    const CRect inverted{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    struct Case {
        CRect c;
        CPoint p;
        int want;
    };
    const std::vector<Case> cases = {
        {wide, {INT_MIN, INT_MIN}, hitTopLeft},
        {wide, {INT_MAX - 1, INT_MIN + 9}, hitTopRight},
        {wide, {INT_MAX - 16, INT_MIN}, hitTopRight},
        {wide, {INT_MIN + 9, INT_MAX - 1}, hitBottomLeft},
        {wide, {INT_MAX - 1, INT_MAX - 10}, hitBottomRight},
        {wide, {INT_MAX - 9, 0}, hitRight},
        {wide, {INT_MIN + 9, 0}, hitLeft},
        {wide, {0, INT_MIN + 9}, hitTop},
        {wide, {0, INT_MAX - 9}, hitBottom},
        {wide, {0, 0}, hitCaption},
        // Inverted: the top-left zone starts at the largest point, the other zones lie beyond
        // the ints, and every other point is right of the right edge less 10.
        {inverted, {INT_MAX, INT_MAX}, hitTopLeft},
        {inverted, {INT_MAX - 1, INT_MAX}, hitRight},
        {inverted, {INT_MIN, INT_MIN}, hitRight},
        {inverted, {0, 0}, hitRight},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(SkinHitTest(skin, k.c, k.p, hitClient), k.want) << k.p.x << "," << k.p.y;
    }
}

// Limits come from a file and can be anything; a drag always gives a window between 1 x 1 and
// kMaxWindowSize square, following the rule in HitTest.h.
TEST(SizingRect, LimitsFromAFileNeverGiveAnEmptyOrAbsurdWindow) {
    const CRect w{100, 100, 500, 400};
    constexpr int K = kMaxWindowSize;
    constexpr int M = kMaxCoord;
    struct Case {
        const char* name;
        int hit;
        CPoint p;
        CSizingLimits limits;
        CRect want;
    };
    const std::vector<Case> cases = {
        {"largest minimum",
         hitBottomRight,
         {150, 150},
         {{INT_MAX, INT_MAX}, {}, {}},
         {100, 100, 100 + K, 100 + K}},
        {"most negative minimum",
         hitBottomRight,
         {50, 50},
         {{INT_MIN, INT_MIN}, {}, {}},
         {100, 100, 101, 101}},
        {"minimum -1, dragged past the opposite corner",
         hitTopLeft,
         {600, 600},
         {{-1, -1}, {}, {}},
         {499, 399, 500, 400}},
        {"negative maximum limits nothing",
         hitBottomRight,
         {3000, 3000},
         {{}, {-5, -5}, {}},
         {100, 100, 3000, 3000}},
        {"maximum height 0 limits only the width",
         hitBottomRight,
         {3000, 3000},
         {{}, {800, 0}, {}},
         {100, 100, 900, 3000}},
        {"negative maximum height",
         hitBottomRight,
         {3000, 3000},
         {{}, {800, -600}, {}},
         {100, 100, 900, 3000}},
        {"largest maximum and pointer",
         hitBottomRight,
         {INT_MAX, INT_MAX},
         {{}, {INT_MAX, INT_MAX}, {}},
         {100, 100, 100 + K, 100 + K}},
        {"maximum still wins over the largest minimum",
         hitRight,
         {200, 200},
         {{INT_MAX, 10}, {400, 300}, {}},
         {100, 100, 500, 400}},
        {"no limits, pointer at INT_MIN", hitLeft, {INT_MIN, 200}, {}, {500 - K, 100, 500, 400}},
        {"no limits, pointer past the opposite corner",
         hitTopLeft,
         {INT_MAX, INT_MAX},
         {},
         {499, 399, 500, 400}},
        {"no minimum, absurd floor",
         hitBottomRight,
         {90, 90},
         {{}, {}, {INT_MAX, INT_MAX}},
         {100, 100, 100 + K, 100 + K}},
        {"window at the ends of the range", hitCaption, {0, 0}, {}, {-M, -M, -M + K, -M + K}},
    };
    for (const Case& c : cases) {
        const CRect window = std::string(c.name) == "window at the ends of the range"
                                 ? CRect{INT_MIN, INT_MIN, INT_MAX, INT_MAX}
                                 : w;
        EXPECT_EQ(ComputeSizingRect(c.hit, window, c.p, c.limits), c.want) << c.name;
    }

    // Every code, pointers and windows at the ends, limits of every kind.
    const int ends[] = {INT_MIN, -M - 1, -1, 0, 1, M + 1, INT_MAX};
    const CSizingLimits limitSets[] = {{},
                                       {{INT_MIN, INT_MAX}, {INT_MAX, INT_MIN}, {}},
                                       {{-1, -1}, {-1, -1}, {}},
                                       {{0, 0}, {1, 1}, {}},
                                       {{INT_MAX, INT_MAX}, {0, 0}, {INT_MAX, INT_MAX}},
                                       {{5, 5}, {INT_MIN, 3}, {}}};
    const CRect windows[] = {w,
                             {0, 0, 0, 0},
                             {50, 50, -50, -50},
                             {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
                             {INT_MAX, INT_MAX, INT_MIN, INT_MIN}};
    for (int hit = hitClient; hit <= hitNone; ++hit) {
        for (const CRect& win : windows) {
            for (const CSizingLimits& l : limitSets) {
                for (int x : ends) {
                    for (int y : ends) {
                        const CRect r = ComputeSizingRect(hit, win, {x, y}, l);
                        ASSERT_GE(r.Width(), 1) << hit << " " << x << "," << y;
                        ASSERT_GE(r.Height(), 1) << hit << " " << x << "," << y;
                        ASSERT_LE(r.Width(), K);
                        ASSERT_LE(r.Height(), K);
                        for (int v : {r.left, r.top, r.right, r.bottom}) {
                            ASSERT_LE(std::abs(v), 2 * M);
                        }
                    }
                }
            }
        }
    }
}

TEST(SizingRect, FloorIsWithinAWindowThatCanExist) {
    CSkinObject skin;
    skin.m_bmpTopLeft = CImage::Filled(30000, 1, 0);
    skin.m_bmpTopRight = CImage::Filled(30000, 1, 0);
    skin.m_bmpBottomLeft = CImage::Filled(1, 40, 0);
    skin.m_bmpBottomRight = CImage::Filled(1, 2, 0);
    const CSizingLimits l = SizingLimitsOf(skin);
    EXPECT_EQ(l.floor, (CSize{kMaxWindowSize, 41}));
}

// At a display's DPI the bands and the edge snap grow with the skin: S(10) and S(20).
TEST(HitTest, BandsAndEdgeSnapScaleWithTheDpi) {
    const CSkinObject skin96 = ZoneSkin({200, 150}, {0, 0});
    const CRect c{100, 100, 900, 700};
    struct Band {
        int dpi;
        int band; // S(10)
        int snap; // S(20), not always twice S(10): 12.5 and 25 round differently
    };
    for (const Band b : {Band{96, 10, 20}, Band{120, 13, 25}, Band{144, 15, 30}, Band{192, 20, 40}}) {
        SCOPED_TRACE(b.dpi);
        const CSkinObject skin = ScaleSkin(skin96, b.dpi);
        // Mid-edge points just inside and just outside each band.
        EXPECT_EQ(SkinHitTest(skin, c, {100 + b.band - 1, 400}, hitClient, b.dpi), hitLeft);
        EXPECT_EQ(SkinHitTest(skin, c, {100 + b.band, 400}, hitClient, b.dpi), hitCaption);
        EXPECT_EQ(SkinHitTest(skin, c, {500, 100 + b.band - 1}, hitClient, b.dpi), hitTop);
        EXPECT_EQ(SkinHitTest(skin, c, {500, 100 + b.band}, hitClient, b.dpi), hitCaption);
        EXPECT_EQ(SkinHitTest(skin, c, {900 - b.band + 1, 400}, hitClient, b.dpi), hitRight);
        EXPECT_EQ(SkinHitTest(skin, c, {900 - b.band, 400}, hitClient, b.dpi), hitCaption);
        EXPECT_EQ(SkinHitTest(skin, c, {500, 700 - b.band + 1}, hitClient, b.dpi), hitBottom);
        EXPECT_EQ(SkinHitTest(skin, c, {500, 700 - b.band}, hitClient, b.dpi), hitCaption);
        // The corner zone is the scaled corner's (its 10-pixel floor scaled with it).
        EXPECT_EQ(SkinHitTest(skin, c, {100 + b.band - 1, 100 + b.band - 1}, hitClient, b.dpi), hitTopLeft);

        const CSizingLimits l = SizingLimitsOf(skin, b.dpi);
        const int snap = b.snap;
        EXPECT_EQ(l.edgeSnap, snap);
        const CRect w{100, 100, 900, 700};
        EXPECT_EQ(ComputeSizingRect(hitLeft, w, {100 + snap, 400}, l), w) << "waits up to S(20)";
        EXPECT_EQ(ComputeSizingRect(hitLeft, w, {100 + snap + 1, 400}, l), (CRect{100 + snap + 1, 100, 900, 700}));
        EXPECT_EQ(ComputeSizingRect(hitBottom, w, {500, 700 - snap - 1}, l), (CRect{100, 100, 900, 700 - snap - 1}));
    }
}
