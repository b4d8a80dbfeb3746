// Reading one value from a private-profile (INI) settings file, the way the platform's
// profile reader does it, without the platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/ArchiveReader.h"

namespace tavoro {

// The profile reader's buffer: values are cut to one unit less than this.
inline constexpr std::size_t kProfileValueCapacity = 2048;

// Settings files larger than this are not read at all; the defaults apply.
inline constexpr std::size_t kMaxSettingsFileSize = std::size_t(16) << 20;

// The text of a settings file: UTF-8 or UTF-16 (either byte order) when it starts with the
// matching byte-order mark, otherwise single-byte text in the ANSI code page.
std::u16string DecodeProfileText(std::span<const std::uint8_t> bytes, AnsiDecoder ansi);

// The value of `key` in `section` of the settings text, or `defaultValue` when there is no text
// (no file), no such section or no such key. Section and key names match without regard to
// ASCII letter case and without their surrounding blanks. Only the first section of a name is
// searched, and the first key of a name in it counts. Blanks around the value and one pair of
// enclosing quotation marks (double or single) are removed; a present key with nothing after
// "=" gives an empty string. The result holds at most capacity - 1 units.
std::u16string ReadProfileString(std::optional<std::u16string_view> text, std::u16string_view section,
                                 std::u16string_view key, std::u16string_view defaultValue,
                                 std::size_t capacity = kProfileValueCapacity);

} // namespace tavoro
