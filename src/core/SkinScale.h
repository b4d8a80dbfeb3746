// The skin at a display's scale. The skin is pixel art for 96 DPI; at d DPI every length n
// becomes S(n) = MulDiv(n, d, 96) and every bitmap is resized by nearest neighbour at pixel
// centres, so no new colour appears, the key colour stays exact and each shape is exactly the
// painted pixels at any scale. At 96 DPI everything stays as it is.
#pragma once

#include <cstdint>

#include "core/Image.h"
#include "core/SkinObject.h"

namespace tavoro {

inline constexpr int kBaseDpi = 96;
// The scales the window draws at: 50 % to 1000 %, beyond anything a display is set to.
inline constexpr int kMinDpi = 48;
inline constexpr int kMaxDpi = 960;

// The DPI to draw for when the system reports `dpi`: none (0 or less) is 96, anything else is
// held within [kMinDpi, kMaxDpi].
int UsableDpi(int dpi);

// n * dpi / 96 rounded to the nearest integer, halves away from zero, as MulDiv gives it. A
// dpi of 0 or less is taken as 96.
int ScaleLength(int n, int dpi);
CRect ScaleRect(const CRect& r, int dpi);
CSize ScaleSize(const CSize& s, int dpi);

// The image resized to S(width) x S(height): destination pixel (x, y) takes source pixel
// (floor((2x+1)·w / (2·S(w))), floor((2y+1)·h / (2·S(h)))). An image without pixels keeps none
// (its size is scaled); one that scales to nothing is empty.
CImage ScaleImage(const CImage& src, int dpi);

// The skin as the window draws it at dpi: its frame pieces and every button's looks scaled,
// its sizes (initial, minimum, maximum), browser margins and button rectangles scaled (an
// anchor keeps its side; its offset is scaled), and the corner regions and resize zones built
// again from the scaled corners with the zones' floor scaled too.
CSkinObject ScaleSkin(const CSkinObject& skin, int dpi);

// How many pixels the bitmaps the window draws (the frame pieces and each button's drawn
// looks) hold at dpi.
std::int64_t ScaledSkinPixels(const CSkinObject& skin, int dpi);

// The DPI a window can draw the skin at: `dpi` while the scaled bitmaps stay within
// kMaxSkinPixels, as a loaded skin must, else 96 (the skin as loaded, which a load has already
// held to that limit). A skin near the limit at 96 would need many times the memory scaled.
int SkinDpiWithinBudget(const CSkinObject& skin, int dpi);

} // namespace tavoro
