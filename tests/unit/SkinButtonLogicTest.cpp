// The skinned button's decisions: kind by style, check state, pointer follow, look and shape.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/SkinButtonLogic.h"

using namespace tavoro;

namespace {

const char* KindName(SkinButtonKind k) {
    switch (k) {
    case SkinButtonKind::push:
        return "push";
    case SkinButtonKind::check:
        return "check";
    case SkinButtonKind::radio:
        return "radio";
    }
    return "?";
}

} // namespace

TEST(SkinButtonKind, EveryButtonTypeGivesItsKind) {
    // Type bits 0 and 1 both set: check; else bits 0 and 3 both set: radio; else push.
    const SkinButtonKind P = SkinButtonKind::push, C = SkinButtonKind::check, R = SkinButtonKind::radio;
    const SkinButtonKind want[16] = {P, P, P, C, P, P, P, C, P, R, P, C, P, R, P, C};
    for (std::uint32_t type = 0; type < 16; ++type) {
        SCOPED_TRACE("type " + std::to_string(type));
        EXPECT_STREQ(KindName(SkinButtonKindFromStyle(type)), KindName(want[type]));
        // The window style around the type bits changes nothing.
        EXPECT_STREQ(KindName(SkinButtonKindFromStyle(0x50004000u | type)), KindName(want[type]));
        EXPECT_STREQ(KindName(SkinButtonKindFromStyle(0xFFFFFFF0u | type)), KindName(want[type]));
    }
}

TEST(SkinButtonCheck, RequestsAndActivationsByKind) {
    struct Case {
        SkinButtonKind kind;
        bool checked;
        std::optional<bool> onActivate; // the click the button reports
    };
    const Case cases[] = {
        {SkinButtonKind::push, false, std::nullopt}, {SkinButtonKind::push, true, std::nullopt},
        {SkinButtonKind::check, false, true},        {SkinButtonKind::check, true, false},
        {SkinButtonKind::radio, false, true},        {SkinButtonKind::radio, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(KindName(c.kind)) + (c.checked ? " checked" : " unchecked"));
        EXPECT_EQ(CheckRequestOnActivate(c.kind, c.checked), c.onActivate);
    }
    EXPECT_FALSE(CheckStateAfterRequest(SkinButtonKind::push, true)) << "a push button is never checked";
    EXPECT_FALSE(CheckStateAfterRequest(SkinButtonKind::push, false));
    for (SkinButtonKind k : {SkinButtonKind::check, SkinButtonKind::radio}) {
        SCOPED_TRACE(KindName(k));
        EXPECT_TRUE(CheckStateAfterRequest(k, true));
        EXPECT_FALSE(CheckStateAfterRequest(k, false));
    }
}

TEST(SkinButtonRelease, ClicksExactlyWhenThePressStartedHereAndTheButtonIsStillPushed) {
    struct Case {
        CButtonRelease r;
        bool clicks;
    };
    const Case cases[] = {
        {{true, true, false, true}, true},    // mouse released over the pushed button
        {{true, true, false, false}, false},  // released outside the rectangle
        {{true, false, false, true}, false},  // dragged into a hole of the shape: not pushed
        {{false, true, false, true}, false},  // the second press of a double-click pushes nothing
        {{true, true, true, false}, true},    // the space bar's key-up: no point to test
        {{true, false, true, false}, false},  // the press ended (focus lost) before the key-up
        {{false, true, true, false}, false},  // a key-up without its key-down here
        {{false, false, false, false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "started " << c.r.bPressStarted << " pushed " << c.r.bPushed
                                          << " key " << c.r.bByKey << " in rect " << c.r.bInRect);
        EXPECT_EQ(ReleaseClicks(c.r), c.clicks);
    }
}

TEST(SkinButtonRelease, OnlyTheFirstKeyDownOfAHeldKeyIsNew) {
    EXPECT_FALSE(IsRepeatedKeyDown(0x00390001u)); // the space bar's scan code, first key-down
    EXPECT_TRUE(IsRepeatedKeyDown(0x40390001u));  // the same key, auto-repeated
    EXPECT_TRUE(IsRepeatedKeyDown(0x40000000u));
    EXPECT_FALSE(IsRepeatedKeyDown(0xBFFFFFFFu)); // every bit but the previous-state one
}

TEST(SkinButtonAccessibleState, ByRoleCheckPressFocusVisibilityAndEnabling) {
    constexpr std::uint32_t Fa = kStateFocusable, Fd = kStateFocused, Sa = kStateSelectable, Sd = kStateSelected,
                            P = kStatePressed, U = kStateUnavailable, I = kStateInvisible;
    struct Case {
        CButtonAccessFacts f; // tab, checked, pushed, focused, visible, enabled
        std::uint32_t want;
    };
    const Case cases[] = {
        {{true, false, false, false, true, true}, Fa | Sa},
        {{true, true, false, false, true, true}, Fa | Sa | Sd},
        {{true, true, true, true, true, true}, Fa | Fd | Sa | Sd}, // a tab is never "pressed"
        {{true, false, false, false, false, true}, Fa | Sa | I},
        {{true, true, false, false, true, false}, U | Sa | Sd},
        {{false, false, false, false, true, true}, Fa},
        {{false, true, false, false, true, true}, Fa}, // a push button is not selectable
        {{false, false, true, true, true, true}, Fa | Fd | P},
        {{false, false, false, false, false, false}, U | I},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "tab " << c.f.bPageTab << " checked " << c.f.bChecked << " pushed "
                                          << c.f.bPushed << " focused " << c.f.bFocused << " visible "
                                          << c.f.bVisible << " enabled " << c.f.bEnabled);
        EXPECT_EQ(SkinButtonAccessibleState(c.f), c.want);
    }
}

TEST(SkinButtonPointerFollow, OnlyWhileHeldWithTheCaptureAndOnlyWhenItDisagrees) {
    struct Case {
        bool down, capture, over, pushed;
        std::optional<bool> want;
    };
    const Case cases[] = {
        {true, true, true, false, true},  // back over the button: pressed again
        {true, true, false, true, false}, // dragged off: the pressed look goes
        {true, true, true, true, std::nullopt},
        {true, true, false, false, std::nullopt},
        {true, false, true, false, std::nullopt}, // the capture went elsewhere
        {true, false, false, true, std::nullopt},
        {false, true, true, false, std::nullopt}, // the space bar holds the capture, not the mouse
        {false, true, false, true, std::nullopt},
        {false, false, true, false, std::nullopt},
        {false, false, false, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "down " << c.down << " capture " << c.capture << " over "
                                          << c.over << " pushed " << c.pushed);
        EXPECT_EQ(PushedStateToFollow(c.down, c.capture, c.over, c.pushed), c.want);
    }
}

namespace {

std::string Describe(const CSkinButtonState& s) {
    std::string out;
    auto flag = [&](bool b, const char* name) {
        if (b) {
            out += out.empty() ? "" : " ";
            out += name;
        }
    };
    flag(s.bDisabled, "disabled");
    flag(s.bSelected, "pressed");
    flag(s.bChecked, "checked");
    flag(s.bMouseOver, "hover");
    flag(s.bHasNormal, "+normal");
    flag(s.bHasDown, "+down");
    flag(s.bHasOver, "+over");
    return out.empty() ? "nothing" : out;
}

const char* FillName(SkinButtonFill f) {
    switch (f) {
    case SkinButtonFill::faceColour:
        return "face colour";
    case SkinButtonFill::normalBitmap:
        return "normal bitmap";
    case SkinButtonFill::downBitmap:
        return "down bitmap";
    case SkinButtonFill::overBitmap:
        return "over bitmap";
    }
    return "?";
}

} // namespace

TEST(SkinButtonLook, HandPickedStates) {
    using F = SkinButtonFill;
    struct Case {
        CSkinButtonState s;
        F fill;
        int dx; // offset of the (single) text pass
    };
    const Case cases[] = {
        {{false, false, false, false, true, true, true}, F::normalBitmap, 0},
        {{false, false, false, true, true, true, true}, F::overBitmap, 0},
        {{false, false, false, true, true, true, false}, F::normalBitmap, 0}, // no over bitmap
        {{false, false, false, true, false, true, true}, F::faceColour, 0},   // no normal: face, not over
        {{false, true, false, false, true, true, true}, F::downBitmap, 1},
        {{false, false, true, false, true, true, true}, F::downBitmap, 1},
        {{false, false, true, true, true, true, true}, F::downBitmap, 1},  // checked beats hover
        {{false, true, false, true, true, false, true}, F::faceColour, 1}, // no down bitmap
        {{false, false, false, false, false, false, false}, F::faceColour, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c.s));
        const CSkinButtonLook look = DecideSkinButtonLook(c.s);
        EXPECT_STREQ(FillName(look.fill), FillName(c.fill));
        ASSERT_EQ(look.nPasses, 1);
        EXPECT_EQ(look.passes[0], (CSkinButtonTextPass{SkinButtonInk::text, c.dx, c.dx}));
    }
}

// Every combination of the seven inputs against the look order, stated rule by rule.
TEST(SkinButtonLook, EveryCombinationFollowsTheLookOrder) {
    int disabled = 0, pressed = 0, hover = 0, normal = 0;
    for (int bits = 0; bits < 128; ++bits) {
        CSkinButtonState s;
        s.bDisabled = bits & 1;
        s.bSelected = bits & 2;
        s.bChecked = bits & 4;
        s.bMouseOver = bits & 8;
        s.bHasNormal = bits & 16;
        s.bHasDown = bits & 32;
        s.bHasOver = bits & 64;
        SCOPED_TRACE(Describe(s));
        const CSkinButtonLook look = DecideSkinButtonLook(s);

        // A bitmap is drawn only when the skin gave it.
        EXPECT_TRUE(look.fill != SkinButtonFill::normalBitmap || s.bHasNormal);
        EXPECT_TRUE(look.fill != SkinButtonFill::downBitmap || s.bHasDown);
        EXPECT_TRUE(look.fill != SkinButtonFill::overBitmap || s.bHasOver);

        if (s.bDisabled) {
            ++disabled;
            EXPECT_STREQ(FillName(look.fill), "face colour");
            ASSERT_EQ(look.nPasses, 2);
            const int d = s.bChecked ? 1 : 0;
            EXPECT_EQ(look.passes[0], (CSkinButtonTextPass{SkinButtonInk::highlight, d, d}));
            EXPECT_EQ(look.passes[1], (CSkinButtonTextPass{SkinButtonInk::grayText, d - 1, d - 1}));
            continue;
        }
        ASSERT_EQ(look.nPasses, 1);
        EXPECT_EQ(look.passes[0].ink, SkinButtonInk::text);
        if (s.bSelected || s.bChecked) {
            ++pressed;
            EXPECT_STREQ(FillName(look.fill), s.bHasDown ? "down bitmap" : "face colour");
            EXPECT_EQ(look.passes[0].dx, 1);
            EXPECT_EQ(look.passes[0].dy, 1);
            continue;
        }
        EXPECT_EQ(look.passes[0].dx, 0);
        EXPECT_EQ(look.passes[0].dy, 0);
        if (!s.bHasNormal) {
            EXPECT_STREQ(FillName(look.fill), "face colour");
        } else if (s.bMouseOver && s.bHasOver) {
            ++hover;
            EXPECT_STREQ(FillName(look.fill), "over bitmap");
        } else {
            ++normal;
            EXPECT_STREQ(FillName(look.fill), "normal bitmap");
        }
    }
    EXPECT_EQ(disabled, 64);
    EXPECT_EQ(pressed, 48);
    EXPECT_EQ(hover, 2);
    EXPECT_EQ(normal, 6);
}

namespace {

const Pixel K = MakePixel(255, 0, 255); // the key colour as a pixel
const Pixel N = MakePixel(10, 20, 30);
constexpr std::uint32_t kKeyRef = 0x00FF00FF; // the same colour as a COLORREF

CImage FromRows(const std::vector<std::vector<Pixel>>& rows) {
    CImage img = CImage::Filled(int(rows[0].size()), int(rows.size()), 0);
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            img.At(x, y) = rows[std::size_t(y)][std::size_t(x)];
        }
    }
    return img;
}

std::set<std::pair<int, int>> PixelsOf(const CRegion& r) {
    std::set<std::pair<int, int>> s;
    for (const CRect& rc : r.Rects()) {
        for (int y = rc.top; y < rc.bottom; ++y) {
            for (int x = rc.left; x < rc.right; ++x) {
                s.insert({x, y});
            }
        }
    }
    return s;
}

} // namespace

TEST(SkinButtonShape, RunsByRowWithTheLastColumn) {
    struct Case {
        const char* name;
        std::vector<std::vector<Pixel>> rows;
        std::vector<CRect> want; // the region as rectangles, in canonical order
    };
    const Case cases[] = {
        {"a lone non-key pixel in the last column after a key pixel", {{K, K, N}}, {{2, 0, 3, 1}}},
        {"a key pixel in the last column after a run", {{N, N, K}}, {{0, 0, 2, 1}}},
        {"a run that reaches the last column", {{K, N, N}}, {{1, 0, 3, 1}}},
        {"two runs on one row", {{N, K, N, K, N}}, {{0, 0, 1, 1}, {2, 0, 3, 1}, {4, 0, 5, 1}}},
        {"rows of different runs", {{K, N}, {N, K}}, {{1, 0, 2, 1}, {0, 1, 1, 2}}},
        {"rows of equal runs make one band", {{K, N, N}, {K, N, N}, {K, N, N}}, {{1, 0, 3, 3}}},
        {"a rounded corner",
         {{K, K, N, N}, {K, N, N, N}, {N, N, N, N}},
         {{2, 0, 4, 1}, {1, 1, 4, 2}, {0, 2, 4, 3}}},
        {"every pixel the key: empty, not missing", {{K, K}, {K, K}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<CRegion> shape = SkinButtonShape(FromRows(c.rows), kKeyRef);
        ASSERT_TRUE(shape.has_value());
        EXPECT_EQ(shape->Rects(), c.want);
    }
}

TEST(SkinButtonShape, TheKeyIsAColorRefAndAFourthByteMatchesNothing) {
    const Pixel red = MakePixel(255, 0, 0), blue = MakePixel(0, 0, 255);
    const CImage img = FromRows({{red, blue, red}, {blue, blue, red}});
    // COLORREF 0x000000FF is red: the red pixels are cut, the blue ones stay.
    EXPECT_EQ(SkinButtonShape(img, 0x000000FF)->Rects(), (std::vector<CRect>{{1, 0, 2, 1}, {0, 1, 2, 2}}));
    EXPECT_EQ(SkinButtonShape(img, 0x00FF0000)->Rects(),
              (std::vector<CRect>{{0, 0, 1, 1}, {2, 0, 3, 1}, {2, 1, 3, 2}}));
    // With a fourth byte the key matches no pixel, even one with its low three bytes.
    for (std::uint32_t key : {0x010000FFu, 0xFF0000FFu, 0x02FF00FFu}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(SkinButtonShape(img, key)->Rects(), (std::vector<CRect>{{0, 0, 3, 2}}));
    }
    const CImage allKey = CImage::Filled(4, 3, K);
    EXPECT_EQ(SkinButtonShape(allKey, 0xFF000000u | kKeyRef)->Rects(), (std::vector<CRect>{{0, 0, 4, 3}}));
}

TEST(SkinButtonShape, NoBitmapGivesNoShape) {
    EXPECT_FALSE(SkinButtonShape(CImage(), kKeyRef).has_value());
    CImage sizedButEmpty;
    sizedButEmpty.width = 5;
    sizedButEmpty.height = 5; // a look the loader did not decode
    EXPECT_FALSE(SkinButtonShape(sizedButEmpty, kKeyRef).has_value());
}

TEST(SkinButtonShape, RandomBitmapsAgreeWithAPixelByPixelScan) {
    std::mt19937 rng(99);
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        const int w = 1 + int(rng() % 17), h = 1 + int(rng() % 13);
        CImage img = CImage::Filled(w, h, 0);
        const int keyShare = int(rng() % 101);
        std::set<std::pair<int, int>> want;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const bool key = int(rng() % 100) < keyShare;
                // Near misses of the key colour stay inside the shape.
                const Pixel nearMiss[] = {N, MakePixel(255, 0, 254), MakePixel(254, 0, 255),
                                          MakePixel(255, 1, 255)};
                img.At(x, y) = key ? K : nearMiss[rng() % 4];
                if (!key) {
                    want.insert({x, y});
                }
            }
        }
        const std::optional<CRegion> shape = SkinButtonShape(img, kKeyRef);
        ASSERT_TRUE(shape.has_value());
        EXPECT_EQ(PixelsOf(*shape), want);
    }
}

TEST(SkinButtonLook, AFocusRectangleOnlyWithTheFocusWhenCuesAreShown) {
    for (int bits = 0; bits < 4; ++bits) {
        CSkinButtonState s;
        s.bHasNormal = s.bHasDown = s.bHasOver = true;
        s.bFocus = (bits & 1) != 0;
        s.bNoFocusRect = (bits & 2) != 0;
        SCOPED_TRACE(::testing::Message() << "focus " << s.bFocus << " cues hidden " << s.bNoFocusRect);
        const CSkinButtonLook look = DecideSkinButtonLook(s);
        EXPECT_EQ(look.bFocusRect, bits == 1);
        EXPECT_STREQ(FillName(look.fill), FillName(SkinButtonFill::normalBitmap)) << "focus keeps the look";
    }
}
