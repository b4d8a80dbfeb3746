// PNG input and output for the skin tools (libpng; without it, PNG files are refused clearly).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <vector>

#include "core/Image.h"

namespace tavoro {

class CPngError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Any PNG colour type and bit depth, as 8-bit RGB without colour management, so that a
// key colour survives exactly. Every pixel must be opaque: skins cut shapes with key colours,
// and silently flattening transparency would hide an author's mistake. Throws CPngError.
CImage DecodePng(std::span<const std::uint8_t> file);
bool LooksLikePng(std::span<const std::uint8_t> file);

// Writes the pixels as 8-bit RGB, or RGBA when alpha holds one byte per pixel.
void WritePng(const std::filesystem::path& path, const CImage& image,
              std::span<const std::uint8_t> alpha = {});

} // namespace tavoro
