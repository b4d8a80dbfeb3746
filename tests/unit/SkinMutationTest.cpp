// Damage to real skins: every load must end in a clean result or a clean error, and a skin that
// loads must give sane geometry at any size, so the sanitizers see the geometry run on it too.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "TestSkins.h"
#include "core/FrameGeometry.h"
#include "core/HitTest.h"
#include "core/SkinObject.h"

using namespace tavoro;
using namespace tavoro::test;

namespace {

// Damages the file in place with one to four random edits and keeps its length. The file must not
// be empty, because the position is taken modulo its size. The same generator state gives the same
// damage.
void Mutate(std::mt19937& rng, Bytes& file) {
    const int edits = 1 + int(rng() % 4);
    for (int e = 0; e < edits; ++e) {
        // Headers and counts live near field starts; bias towards the first kilobytes.
        const std::size_t span = rng() % 2 ? std::min<std::size_t>(file.size(), 4096) : file.size();
        const std::size_t at = rng() % span;
        switch (rng() % 4) {
        case 0: file[at] ^= std::uint8_t(1u << (rng() % 8)); break;
        case 1: file[at] = std::uint8_t(rng()); break;
        case 2: file[at] = (rng() % 2) ? 0xFF : 0x00; break;
        default: // a 32-bit field set to an extreme
            // Each byte is chosen on its own, so FF FF FF 7F (INT_MAX read low byte first) and FF
            // FF FF FF (-1) are both possible. The position is not aligned, so the run may
            // straddle two fields; the second condition stops it at the end of the file.
            for (std::size_t k = 0; k < 4 && at + k < file.size(); ++k) {
                file[at + k] = (rng() % 2) ? 0xFF : 0x7F;
            }
        }
    }
}

// The sides are widened to long long before the absolute value is taken, because -INT_MIN does not
// fit in an int.
bool InRange(const CRect& r, long long bound) {
    return std::llabs(r.left) <= bound && std::llabs(r.top) <= bound && std::llabs(r.right) <= bound &&
           std::llabs(r.bottom) <= bound;
}

// Client sizes a window can report, and ones it cannot.
constexpr std::pair<int, int> kSizes[] = {
    {1000, 680}, {0, 0}, {1, 1}, {-5, 3}, {5000, 4000}, {INT_MIN, -1}, {INT_MAX, INT_MAX}, {kMaxCoord + 1, 40}};

// Every geometry function on one skin, each result checked for sanity.
void CheckGeometry(const CSkinObject& skin) {
    // A size clamped to kMaxCoord plus an offset clamped to kMaxCoord comes to twice that at most;
    // a larger result means a raw value got into the arithmetic.
    constexpr long long kBound = 2LL * kMaxCoord;
    for (auto [cx, cy] : kSizes) {
        SCOPED_TRACE(std::to_string(cx) + " x " + std::to_string(cy));
        // Height comes first here and width second, the reverse of ComputeFrameLayout below. Both
        // are ints, so a swap would compile.
        const CRegion shape = skin.BuildWindowRegion(cy, cx);
        for (const CRect& r : shape.Rects()) {
            ASSERT_FALSE(r.IsEmpty());
        }
        const CFrameLayout f = ComputeFrameLayout(cx, cy, skin);
        for (const CRect& r : f.corner) {
            ASSERT_GE(r.Width(), 0);
            ASSERT_GE(r.Height(), 0);
            ASSERT_TRUE(InRange(r, kBound));
        }
        // Edges are checked for range but not for extent: where two corners leave no room between
        // them, an edge may be empty.
        for (const CRect* r : {&f.top, &f.right, &f.left, &f.bottom}) {
            ASSERT_TRUE(InRange(*r, kBound));
        }
        const CRect browser = BrowserRect(cx, cy, skin.m_rcBrowserMargins);
        ASSERT_GE(browser.Width(), 0);
        ASSERT_GE(browser.Height(), 0);
        ASSERT_TRUE(InRange(browser, kBound));
        // The sides of a button come from the file and are anchored one by one, so left may exceed
        // right and no width can be demanded.
        for (const CButtonInfo& b : skin.m_arrButtons) {
            ASSERT_TRUE(InRange(AnchorButtonRect(b, cx, cy), kBound));
        }

        // The client in screen coordinates, somewhere on a screen or nowhere near one.
        for (int origin : {0, -300, INT_MIN, INT_MAX}) {
            // The sum is widened and then clamped: origin INT_MAX with width 1000 gives left and
            // right both INT_MAX. A negative width at origin 0 gives an inverted client.
            const CRect client{origin, origin,
                               int(std::clamp<long long>(1LL * origin + cx, INT_MIN, INT_MAX)),
                               int(std::clamp<long long>(1LL * origin + cy, INT_MIN, INT_MAX))};
            // Columns at, near and far from both borders, and the middle. Right is exclusive, so
            // right - 1 is the last column inside. The LL literals keep INT_MAX + 12 from
            // overflowing before the clamp in the loop.
            const long long xs[] = {INT_MIN,
                                    client.left,
                                    client.left + 5LL,
                                    client.left + 12LL,
                                    (1LL * client.left + client.right) / 2,
                                    client.right - 5LL,
                                    client.right - 1LL,
                                    client.right,
                                    INT_MAX};
            const long long ys[] = {INT_MIN,
                                    client.top,
                                    client.top + 5LL,
                                    (1LL * client.top + client.bottom) / 2,
                                    client.bottom - 5LL,
                                    client.bottom - 1LL,
                                    INT_MAX};
            for (long long x : xs) {
                for (long long y : ys) {
                    const CPoint p{int(std::clamp<long long>(x, INT_MIN, INT_MAX)),
                                   int(std::clamp<long long>(y, INT_MIN, INT_MAX))};
                    // hitClient goes in as the last argument yet must not come out: a caption or
                    // sizing code is the sole accepted answer, wherever the point lies.
                    const int hit = SkinHitTest(skin, client, p, hitClient);
                    ASSERT_TRUE(hit == hitCaption || IsSizingHit(hit)) << hit;
                }
            }
        }

        const CSizingLimits limits = SizingLimitsOf(skin);
        const CRect window{100, 100, int(std::clamp<long long>(100LL + cx, INT_MIN, INT_MAX)),
                           int(std::clamp<long long>(100LL + cy, INT_MIN, INT_MAX))};
        for (int hit = hitLeft; hit <= hitBottomRight; ++hit) {
            for (int x : {INT_MIN, -1, 0, 150, INT_MAX}) {
                for (int y : {INT_MIN, 0, 120, INT_MAX}) {
                    const CRect r = ComputeSizingRect(hit, window, {x, y}, limits);
                    // These must hold even where the starting window is inverted (width -5 gives
                    // right = 95 against left = 100) or the skin's own size limits contradict each
                    // other.
                    ASSERT_GE(r.Width(), 1);
                    ASSERT_GE(r.Height(), 1);
                    ASSERT_LE(r.Width(), kMaxWindowSize);
                    ASSERT_LE(r.Height(), kMaxWindowSize);
                    ASSERT_TRUE(InRange(r, kBound));
                }
            }
        }
    }
    const CSize initial = ClampWindowSize(skin.m_sizeInitial);
    ASSERT_GE(initial.cx, 1);
    ASSERT_GE(initial.cy, 1);
}

// Loads many damaged copies of one good file. A load may fail if its error points into the file or
// at its end; one that succeeds goes on to CheckGeometry. The generator runs on between rounds, so
// a failing round is reproduced by starting again from round 0 with the same seed.
void Exercise(const Bytes& original, unsigned seed, int rounds) {
    std::mt19937 rng(seed);
    int loaded = 0;
    for (int i = 0; i < rounds; ++i) {
        Bytes file = original;
        Mutate(rng, file);
        CSkinObject skin;
        const auto err = skin.LoadFromMemory(file);
        if (err) {
            ASSERT_LE(err->GetOffset(), file.size()) << "round " << i;
            continue;
        }
        ++loaded;
        SCOPED_TRACE("round " + std::to_string(i));
        CheckGeometry(skin);
        // A fatal assertion leaves CheckGeometry but not its caller, so without this test the
        // remaining rounds would still run.
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
    EXPECT_GT(loaded, 0) << "no mutation left the skin loadable: the test would not reach the geometry";
}

// Where the size, margin, button rectangle and anchor fields of a loaded skin sit in its file.
struct CFieldMap {
    std::vector<std::pair<std::string, std::size_t>> int32s;  // name, offset
    std::vector<std::pair<std::string, std::size_t>> anchors; // the four 16-bit anchors
    std::vector<std::size_t> rects;                           // each button's rectangle
};

// Stores the value low byte first: INT_MIN becomes 00 00 00 80. The unsigned cast makes the shifts
// plain bit moves for negative values. The caller must leave four bytes at the offset.
void Put32(Bytes& file, std::size_t at, std::int32_t value) {
    for (std::size_t k = 0; k < 4; ++k) {
        file[at + k] = std::uint8_t(std::uint32_t(value) >> (8 * k));
    }
}

void Put16(Bytes& file, std::size_t at, std::int16_t value) {
    file[at] = std::uint8_t(std::uint16_t(value));
    file[at + 1] = std::uint8_t(std::uint16_t(value) >> 8);
}

void LoadAndCheck(const Bytes& file) {
    CSkinObject skin;
    const auto err = skin.LoadFromMemory(file);
    ASSERT_FALSE(err.has_value()) << err->what();
    CheckGeometry(skin);
}

// Finds field offsets by walking a good file: the header in order, then each button through the
// m_nFileOffset that the load recorded. The offsets hold for the edited copies too, because Put32
// and Put16 overwrite in place. The load check is EXPECT, as ASSERT cannot be used in a function
// that returns a value.
CFieldMap MapFields(const Bytes& file) {
    CSkinObject skin;
    EXPECT_FALSE(skin.LoadFromMemory(file).has_value());
    CFieldMap m;
    const char* sizeNames[] = {"initial", "max", "min"};
    for (std::size_t i = 0; i < 3; ++i) {
        // Each size is two 32-bit numbers, and max is stored before min: for i = 1, max.cx is at 8
        // and max.cy at 12.
        m.int32s.push_back({std::string(sizeNames[i]) + ".cx", 8 * i});
        m.int32s.push_back({std::string(sizeNames[i]) + ".cy", 8 * i + 4});
    }
    CArchiveReader ar(file);
    // Skips the three sizes, 3 x 8 bytes; after the title and the 32-bit key colour the reader
    // stands at the margins.
    ar.ReadBytes(24);
    ar.ReadString();
    ar.ReadU32();
    const char* sides[] = {"left", "top", "right", "bottom"};
    for (std::size_t k = 0; k < 4; ++k) {
        m.int32s.push_back({std::string("margin.") + sides[k], ar.Tell() + 4 * k});
    }
    for (std::size_t i = 0; i < skin.m_arrButtons.size(); ++i) {
        CArchiveReader b(file);
        b.ReadBytes(skin.m_arrButtons[i].m_nFileOffset);
        b.ReadString();
        b.ReadString();
        const std::string name = "button" + std::to_string(i);
        m.rects.push_back(b.Tell());
        for (std::size_t k = 0; k < 4; ++k) {
            m.int32s.push_back({name + ".rect." + sides[k], b.Tell() + 4 * k});
        }
        b.ReadBytes(16 + 4);
        b.ReadString();
        b.ReadString();
        m.anchors.push_back({name, b.Tell()});
    }
    return m;
}

// One 32-bit field of a good skin set to an extreme, with each button's anchors all off or all
// on; then every anchor at an extreme of its own over extreme rectangles. The skin must load
// (the format has no bounds on these) and its geometry stay sane.
void ExerciseFields(const Bytes& original) {
    const CFieldMap fields = MapFields(original);
    // Three sizes give 6 fields and the margins 4; each button adds the 4 sides of its rectangle.
    ASSERT_GE(fields.int32s.size(), 10u + 4 * fields.anchors.size());
    for (const auto& [name, at] : fields.int32s) {
        for (std::int32_t value : {INT_MIN, INT_MAX, -1, 0}) {
            for (bool anchored : {false, true}) {
                SCOPED_TRACE(name + " = " + std::to_string(value) + (anchored ? ", anchored" : ""));
                Bytes file = original;
                Put32(file, at, value);
                for (const auto& anchor : fields.anchors) {
                    // In file order: bottom, left, right, top.
                    const std::int16_t codes[4] = {kAnchorBottom, kAnchorRight, kAnchorRight, kAnchorBottom};
                    for (std::size_t k = 0; k < 4; ++k) {
                        Put16(file, anchor.second + 2 * k, anchored ? codes[k] : 0);
                    }
                }
                LoadAndCheck(file);
                if (::testing::Test::HasFatalFailure()) {
                    return;
                }
            }
        }
    }
    // None of these is an anchor code, and -1 has each bit set, so it would pass for both codes if
    // they were tested as bits.
    for (std::int16_t anchorValue : {std::int16_t(-1), std::int16_t(INT16_MIN), std::int16_t(INT16_MAX)}) {
        for (std::int32_t value : {INT_MIN, INT_MAX}) {
            SCOPED_TRACE("anchors " + std::to_string(anchorValue) + ", rectangles " + std::to_string(value));
            Bytes file = original;
            for (std::size_t rect : fields.rects) {
                for (std::size_t k = 0; k < 4; ++k) {
                    Put32(file, rect + 4 * k, value);
                }
            }
            for (const auto& anchor : fields.anchors) {
                for (std::size_t k = 0; k < 4; ++k) {
                    Put16(file, anchor.second + 2 * k, anchorValue);
                }
            }
            LoadAndCheck(file);
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
        }
    }
}

} // namespace

TEST(SkinMutation, DamagedRichSkinsNeverCrash) { Exercise(WriteSkin(RichSkinSource()), 42, 3000); }

TEST(SkinMutation, DamagedDefaultSkinsNeverCrash) {
    const std::string path = TAVORO_BINARY_DIR "/skins/main.skin";
    ASSERT_TRUE(std::filesystem::exists(path));
    Exercise(ReadFileBytes(path), 7, 1500);
}

// Each field takes four values, anchored and not: the rich skin's three buttons make 22 fields and
// 176 loads, plus 6 with extreme anchors.
TEST(SkinMutation, ExtremeSizesMarginsAndButtonRectanglesGiveSaneGeometry) {
    ExerciseFields(WriteSkin(RichSkinSource()));
    const std::string path = TAVORO_BINARY_DIR "/skins/main.skin";
    ASSERT_TRUE(std::filesystem::exists(path));
    ExerciseFields(ReadFileBytes(path));
}
