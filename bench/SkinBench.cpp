// Skin loading and region building, each against its baseline in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <random>

#include "core/BitmapToRegion.h"
#include "core/SkinObject.h"
#include "core/SkinWriter.h"

using namespace tavoro;

namespace {

constexpr Pixel kKey = MakePixel(0xFF, 0, 0xFF);

std::vector<std::uint8_t> DefaultSkin() {
    std::ifstream f(TAVORO_BINARY_DIR "/skins/main.skin", std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// A 1024 x 1024 corner: a large quarter circle cut, concentric rings of holes and a sprinkle
// of key pixels, so rows rarely repeat and runs are many.
CImage StressCorner(unsigned seed) {
    CImage img = CImage::Filled(1024, 1024, MakePixel(0x30, 0x60, 0x90));
    std::mt19937 rng(seed);
    for (int y = 0; y < 1024; ++y) {
        for (int x = 0; x < 1024; ++x) {
            const double r = std::hypot(1023.0 - x, 1023.0 - y);
            if (r > 1023 || (int(r) % 37 < 3 && (x / 8 + y / 8) % 3 == 0) || rng() % 97 == 0) {
                img.At(x, y) = kKey;
            }
        }
    }
    return img;
}

std::vector<std::uint8_t> StressSkin() {
    CSkinSource s;
    s.initial = {1920, 1080};
    s.frameKey = 0x00FF00FF;
    for (int i = 0; i < 4; ++i) {
        s.frame[i] = EncodeBmp(StressCorner(unsigned(i + 1)));
    }
    for (int i = 4; i < 8; ++i) {
        s.frame[i] = EncodeBmp(CImage::Filled(8, 8, 0x101010));
    }
    return WriteSkin(s);
}

// The classic method, transcribed: every run becomes a one-pixel-high rectangle, stored in a
// buffer that grows by 100; every 2000 rectangles make a region that is united into the result.
// A region made from a rectangle list is built as GDI builds it, one rectangle united at a time.
CRegion BaselineBitmapToRegion(const CImage& img, std::uint32_t key) {
    const Pixel k = key & 0xFFFFFF;
    CRegion result;
    std::vector<CRect> batch;
    std::size_t capacity = 100;
    batch.reserve(capacity);
    auto flush = [&] {
        CRegion part;
        for (const CRect& r : batch) {
            part.UnionWith(CRegion(r));
        }
        result.UnionWith(part);
        batch.clear();
    };
    for (int y = 0; y < img.height; ++y) {
        const Pixel* row = &img.pixels[std::size_t(y) * std::size_t(img.width)];
        for (int x = 0; x < img.width; ++x) {
            const int x0 = x;
            while (x < img.width && (row[x] & 0xFFFFFF) != k) {
                ++x;
            }
            if (x > x0) {
                if (batch.size() == capacity) {
                    capacity += 100;
                    batch.reserve(capacity);
                }
                batch.push_back({x0, y, x, y + 1});
                if (batch.size() == 2000) {
                    flush();
                }
            }
        }
    }
    flush();
    return result;
}

const CImage& Corner() {
    static const CImage img = StressCorner(1);
    return img;
}

void BM_LoadDefaultSkin(benchmark::State& state) {
    const auto file = DefaultSkin();
    for (auto _ : state) {
        CSkinObject skin;
        benchmark::DoNotOptimize(skin.LoadFromMemory(file));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * file.size()));
}
BENCHMARK(BM_LoadDefaultSkin)->Unit(benchmark::kMicrosecond);

void BM_LoadStressSkin(benchmark::State& state) {
    const auto file = StressSkin();
    for (auto _ : state) {
        CSkinObject skin;
        benchmark::DoNotOptimize(skin.LoadFromMemory(file));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * file.size()));
}
BENCHMARK(BM_LoadStressSkin)->Unit(benchmark::kMillisecond);

// The floor: looking at every pixel once.
void BM_ReadPixelsOnce(benchmark::State& state) {
    const CImage& img = Corner();
    for (auto _ : state) {
        std::size_t n = 0;
        for (Pixel p : img.pixels) {
            n += (p & 0xFFFFFF) != (kKey & 0xFFFFFF);
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_ReadPixelsOnce)->Unit(benchmark::kMicrosecond);

void BM_BitmapToRegion(benchmark::State& state) {
    const CImage& img = Corner();
    for (auto _ : state) {
        benchmark::DoNotOptimize(BitmapToRegion(img, kKey));
    }
}
BENCHMARK(BM_BitmapToRegion)->Unit(benchmark::kMicrosecond);

void BM_BitmapToRegionBaseline(benchmark::State& state) {
    const CImage& img = Corner();
    if (!(BaselineBitmapToRegion(img, kKey) == BitmapToRegion(img, kKey))) {
        state.SkipWithError("the baseline and the region builder disagree");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(BaselineBitmapToRegion(img, kKey));
    }
}
BENCHMARK(BM_BitmapToRegionBaseline)->Unit(benchmark::kMicrosecond);

void BM_BuildWindowRegion1920x1080(benchmark::State& state) {
    const auto file = DefaultSkin();
    CSkinObject skin;
    if (skin.LoadFromMemory(file)) {
        state.SkipWithError("the default skin does not load");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(skin.BuildWindowRegion(1080, 1920));
    }
}
BENCHMARK(BM_BuildWindowRegion1920x1080)->Unit(benchmark::kMicrosecond);

void BM_BuildWindowRegionStress1920x1080(benchmark::State& state) {
    const auto file = StressSkin();
    CSkinObject skin;
    if (skin.LoadFromMemory(file)) {
        state.SkipWithError("the stress skin does not load");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(skin.BuildWindowRegion(1080, 1920));
    }
}
BENCHMARK(BM_BuildWindowRegionStress1920x1080)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
