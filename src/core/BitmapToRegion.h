#pragma once

#include <cstdint>

#include "core/Image.h"
#include "core/Region.h"

namespace tavoro {

// Every pixel whose blue, green and red bytes differ from key bytes 0, 1 and 2 (byte 3 is
// ignored). Rows with the same runs are merged into one band.
CRegion BitmapToRegion(const CImage& image, std::uint32_t key);

} // namespace tavoro
