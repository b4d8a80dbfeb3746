#include "core/BitmapToRegion.h"

#include <cstring>

namespace tavoro {

CRegion BitmapToRegion(const CImage& image, std::uint32_t key) {
    if (image.IsNull()) {
        return {};
    }
    const Pixel k = key & 0x00FFFFFF;
    const int w = image.width;
    std::vector<CRect> rects;
    std::size_t bandStart = 0; // first rectangle of the band that ends at the current row
    std::size_t runStart = 0;
    const Pixel* above = nullptr;
    for (int y = 0; y < image.height; ++y) {
        const Pixel* row = &image.pixels[std::size_t(y) * std::size_t(w)];
        // Skins are mostly rows that repeat the one above: extend its band without a scan.
        if (above && std::memcmp(row, above, std::size_t(w) * sizeof(Pixel)) == 0) {
            if (!rects.empty() && rects.back().bottom == y) {
                for (std::size_t i = bandStart; i < rects.size(); ++i) {
                    rects[i].bottom = y + 1;
                }
            }
            continue;
        }
        above = row;
        runStart = rects.size();
        int x = 0;
        while (x < w) {
            while (x < w && (row[x] & 0x00FFFFFF) == k) {
                ++x;
            }
            const int x0 = x;
            while (x < w && (row[x] & 0x00FFFFFF) != k) {
                ++x;
            }
            if (x > x0) {
                rects.push_back({x0, y, x, y + 1});
            }
        }
        // A row with the same runs as the band above extends that band instead.
        const std::size_t runs = rects.size() - runStart;
        const std::size_t bandRuns = runStart - bandStart;
        bool same = runs > 0 && runs == bandRuns && runStart > 0 && rects[bandStart].bottom == y;
        for (std::size_t i = 0; same && i < runs; ++i) {
            same = rects[bandStart + i].left == rects[runStart + i].left &&
                   rects[bandStart + i].right == rects[runStart + i].right;
        }
        if (same) {
            rects.resize(runStart);
            for (std::size_t i = bandStart; i < runStart; ++i) {
                rects[i].bottom = y + 1;
            }
        } else if (runs > 0) {
            bandStart = runStart;
        }
    }
    return CRegion::FromCanonical(std::move(rects));
}

} // namespace tavoro
