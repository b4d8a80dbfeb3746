// Start-up decisions that need no window: where the settings and the skin are, and whether
// the command line asks for a hidden start.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavoro {

// The folder of the executable: everything before the last backslash of its path, the whole
// path when it has no backslash, and empty when the path is unknown (empty).
std::u16string ModuleDirectoryOf(std::u16string_view modulePath);

// The settings file beside the executable.
std::u16string SettingsPathOf(std::u16string_view moduleDirectory);

// The skin file: `Skins\<name>.skin` beside the executable. `configuredName` is the Skin value
// of the settings file when that file exists; without it the name is "main". The name is used
// as given: a name with separators or ".." reaches outside the Skins folder on purpose.
std::u16string SkinPathOf(std::u16string_view moduleDirectory,
                          const std::optional<std::u16string>& configuredName);

// White space as the command-line rules see it; Windows passes the C library's iswspace.
using SpacePredicate = bool (*)(char16_t);
bool IsAsciiSpace(char16_t c);

std::u16string_view TrimCommandLine(std::u16string_view commandLine, SpacePredicate isSpace = IsAsciiSpace);

// A start is hidden only when the command line, trimmed, is "-h" in either letter case.
bool IsHiddenStartCommandLine(std::u16string_view commandLine, SpacePredicate isSpace = IsAsciiSpace);

} // namespace tavoro
