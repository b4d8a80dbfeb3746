// Loading the skin: from its file, or from the copy built into the executable.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "core/SkinObject.h"

namespace tavoro {

// Why a skin could not be loaded: a readable cause and, for a file that was read but is
// wrong, the byte offset where reading failed.
struct CSkinLoadFailure {
    std::wstring strCause;
    std::optional<std::uint64_t> nOffset;
};

// Single-byte skin strings in the thread's ANSI code page.
std::u16string DecodeThreadAnsi(std::string_view bytes);

// Reads and loads the skin file. On failure the skin may hold part of the file.
std::optional<CSkinLoadFailure> LoadSkinFile(const std::wstring& path, CSkinObject& skin);

// Loads the skin built into the module's resources.
std::optional<CSkinLoadFailure> LoadBuiltInSkin(HMODULE hModule, CSkinObject& skin);

// The message that tells the user, once, that the named file is not used and why.
std::wstring FormatSkinFailure(const std::wstring& path, const CSkinLoadFailure& failure);

// The configured skin, or the built-in one when that fails; the failure is shown to the user
// in a message box that belongs to no window. Ends with an empty skin only if the built-in
// skin fails too, which a correct build never does.
void LoadSkinOrBuiltIn(const std::wstring& path, CSkinObject& skin);

} // namespace tavoro
