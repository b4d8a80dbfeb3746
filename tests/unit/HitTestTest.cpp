#include <gtest/gtest.h>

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
