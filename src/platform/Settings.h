// The settings file config.ini beside the executable, and the skin path it leads to.
#pragma once

#include <string>

namespace tavoro {

// Reads values from one settings file. It keeps no copy: every read goes to the file.
//
// The file is parsed by the portable reader (core/IniFile), not by GetPrivateProfileStringW:
// one parser for both builds, unit-tested on the host, reading no more than the first 64 KB of
// a file, and no detour through the registry's INI-file mapping. Paths of any length work.
// tests/win32/SettingsTest.cpp holds it to GetPrivateProfileStringW on real files.
class CIniFile {
public:
    void SetPath(std::wstring path) { m_strPath = std::move(path); }
    // The value of the key in the section, or the default when the file, the section or the
    // key is missing (or the file cannot be read). At most 2047 characters.
    std::wstring ReadString(const std::wstring& section, const std::wstring& key,
                            const std::wstring& defaultValue) const;

    std::wstring m_strPath;
};

// The full path of the skin file: Skins\<name>.skin beside the executable, the name taken from
// the Skin value of section Main of config.ini when that file exists, "main" otherwise.
std::wstring ResolveSkinPath(const std::wstring& moduleDirectory);

} // namespace tavoro
