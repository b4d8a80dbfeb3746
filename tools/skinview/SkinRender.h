// The client area of the main window as it paints for a skin and a size: the frame, the
// caption buttons in their looks, the browser area, and the window shape as an alpha plane.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/Image.h"
#include "core/SkinObject.h"

namespace tavoro {

// What the renderer puts where the real window shows something it cannot know: pixels no
// frame piece covers (the window leaves them as they were), the browser's page, and a button
// look the skin lacks (the button fills it with the system face colour).
inline constexpr Pixel kUnpaintedPixel = MakePixel(0, 0, 0);
inline constexpr Pixel kBrowserPixel = MakePixel(0xFF, 0xFF, 0xFF);
inline constexpr Pixel kButtonFacePixel = MakePixel(0xF0, 0xF0, 0xF0);

struct CSkinRendering {
    CImage image;                    // cx by cy, 32-bit pixels, rows top-down
    std::vector<std::uint8_t> alpha; // one byte per pixel: 255 inside the window shape, 0 outside
};

// looks[i] picks the bitmap button i shows (ButtonLook); buttons beyond the list show their
// normal look. A button's shape always comes from its normal bitmap, as the button makes it.
// Captions are not drawn: the program draws them with the system's font.
CSkinRendering RenderSkin(const CSkinObject& skin, int cx, int cy, std::span<const int> looks = {});

} // namespace tavoro
