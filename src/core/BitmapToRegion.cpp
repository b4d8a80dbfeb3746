#include "core/BitmapToRegion.h"

#include <bit>
#include <cstring>
#include <memory>

namespace tavoro {

namespace {

using Word = std::uint64_t;
constexpr int kWordBits = 64;

// Bit j of the result is set when pixel j of the 64 is not the key. Written as a plain
// compare into bytes, which compilers turn into vector compares, then eight bytes at a time
// gathered into eight bits with one multiply: byte i (0 or 1) lands in bit 56 + i, and no two
// partial products meet, so nothing carries.
Word InsideBits64(const Pixel* p, Pixel key) {
    std::uint8_t inside[kWordBits];
    for (int j = 0; j < kWordBits; ++j) {
        inside[j] = (p[j] & 0x00FFFFFF) != key;
    }
    Word bits = 0;
    for (int j = 0; j < kWordBits; j += 8) {
        Word eight;
        std::memcpy(&eight, inside + j, sizeof(eight));
        if constexpr (std::endian::native == std::endian::big) {
            eight = __builtin_bswap64(eight);
        }
        bits |= ((eight * 0x0102040810204080ULL) >> 56) << j;
    }
    return bits;
}

// The row as one bit per pixel, 1 where it is not the key; bits past the width stay 0, so a
// run never reaches past the row's end and equal rows of runs give equal words.
void RowBits(const Pixel* row, int width, Pixel key, Word* out) {
    const int full = width / kWordBits;
    for (int i = 0; i < full; ++i) {
        out[i] = InsideBits64(row + std::size_t(i) * kWordBits, key);
    }
    const int rest = width % kWordBits;
    if (rest != 0) {
        const Pixel* p = row + std::size_t(full) * kWordBits;
        Word bits = 0;
        for (int j = 0; j < rest; ++j) {
            bits |= Word((p[j] & 0x00FFFFFF) != key) << j;
        }
        out[full] = bits;
    }
}

// How many runs of set bits the row holds: the bits that start one.
std::size_t CountRuns(const Word* bits, int words) {
    std::size_t runs = 0;
    Word carry = 0; // the last bit of the previous word
    for (int i = 0; i < words; ++i) {
        runs += std::size_t(std::popcount(bits[i] & ~((bits[i] << 1) | carry)));
        carry = bits[i] >> (kWordBits - 1);
    }
    return runs;
}

// Appends one rectangle per run of set bits, spanning rows [top, bottom).
void AppendRuns(const Word* bits, int words, int top, int bottom, std::vector<CRect>& rects) {
    int runStart = -1; // a run still open at the end of the previous word
    for (int i = 0; i < words; ++i) {
        Word w = bits[i];
        const int base = i * kWordBits;
        if (runStart >= 0) {
            const Word zeros = ~w;
            if (zeros == 0) {
                continue; // the run goes on through the whole word
            }
            const int end = std::countr_zero(zeros);
            rects.push_back({runStart, top, base + end, bottom});
            runStart = -1;
            w &= ~Word(0) << end;
        }
        while (w != 0) {
            const int start = std::countr_zero(w);
            const Word zerosAbove = ~w & (~Word(0) << start);
            if (zerosAbove == 0) {
                runStart = base + start; // goes on into the next word
                break;
            }
            const int end = std::countr_zero(zerosAbove);
            rects.push_back({base + start, top, base + end, bottom});
            w &= ~Word(0) << end;
        }
    }
    if (runStart >= 0) {
        rects.push_back({runStart, top, words * kWordBits, bottom});
    }
}

} // namespace

// One pass over the pixels turns each row into a bit mask. A row whose mask equals the one
// above has the same runs and only extends that band, so only the rows that start a band are
// kept (their top, then their mask), with the number of runs they hold. The rectangles are
// then cut from those masks into a list allocated once at its final size: growing it as runs
// are found costs more than the pixel pass itself once the region is large. Small images keep
// their masks on the stack, so they cost one allocation, the region's own.
CRegion BitmapToRegion(const CImage& image, std::uint32_t key) {
    if (image.IsNull()) {
        return {};
    }
    const Pixel k = key & 0x00FFFFFF;
    const int w = image.width;
    const int words = (w + kWordBits - 1) / kWordBits;
    const std::size_t stride = std::size_t(words) + 1; // the band's top row, then its mask
    const std::size_t room = stride * std::size_t(image.height);
    constexpr std::size_t kStackWords = 512;
    Word stackRows[kStackWords];
    // Room for every row; only rows that start a band fill theirs, and untouched heap room
    // costs no memory.
    std::unique_ptr<Word[]> heapRows(room > kStackWords ? new Word[room] : nullptr);
    Word* const rows = heapRows ? heapRows.get() : stackRows;
    std::size_t bands = 0;
    std::size_t total = 0;
    for (int y = 0; y < image.height; ++y) {
        Word* band = rows + bands * stride;
        RowBits(&image.pixels[std::size_t(y) * std::size_t(w)], w, k, band + 1);
        if (bands > 0 && std::memcmp(band + 1, band + 1 - stride, std::size_t(words) * sizeof(Word)) == 0) {
            continue;
        }
        band[0] = Word(y);
        total += CountRuns(band + 1, words);
        ++bands;
    }
    std::vector<CRect> rects;
    rects.reserve(total);
    for (std::size_t i = 0; i < bands; ++i) {
        const Word* band = rows + i * stride;
        const int bottom = i + 1 < bands ? int(band[stride]) : image.height;
        AppendRuns(band + 1, words, int(band[0]), bottom, rects);
    }
    return CRegion::FromCanonical(std::move(rects));
}

} // namespace tavoro
