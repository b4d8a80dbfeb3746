// Random damage to real skins: every load must end in a clean result or a clean error.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "TestSkins.h"
#include "core/FrameGeometry.h"
#include "core/SkinObject.h"

using namespace tavoro;
using namespace tavoro::test;

namespace {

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
            for (std::size_t k = 0; k < 4 && at + k < file.size(); ++k) {
                file[at + k] = (rng() % 2) ? 0xFF : 0x7F;
            }
        }
    }
}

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
        // A skin that loads must be usable at any size, including absurd ones.
        for (auto [cx, cy] : {std::pair{1000, 680}, std::pair{0, 0}, std::pair{-5, 3}, std::pair{5000, 4000}}) {
            (void)skin.BuildWindowRegion(cy, cx);
            (void)ComputeFrameLayout(cx, cy, skin);
        }
    }
    EXPECT_GT(loaded, 0) << "no mutation left the skin loadable: the test would not reach the geometry";
}

} // namespace

TEST(SkinMutation, DamagedRichSkinsNeverCrash) { Exercise(WriteSkin(RichSkinSource()), 42, 3000); }

TEST(SkinMutation, DamagedDefaultSkinsNeverCrash) {
    const std::string path = TAVORO_BINARY_DIR "/skins/main.skin";
    ASSERT_TRUE(std::filesystem::exists(path));
    Exercise(ReadFileBytes(path), 7, 1500);
}
