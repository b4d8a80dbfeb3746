// Hand-made bitmaps and skins for the unit tests.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/SkinWriter.h"

namespace tavoro::test {

using Bytes = std::vector<std::uint8_t>;

// A BMP file image with every header field under the test's control.
struct BmpSpec {
    int width = 1;
    int height = 1;
    int bitCount = 24;
    std::uint32_t compression = 0;
    std::uint32_t sizeImage = 0;
    std::uint32_t clrUsed = 0;
    std::uint32_t infoSize = 40;
    std::vector<std::uint32_t> table; // RGBQUADs (or the three bit-field masks first)
    std::size_t gap = 0;              // bytes between the colour table and the pixels
    Bytes bits;
};

inline Bytes MakeBmp(const BmpSpec& s) {
    CArchiveWriter w;
    const std::uint32_t offBits = std::uint32_t(14 + s.infoSize + 4 * s.table.size() + s.gap);
    w.U16(0x4D42);
    w.U32(std::uint32_t(offBits + s.bits.size()));
    w.U32(0);
    w.U32(offBits);
    w.U32(s.infoSize);
    if (s.infoSize >= 16) {
        w.I32(s.width);
        w.I32(s.height);
        w.U16(1);
        w.U16(std::uint16_t(s.bitCount));
        for (std::uint32_t i = 16; i < s.infoSize; i += 4) {
            const std::uint32_t field = i == 16 ? s.compression : i == 20 ? s.sizeImage : i == 32 ? s.clrUsed : 0;
            w.U32(field);
        }
    } else {
        for (std::uint32_t i = 4; i < s.infoSize; ++i) {
            w.U8(0);
        }
    }
    for (std::uint32_t q : s.table) {
        w.U32(q);
    }
    for (std::size_t i = 0; i < s.gap; ++i) {
        w.U8(0xEE);
    }
    w.Bytes(s.bits);
    return w.Data();
}

inline Bytes Bmp24(const CImage& img) { return EncodeBmp(img, 24); }

inline Bytes ReadFileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// Magenta, the usual key: the same value as a frame key (BGR) and as a COLORREF.
inline constexpr std::uint32_t kMagenta = 0x00FF00FF;

// A complete skin with every kind of field: corners with cut-outs, a UTF-16 caption, tabs,
// a maximise button with six looks.
inline CSkinSource RichSkinSource() {
    CSkinSource s;
    s.initial = {640, 480};
    s.max = {1600, 1200};
    s.min = {320, 240};
    s.title = u"Tavoro test";
    s.frameKey = kMagenta;
    s.margins = {6, 30, 6, 6};
    const Pixel body = MakePixel(0x20, 0x40, 0x80);
    auto corner = [&](int w, int h, int cutX, int cutY) {
        CImage img = CImage::Filled(w, h, body);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const int dx = cutX < 0 ? w - 1 - x : x, dy = cutY < 0 ? h - 1 - y : y;
                if (dx + dy < 4) {
                    img.At(x, y) = MakePixel(0xFF, 0, 0xFF);
                }
            }
        }
        return Bmp24(img);
    };
    s.frame[0] = corner(20, 30, 1, 1);
    s.frame[1] = corner(16, 30, -1, 1);
    s.frame[2] = corner(12, 12, 1, -1);
    s.frame[3] = corner(12, 12, -1, -1);
    s.frame[4] = Bmp24(CImage::Filled(1, 30, MakePixel(1, 2, 3)));
    s.frame[5] = Bmp24(CImage::Filled(6, 1, MakePixel(4, 5, 6)));
    s.frame[6] = Bmp24(CImage::Filled(1, 6, MakePixel(7, 8, 9)));
    s.frame[7] = Bmp24(CImage::Filled(6, 1, MakePixel(10, 11, 12)));
    auto looks = [&](int n, int w, int h) {
        std::vector<Bytes> v;
        for (int i = 0; i < n; ++i) {
            v.push_back(Bmp24(CImage::Filled(w, h, MakePixel(std::uint8_t(40 * i), 0x80, 0x10))));
        }
        return v;
    };
    s.buttons.push_back({u"TAB_HOME", u"PUSHBUTTON", u"首页", u"https://tv.tavoro.example/", {30, 4, 110, 28},
                         kMagenta, 0, 0, 0, 0, looks(3, 80, 24)});
    s.buttons.push_back({u"BUTTON_MAXIMIZE", u"", u"", u"", {60, 4, 40, 24}, kMagenta, 2, 0, 2, 0, looks(6, 20, 20)});
    s.buttons.push_back({u"BUTTON_EXIT", u"", u"", u"", {30, 4, 10, 24}, kMagenta, 2, 0, 2, 0, looks(3, 20, 20)});
    return s;
}

} // namespace tavoro::test
