// Replays the fuzzers' seed corpus and every input a fuzzer crashed on through the very code
// the fuzz targets run, here under the host build's sanitizers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "../../fuzz/BmpFuzzBody.h"
#include "../../fuzz/IniFuzzBody.h"
#include "../../fuzz/SkinFuzzBody.h"
#include "TestSkins.h"

using namespace tavoro;
using namespace tavoro::fuzz;

namespace {

namespace fs = std::filesystem;

struct FuzzTarget {
    const char* name; // the folder under fuzz/corpus and fuzz/regressions
    bool (*run)(std::span<const std::uint8_t>);
};

void PrintTo(const FuzzTarget& target, std::ostream* os) {
    *os << target.name;
}

std::vector<fs::path> InputsIn(const fs::path& dir) {
    std::vector<fs::path> files;
    if (fs::is_directory(dir)) {
        for (const auto& entry : fs::directory_iterator(dir)) {
            // Dot files keep empty folders in the repository; they are not inputs.
            if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') {
                files.push_back(entry.path());
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

class FuzzReplay : public testing::TestWithParam<FuzzTarget> {};

TEST_P(FuzzReplay, SeedsAndKeptCrashInputsPassTheTargetsChecks) {
    const fs::path root = fs::path(TAVORO_SOURCE_DIR) / "fuzz";
    const auto seeds = InputsIn(root / "corpus" / GetParam().name);
    const auto kept = InputsIn(root / "regressions" / GetParam().name);
    ASSERT_FALSE(seeds.empty()) << "no seed corpus in " << (root / "corpus" / GetParam().name);
    EXPECT_TRUE(fs::is_directory(root / "regressions" / GetParam().name));

    int deep = 0;
    std::vector<fs::path> inputs = seeds;
    inputs.insert(inputs.end(), kept.begin(), kept.end());
    for (const fs::path& file : inputs) {
        try {
            deep += GetParam().run(test::ReadFileBytes(file.string())) ? 1 : 0;
        } catch (const std::exception& e) {
            ADD_FAILURE() << file.string() << ": " << e.what();
        }
    }
    // A seed corpus that the format checks refuse entirely would leave the deeper checks unused.
    EXPECT_GT(deep, 0) << "no input got past the format checks";
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay,
                         testing::Values(FuzzTarget{"skin", &RunSkinInput}, FuzzTarget{"bmp", &RunBmpInput},
                                         FuzzTarget{"ini", &RunIniInput}),
                         [](const testing::TestParamInfo<FuzzTarget>& param) {
                             return std::string(param.param.name);
                         });

// The region check the skin target relies on must tell canonical rectangle lists from the
// ways a list can go wrong.
TEST(FuzzChecks, CanonicalRegionCheckRefusesEveryBrokenForm) {
    struct Case {
        const char* name;
        std::vector<CRect> rects;
        bool canonical;
    };
    const std::vector<Case> cases = {
        {"no rectangles", {}, true},
        {"two bands with a gap", {{0, 0, 4, 2}, {6, 0, 8, 2}, {0, 3, 8, 5}}, true},
        {"touching bands with different spans", {{0, 0, 4, 2}, {0, 2, 5, 3}}, true},
        {"empty rectangle", {{3, 0, 3, 2}}, false},
        {"bands out of order", {{0, 4, 2, 6}, {0, 0, 2, 2}}, false},
        {"overlapping bands", {{0, 0, 2, 4}, {0, 3, 2, 6}}, false},
        {"one band, two heights", {{0, 0, 2, 2}, {4, 0, 6, 3}}, false},
        {"one band, overlapping rectangles", {{0, 0, 4, 2}, {3, 0, 6, 2}}, false},
        {"one band, touching rectangles", {{0, 0, 4, 2}, {4, 0, 6, 2}}, false},
        {"one band, unsorted rectangles", {{4, 0, 6, 2}, {0, 0, 2, 2}}, false},
        {"touching bands with the same spans", {{0, 0, 4, 2}, {0, 2, 4, 3}}, false},
    };
    for (const Case& c : cases) {
        const CRegion rgn = CRegion::FromCanonical(c.rects);
        if (c.canonical) {
            EXPECT_NO_THROW(CheckCanonicalRegion(rgn, c.name)) << c.name;
        } else {
            EXPECT_THROW(CheckCanonicalRegion(rgn, c.name), CFuzzCheckFailed) << c.name;
        }
    }
}

// Parameters come from the back of the input, stay in range, and are the low end once the
// bytes run out.
TEST(FuzzChecks, ParamsComeFromTheBackWithinRange) {
    const std::vector<std::uint8_t> data = {0x11, 0x22, 0x01, 0x02, 0xFF};
    CFuzzParams p(data);
    EXPECT_EQ(p.TakeByte(), 0xFF);
    EXPECT_EQ(p.TakeInt(-100, 100), -100 + (0x02 % 201));
    EXPECT_EQ(p.TakeInt(0, 65535), (0x01 << 8) | 0x22);
    const auto rest = p.Rest();
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0], 0x11);
    EXPECT_EQ(p.TakeBytes(5).size(), 1u);
    EXPECT_EQ(p.TakeInt(-7, 9), -7);
    EXPECT_TRUE(p.TakeBytes(3).empty());
}

} // namespace
