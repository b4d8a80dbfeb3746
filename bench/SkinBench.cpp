// Skin loading and region building, each against its baseline in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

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

// What real skins hold: corners cut round with anti-aliased rims (rim pixels are blends, never
// the key) over a vertical gradient, so rows differ in colour long after their runs repeat.
CImage RoundCorner(int width, int height, int radius) {
    CImage img = CImage::Filled(width, height, kKey);
    for (int y = 0; y < height; ++y) {
        const Pixel fill = MakePixel(std::uint8_t(0x20 + y % 64), std::uint8_t(0x40 + y % 96), 0x90);
        for (int x = 0; x < width; ++x) {
            int covered = 0; // of 4 x 4 samples inside the quarter circle about (radius, radius)
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    const double dx = std::max(0.0, radius - (x + (sx + 0.5) / 4));
                    const double dy = std::max(0.0, radius - (y + (sy + 0.5) / 4));
                    covered += dx * dx + dy * dy <= double(radius) * radius;
                }
            }
            if (covered == 16) {
                img.At(x, y) = fill;
            } else if (covered > 0) {
                img.At(x, y) = MakePixel(std::uint8_t(covered * 8), std::uint8_t(covered * 8),
                                         std::uint8_t(covered * 9));
            }
        }
    }
    return img;
}

// A window edge whose outline waves (tabs, a curved top): every row cuts the wave elsewhere.
CImage WavyEdge(int width, int height) {
    CImage img = CImage::Filled(width, height, kKey);
    for (int x = 0; x < width; ++x) {
        const double top = height / 4.0 + (height / 5.0) * std::sin(x * 2 * 3.14159265358979 / 240);
        for (int y = 0; y < height; ++y) {
            const double cover = y + 1 - top;
            if (cover >= 1) {
                img.At(x, y) = MakePixel(0x30, std::uint8_t(0x50 + y), 0x90);
            } else if (cover > 0) {
                img.At(x, y) = MakePixel(std::uint8_t(cover * 0x30), std::uint8_t(cover * 0x50),
                                         std::uint8_t(cover * 0x90));
            }
        }
    }
    return img;
}

const CImage& Realistic(int which) {
    static const CImage images[] = {RoundCorner(200, 36, 12), RoundCorner(64, 64, 24),
                                    RoundCorner(256, 256, 96), WavyEdge(1920, 40)};
    return images[which];
}

// One pass over the pixels against the region builder, on each realistic image.
void BM_RealisticReadPixelsOnce(benchmark::State& state) {
    const CImage& img = Realistic(int(state.range(0)));
    for (auto _ : state) {
        std::size_t n = 0;
        for (Pixel p : img.pixels) {
            n += (p & 0xFFFFFF) != (kKey & 0xFFFFFF);
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetLabel(std::to_string(img.width) + "x" + std::to_string(img.height));
}
BENCHMARK(BM_RealisticReadPixelsOnce)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_RealisticBitmapToRegion(benchmark::State& state) {
    const CImage& img = Realistic(int(state.range(0)));
    std::size_t rects = 0;
    for (auto _ : state) {
        const CRegion r = BitmapToRegion(img, kKey);
        rects = r.Rects().size();
        benchmark::DoNotOptimize(rects);
    }
    state.SetLabel(std::to_string(img.width) + "x" + std::to_string(img.height) + ", " +
                   std::to_string(rects) + " rectangles");
}
BENCHMARK(BM_RealisticBitmapToRegion)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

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

// Freed memory that the C library hands back to the kernel must be faulted in again by the
// next call, and on a virtual machine that can cost more than the work itself. These run the
// builder and the baseline with a heap that keeps what it frees, as a long-running program's
// heap does, to show the algorithm's own cost; they run last because they change the heap's
// settings for the rest of the process. The page touch shows what faulting in as much fresh
// memory as the stress corner's region holds costs on the machine at hand.
void KeepFreedMemory() {
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, 32 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
}

void BM_FreshMemoryOfTheStressRegion(benchmark::State& state) {
    const std::size_t bytes = BitmapToRegion(Corner(), kKey).Rects().size() * sizeof(CRect);
    for (auto _ : state) {
#if defined(__GLIBC__)
        mallopt(M_MMAP_THRESHOLD, 0); // a fresh mapping every time
#endif
        std::unique_ptr<char[]> p(new char[bytes]);
        for (std::size_t i = 0; i < bytes; i += 4096) {
            p[i] = 1;
        }
        benchmark::DoNotOptimize(p.get());
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::to_string(bytes / 1024) + " KB");
}
BENCHMARK(BM_FreshMemoryOfTheStressRegion)->Unit(benchmark::kMicrosecond);

void BM_BitmapToRegionWarmHeap(benchmark::State& state) {
    KeepFreedMemory();
    const CImage& img = Corner();
    for (auto _ : state) {
        benchmark::DoNotOptimize(BitmapToRegion(img, kKey));
    }
}
BENCHMARK(BM_BitmapToRegionWarmHeap)->Unit(benchmark::kMicrosecond);

void BM_BitmapToRegionBaselineWarmHeap(benchmark::State& state) {
    KeepFreedMemory();
    const CImage& img = Corner();
    for (auto _ : state) {
        benchmark::DoNotOptimize(BaselineBitmapToRegion(img, kKey));
    }
}
BENCHMARK(BM_BitmapToRegionBaselineWarmHeap)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
