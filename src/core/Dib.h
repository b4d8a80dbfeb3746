// Reading one Windows BMP image embedded in a skin archive, and decoding it to 32-bit pixels.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/ArchiveReader.h"
#include "core/Image.h"

namespace tavoro {

// The three texts a malformed bitmap header is reported with.
inline constexpr const char* kDibErrorSize = "Error Size";
inline constexpr const char* kDibErrorType = "Error bfType";
inline constexpr const char* kDibErrorOs2 = "Not a valid Windows bitmap -- probably an OS/2 bitmap\n";

class CDib {
public:
    // Reads one bitmap at the reader's position and leaves the reader after its pixel data.
    // Throws CSkinError(badBitmap) for a malformed header or data cut short.
    void Read(CArchiveReader& ar);

    std::span<const std::uint8_t> HeaderBlock() const { return m_header; }
    std::span<const std::uint8_t> Bits() const { return m_bits; }
    std::uint32_t ImageSize() const { return m_dwImageSize; }
    int ColorEntries() const { return m_nColorEntries; }
    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; } // as stored: negative for top-down rows
    int BitCount() const { return m_nBitCount; }
    std::uint32_t Compression() const { return m_nCompression; }

    // The pixels as the platform's CreateDIBitmap would give them, or an empty image for a
    // bitmap it refuses (unknown bit count or compression, no pixels).
    CImage Decode() const;

private:
    std::span<const std::uint8_t> m_header; // info header, colour table and any gap
    std::span<const std::uint8_t> m_bits;
    std::uint32_t m_dwImageSize = 0;
    int m_nColorEntries = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nBitCount = 0;
    std::uint32_t m_nCompression = 0;
};

// One embedded bitmap: an empty image when the file gives none (image size 0) or the
// platform would refuse it. Format errors propagate. Without `decode` only the size and the
// source extent are kept, and DecodeInPlace fills the pixels later: a skin decodes its
// bitmaps once the whole file has read, so a broken file costs no decoding.
CImage ReadBitmap(CArchiveReader& ar, bool decode = true);
void DecodeInPlace(CImage& img, std::span<const std::uint8_t> file);

// The largest bitmap we decode; skins are small, and this keeps hostile headers harmless.
inline constexpr std::int64_t kMaxBitmapPixels = std::int64_t(1) << 26;

} // namespace tavoro
