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

// Only this much of a settings file is read. Real settings take a few lines; a larger file
// (a log appended by mistake, something hostile) must not make every start slower, and it
// still gives the values that lie in its first 64 KB.
inline constexpr std::size_t kMaxSettingsFileSize = std::size_t(64) << 10;
// What the reader asks of the file: the limit and one UTF-16 unit more, which tells whether
// the line the limit falls on ends right there.
inline constexpr std::size_t kSettingsReadSize = kMaxSettingsFileSize + 2;

// The text of a settings file: UTF-8 or UTF-16 (either byte order) when it starts with the
// matching byte-order mark, otherwise single-byte text in the ANSI code page.
std::u16string DecodeProfileText(std::span<const std::uint8_t> bytes, AnsiDecoder ansi);

// The text of a settings file from its first bytes (the whole file, or at least its first
// `limit` + 2 bytes). A file longer than `limit` is read up to the last line end within the
// limit: the line the limit cuts through is dropped, so no value is ever taken cut short, and
// UTF-16 text is cut on a whole unit. A line that ends exactly at the limit is whole.
std::u16string DecodeSettingsFile(std::span<const std::uint8_t> bytes, AnsiDecoder ansi,
                                  std::size_t limit = kMaxSettingsFileSize);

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
