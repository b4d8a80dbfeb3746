#include "core/Dib.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tavoro {

namespace {

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::size_t kInfoHeaderSize = 40;

std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}
std::uint16_t Le16(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint16_t(b[at] | (b[at + 1] << 8));
}

int ColorEntriesFor(int bitCount, std::uint32_t clrUsed) {
    if (clrUsed != 0) {
        return clrUsed > 0x7FFFFFFF ? 0x7FFFFFFF : int(clrUsed);
    }
    switch (bitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

// One colour field of a packed pixel widened to 8 bits by repeating its top bits, the
// way GDI expands 5- and 6-bit channels.
struct Channel {
    int shift = 0;
    int bits = 0;
    explicit Channel(std::uint32_t mask) {
        if (mask == 0) {
            return;
        }
        while (!(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        while (mask & 1) {
            mask >>= 1;
            ++bits;
        }
    }
    std::uint8_t Expand(std::uint32_t v) const {
        if (bits == 0) {
            return 0;
        }
        std::uint32_t f = (v >> shift) & ((bits >= 32 ? 0u : (1u << bits)) - 1u);
        if (bits >= 8) {
            return std::uint8_t(f >> (bits - 8));
        }
        std::uint32_t out = 0;
        int filled = 0;
        while (filled < 8) {
            out = (out << bits) | f;
            filled += bits;
        }
        return std::uint8_t(out >> (filled - 8));
    }
};

// Run-length data onto a zero-filled image, rows bottom-up, as the display conversion does:
// a row takes at most its width (pixels and deltas past its end are dropped, so a row that is
// full stays full until the next end of line), and a delta or end of line past the top row
// ends the data. The position never leaves [0, w] x [0, h], so no count in the data, however
// long the runs or however many, can make it overflow, and each code costs at most the pixels
// it really writes.
template <class Color>
void DecodeRunLength(CImage& img, std::span<const std::uint8_t> bits, bool four, Color color) {
    const int w = img.width;
    const int h = img.height;
    std::size_t i = 0;
    int x = 0;
    int y = 0; // counted from the bottom
    auto nibble = [](std::uint8_t b, std::size_t k) -> std::size_t { return (k & 1) ? b & 0x0F : b >> 4; };
    while (i + 1 < bits.size()) {
        const std::uint8_t count = bits[i];
        const std::uint8_t value = bits[i + 1];
        i += 2;
        if (count > 0) {
            const int n = std::min<int>(count, w - x);
            Pixel* out = &img.At(0, h - 1 - y);
            for (int k = 0; k < n; ++k) {
                out[x + k] = color(four ? nibble(value, std::size_t(k)) : value);
            }
            x += n;
        } else if (value == 0) {
            x = 0;
            if (++y >= h) {
                break;
            }
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (i + 1 >= bits.size()) {
                break;
            }
            x = std::min(x + bits[i], w);
            y += bits[i + 1];
            i += 2;
            if (y >= h) {
                break;
            }
        } else {
            const std::size_t n = value;
            const std::size_t bytes = four ? (n + 1) / 2 : n;
            if (i + bytes > bits.size()) {
                break;
            }
            const int shown = std::min<int>(value, w - x);
            Pixel* out = &img.At(0, h - 1 - y);
            for (int k = 0; k < shown; ++k) {
                const std::size_t at = std::size_t(k);
                out[x + k] = color(four ? nibble(bits[i + at / 2], at) : bits[i + at]);
            }
            x += shown;
            i += (bytes + 1) & ~std::size_t(1); // absolute runs end on a word boundary
        }
    }
}

} // namespace

void CDib::Read(CArchiveReader& ar) {
    const std::size_t start = ar.Tell();
    auto fail = [&](const char* text) { ar.Fail(CSkinError::badBitmap, text, start); };

    if (ar.Remaining() < 14) {
        fail(kDibErrorSize);
    }
    auto fileHeader = ar.ReadBytes(14);
    if (Le16(fileHeader, 0) != 0x4D42) {
        fail(kDibErrorType);
    }
    const std::uint32_t offBits = Le32(fileHeader, 10);
    if (offBits < 14 + 4) {
        fail("bitmap header block shorter than its information header");
    }
    const std::size_t blockSize = offBits - 14;
    if (blockSize > ar.Remaining()) {
        fail("bitmap header cut short by the end of the file");
    }
    m_header = ar.ReadBytes(blockSize);
    if (Le32(m_header, 0) != kInfoHeaderSize) {
        fail(kDibErrorOs2);
    }
    if (blockSize < kInfoHeaderSize) {
        fail("bitmap header block shorter than its information header");
    }
    m_nWidth = std::int32_t(Le32(m_header, 4));
    m_nHeight = std::int32_t(Le32(m_header, 8));
    m_nBitCount = Le16(m_header, 14);
    m_nCompression = Le32(m_header, 16);
    const std::uint32_t sizeImage = Le32(m_header, 20);
    const std::uint32_t clrUsed = Le32(m_header, 32);

    if (m_nWidth < 0) {
        fail("bitmap width is negative");
    }
    const std::int64_t rows = std::llabs(std::int64_t(m_nHeight));
    if (std::int64_t(m_nWidth) * rows > kMaxBitmapPixels) {
        fail("bitmap dimensions too large");
    }
    m_nColorEntries = ColorEntriesFor(m_nBitCount, clrUsed);
    const std::uint64_t masks = m_nCompression == kBiBitfields ? 12 : 0;
    if (kInfoHeaderSize + masks + 4ull * std::uint64_t(m_nColorEntries) > blockSize) {
        fail("bitmap colour table larger than its header block");
    }

    std::uint64_t imageSize = sizeImage;
    if (imageSize == 0) {
        // Rows padded to whole 32-bit words.
        imageSize = (std::uint64_t(m_nBitCount) * std::uint64_t(m_nWidth) + 31) / 32 * 4 * std::uint64_t(rows);
    }
    if (imageSize > ar.Remaining()) {
        fail("bitmap pixel data cut short by the end of the file");
    }
    const bool rle = m_nCompression == kBiRle8 || m_nCompression == kBiRle4;
    const std::uint64_t rowBytes = (std::uint64_t(m_nBitCount) * std::uint64_t(m_nWidth) + 31) / 32 * 4;
    if (!rle && imageSize != 0 && rowBytes * std::uint64_t(rows) > imageSize) {
        fail("bitmap pixel data shorter than its image");
    }
    m_dwImageSize = std::uint32_t(imageSize);
    m_bits = ar.ReadBytes(std::size_t(imageSize));
}

CImage CDib::Decode() const {
    CImage img;
    const bool topDown = m_nHeight < 0;
    const int w = m_nWidth;
    // A width of 0 passes any height, INT_MIN too: negate in 64 bits.
    const std::int64_t rows = topDown ? -std::int64_t(m_nHeight) : std::int64_t(m_nHeight);
    if (m_dwImageSize == 0 || w <= 0 || rows <= 0 || std::int64_t(w) * rows > kMaxBitmapPixels) {
        return img;
    }
    const int h = int(rows);
    const int bpp = m_nBitCount;
    const bool rle = m_nCompression == kBiRle8 || m_nCompression == kBiRle4;
    switch (m_nCompression) {
    case kBiRgb:
        if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
            return img;
        }
        break;
    case kBiRle8:
    case kBiRle4:
        if (bpp != (m_nCompression == kBiRle8 ? 8 : 4) || topDown) {
            return img;
        }
        break;
    case kBiBitfields:
        if (bpp != 16 && bpp != 32) {
            return img;
        }
        break;
    default:
        return img;
    }

    const std::size_t stride = (std::size_t(bpp) * std::size_t(w) + 31) / 32 * 4;

    std::vector<Pixel> palette(std::size_t(m_nColorEntries), 0);
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const std::size_t at = kInfoHeaderSize + 4 * i;
        palette[i] = MakePixel(m_header[at + 2], m_header[at + 1], m_header[at]);
    }
    auto color = [&](std::size_t index) -> Pixel { return index < palette.size() ? palette[index] : 0; };

    img.width = w;
    img.height = h;
    img.bitCount = bpp;
    img.pixels.assign(std::size_t(w) * std::size_t(h), 0);

    if (rle) {
        DecodeRunLength(img, m_bits, m_nCompression == kBiRle4, color);
        return img;
    }

    std::uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (bpp == 32) {
        masks[0] = 0x00FF0000;
        masks[1] = 0x0000FF00;
        masks[2] = 0x000000FF;
    }
    if (m_nCompression == kBiBitfields) {
        for (int k = 0; k < 3; ++k) {
            masks[k] = Le32(m_header, kInfoHeaderSize + 4 * std::size_t(k));
        }
    }
    const Channel red(masks[0]), green(masks[1]), blue(masks[2]);

    for (int row = 0; row < h; ++row) {
        const std::uint8_t* src = m_bits.data() + std::size_t(row) * stride;
        const int y = topDown ? row : h - 1 - row;
        Pixel* dst = &img.At(0, y);
        switch (bpp) {
        case 1:
            for (int x = 0; x < w; ++x) {
                dst[x] = color((src[x >> 3] >> (7 - (x & 7))) & 1);
            }
            break;
        case 4:
            for (int x = 0; x < w; ++x) {
                dst[x] = color((x & 1) ? src[x >> 1] & 0x0F : src[x >> 1] >> 4);
            }
            break;
        case 8:
            for (int x = 0; x < w; ++x) {
                dst[x] = color(src[x]);
            }
            break;
        case 16:
            for (int x = 0; x < w; ++x) {
                const std::uint32_t v = Le16(std::span(src + 2 * x, 2), 0);
                dst[x] = MakePixel(red.Expand(v), green.Expand(v), blue.Expand(v));
            }
            break;
        case 24:
            for (int x = 0; x < w; ++x) {
                dst[x] = MakePixel(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
            }
            break;
        case 32:
            if (m_nCompression == kBiRgb) {
                for (int x = 0; x < w; ++x) {
                    dst[x] = MakePixel(src[4 * x + 2], src[4 * x + 1], src[4 * x]);
                }
            } else {
                for (int x = 0; x < w; ++x) {
                    const std::uint32_t v = Le32(std::span(src + 4 * x, 4), 0);
                    dst[x] = MakePixel(red.Expand(v), green.Expand(v), blue.Expand(v));
                }
            }
            break;
        }
    }
    return img;
}

CImage ReadBitmap(CArchiveReader& ar, bool decode) {
    const std::size_t start = ar.Tell();
    CDib dib;
    dib.Read(ar);
    CImage img;
    if (decode) {
        img = dib.Decode();
    } else if (dib.ImageSize() != 0 && dib.Width() > 0 && dib.Height() != 0) {
        img.width = dib.Width();
        img.height = int(std::llabs(std::int64_t(dib.Height()))); // Read bounds it by kMaxBitmapPixels
    }
    img.bitCount = dib.BitCount();
    img.sourceOffset = start;
    img.sourceLength = ar.Tell() - start;
    return img;
}

void DecodeInPlace(CImage& img, std::span<const std::uint8_t> file) {
    if (img.sourceLength == 0 || !img.pixels.empty()) {
        return;
    }
    CArchiveReader ar(file.subspan(img.sourceOffset, img.sourceLength));
    const std::size_t offset = img.sourceOffset, length = img.sourceLength;
    img = ReadBitmap(ar, true);
    img.sourceOffset = offset;
    img.sourceLength = length;
}

} // namespace tavoro
