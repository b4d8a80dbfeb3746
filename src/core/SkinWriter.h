// Writing skin files: for skinpack and for tests that need hand-made skins.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Geometry.h"
#include "core/Image.h"

namespace tavoro {

class CArchiveWriter {
public:
    void U8(std::uint8_t v) { m_out.push_back(v); }
    void U16(std::uint16_t v);
    void U32(std::uint32_t v);
    void I32(std::int32_t v) { U32(std::uint32_t(v)); }
    void U64(std::uint64_t v);
    void Bytes(const std::vector<std::uint8_t>& b) { m_out.insert(m_out.end(), b.begin(), b.end()); }
    // Single-byte when every unit is ASCII, UTF-16 otherwise; the shortest length form.
    void String(const std::u16string& s);
    void SingleByteString(const std::string& s);
    void Utf16String(const std::u16string& s);
    void Rect(const CRect& r);

    std::vector<std::uint8_t>& Data() { return m_out; }

private:
    void Length(std::uint64_t n); // the length forms after the first 0xFF
    std::vector<std::uint8_t> m_out;
};

// A BMP file image of the pixels: 24 bits per pixel (rows bottom-up, padded) or 32.
std::vector<std::uint8_t> EncodeBmp(const CImage& img, int bitCount = 24);

struct CButtonSource {
    std::u16string name, type, caption, url;
    CRect rect;
    std::uint32_t key = 0; // COLORREF
    int anchorLeft = 0, anchorTop = 0, anchorRight = 0, anchorBottom = 0;
    std::vector<std::vector<std::uint8_t>> bitmaps; // BMP file images (empty: none given)
};

struct CSkinSource {
    CSize initial, max, min;
    std::u16string title;
    std::uint32_t frameKey = 0; // blue, green, red from the low byte up
    CRect margins;
    std::vector<std::uint8_t> frame[8]; // BMP file images in file order; empty: no bitmap
    std::vector<CButtonSource> buttons;
};

// A BMP image that yields no bitmap: a valid header with a 0 x 0 image and no pixels.
std::vector<std::uint8_t> EmptyBmp();

std::vector<std::uint8_t> WriteSkin(const CSkinSource& src);

// UTF-8 <-> UTF-16 for the tools' JSON and file names.
std::string ToUtf8(const std::u16string& s);
std::u16string FromUtf8(const std::string& s);

} // namespace tavoro
