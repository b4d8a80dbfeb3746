// A decoded bitmap: 32-bit pixels, rows top-down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavoro {

// One pixel as a 32-bit DIB holds it: blue in the low byte, then green, then red; the high
// byte is 0. A frame key colour read from a skin compares with (pixel & 0xFFFFFF) directly.
using Pixel = std::uint32_t;

constexpr Pixel MakePixel(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return (Pixel(r) << 16) | (Pixel(g) << 8) | Pixel(b);
}
constexpr std::uint8_t PixelRed(Pixel p) { return std::uint8_t(p >> 16); }
constexpr std::uint8_t PixelGreen(Pixel p) { return std::uint8_t(p >> 8); }
constexpr std::uint8_t PixelBlue(Pixel p) { return std::uint8_t(p); }

// A COLORREF (red in the low byte) as a pixel value.
constexpr Pixel ColorRefToPixel(std::uint32_t cr) {
    return MakePixel(std::uint8_t(cr), std::uint8_t(cr >> 8), std::uint8_t(cr >> 16));
}

struct CImage {
    int width = 0;
    int height = 0;
    int bitCount = 0;              // bits per pixel of the stored bitmap, for tools
    std::size_t sourceOffset = 0;  // where the embedded bitmap starts in the skin file
    std::size_t sourceLength = 0;  // its exact extent in the file
    std::vector<Pixel> pixels;     // width * height, row 0 is the top row

    // A skin slot whose file gave no bitmap holds an empty image. An image of a skin that
    // failed to load, or a button look the window never draws, keeps its size but has no
    // pixels.
    bool IsNull() const { return width <= 0 || height <= 0 || pixels.empty(); }
    Pixel At(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    Pixel& At(int x, int y) { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }

    static CImage Filled(int w, int h, Pixel p) {
        CImage img;
        img.width = w;
        img.height = h;
        img.bitCount = 32;
        img.pixels.assign(std::size_t(w) * std::size_t(h), p);
        return img;
    }
};

} // namespace tavoro
