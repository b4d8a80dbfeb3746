// skinpack's logic: a JSON manifest and its images become the bytes of a .skin file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/SkinWriter.h"

namespace tavoro {

// The message names the file and, for manifest faults, "line:column" in it.
class CSkinPackError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct CPackedSkin {
    CSkinSource source;
    std::vector<std::uint8_t> bytes;           // the .skin file
    std::vector<std::filesystem::path> inputs; // the manifest and every image read, for depfiles
};

// Reads the manifest's text (manifestPath names it in errors and anchors relative image paths).
CSkinSource ParseManifest(std::string_view text, const std::filesystem::path& manifestPath,
                          std::vector<std::filesystem::path>* inputs = nullptr);

// Reads the manifest file and its images, writes the skin and checks that it loads.
CPackedSkin PackSkin(const std::filesystem::path& manifestPath);

// An image file as the bitmap the skin embeds: a PNG becomes a 24-bit BMP; a BMP is kept byte
// for byte, up to the end of its pixel data (anything after it would never be read, and would
// shift every later field). Throws CSkinPackError with the cause (without a file name).
std::vector<std::uint8_t> EmbeddableBitmap(std::span<const std::uint8_t> file);

// "#RRGGBB" as its red, green and blue; false for anything else.
bool ParseHexColour(std::string_view text, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b);

std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path); // throws CSkinPackError

// A make-style dependency file naming target and inputs.
std::string MakeDepfile(const std::filesystem::path& target,
                        const std::vector<std::filesystem::path>& inputs);

} // namespace tavoro
