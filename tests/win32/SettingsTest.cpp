// The program reads config.ini with its own portable reader. These tests hold that reader to
// the platform's GetPrivateProfileStringW on real files, and check the skin path it leads to.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "TempFolder.h"
#include "app/Settings.h"

using namespace tavoro;
using tavoro::test::CTempFolder;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Ansi(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

Bytes Utf16(const std::wstring& s, bool bigEndian) {
    Bytes b = bigEndian ? Bytes{0xFE, 0xFF} : Bytes{0xFF, 0xFE};
    for (wchar_t c : s) {
        std::uint8_t lo = std::uint8_t(c), hi = std::uint8_t(c >> 8);
        b.push_back(bigEndian ? hi : lo);
        b.push_back(bigEndian ? lo : hi);
    }
    return b;
}

Bytes Utf8WithMark(const std::string& utf8) {
    Bytes b{0xEF, 0xBB, 0xBF};
    b.insert(b.end(), utf8.begin(), utf8.end());
    return b;
}

struct FileCase {
    const char* name;
    Bytes bytes;
};

std::vector<FileCase> FileCases() {
    const std::string long3000(3000, 'x');
    return {
        {"plain", Ansi("[Main]\r\nSkin=blue\r\n")},
        {"lower case names", Ansi("[main]\r\nskin=blue\r\n")},
        {"upper case names", Ansi("[MAIN]\nSKIN=blue\n")},
        {"blanks around", Ansi("[Main]\n  Skin  =  blue  \n")},
        {"tabs around", Ansi("[Main]\n\tSkin\t=\tblue\t\n")},
        {"blank inside value", Ansi("[Main]\nSkin=dark blue\n")},
        {"double quotes", Ansi("[Main]\nSkin=\"blue\"\n")},
        {"single quotes", Ansi("[Main]\nSkin='blue'\n")},
        {"blanks inside quotes", Ansi("[Main]\nSkin=\" blue \"\n")},
        {"two pairs of quotes", Ansi("[Main]\nSkin=\"\"blue\"\"\n")},
        {"unpaired quote", Ansi("[Main]\nSkin=\"blue\n")},
        {"mixed quotes", Ansi("[Main]\nSkin=\"blue'\n")},
        {"lone quote", Ansi("[Main]\nSkin=\"\n")},
        {"empty quotes", Ansi("[Main]\nSkin=\"\"\n")},
        {"empty value", Ansi("[Main]\nSkin=\n")},
        {"blank value", Ansi("[Main]\nSkin=   \n")},
        {"no equals sign", Ansi("[Main]\nSkin\n")},
        {"equals sign in value", Ansi("[Main]\nSkin=a=b\n")},
        {"missing section", Ansi("[Other]\nSkin=blue\n")},
        {"missing key", Ansi("[Main]\nColour=red\n")},
        {"key before any section", Ansi("Skin=blue\n[Main]\n")},
        {"other section first", Ansi("[Other]\nSkin=red\n[Main]\nSkin=blue\n")},
        {"first of two keys", Ansi("[Main]\nSkin=blue\nskin=red\n")},
        {"second section of the same name", Ansi("[Main]\nColour=red\n[main]\nSkin=blue\n")},
        {"comment before the key", Ansi("[Main]\n;Skin=red\nSkin=blue\n")},
        {"commented-out key", Ansi("[Main]\n;Skin=red\n")},
        {"carriage returns only", Ansi("[Main]\rSkin=blue\r")},
        {"no final line end", Ansi("[Main]\nSkin=blue")},
        {"blank lines", Ansi("\n\n[Main]\n\n\nSkin=blue\n\n")},
        {"text after the header", Ansi("[Main] old\nSkin=blue\n")},
        {"doubled closing bracket", Ansi("[Main]]\nSkin=blue\n")},
        {"header without closing bracket", Ansi("[Main]\n[Broken\nSkin=blue\n")},
        {"DOS end-of-file mark", Ansi("[Main]\nSkin=blue\x1A")},
        {"NUL inside the value", Ansi(std::string("[Main]\nSkin=bl\0ue\n", 17))},
        {"3000 characters", Ansi("[Main]\nSkin=" + long3000 + "\n")},
        {"3000 characters in quotes", Ansi("[Main]\nSkin=\"" + long3000 + "\"\n")},
        {"empty file", Ansi("")},
        {"ANSI code page", Ansi("[Main]\nSkin=caf\xE9\n")},
        {"UTF-8 with mark", Utf8WithMark("[Main]\r\nSkin=\xE8\x93\x9D\xE8\x89\xB2\r\n")},
        {"UTF-16 little-endian", Utf16(L"[main]\r\nskin = \"\u84dd\u8272\"\r\n", false)},
        {"UTF-16 big-endian", Utf16(L"[Main]\r\nSkin=blue\r\n", true)},
    };
}

std::wstring PlatformRead(const std::wstring& path, const wchar_t* section, const wchar_t* key,
                          const wchar_t* def) {
    std::vector<wchar_t> buffer(2048);
    DWORD n = GetPrivateProfileStringW(section, key, def, buffer.data(), DWORD(buffer.size()), path.c_str());
    return std::wstring(buffer.data(), n);
}

std::string Narrow(const std::wstring& s) {
    std::string out;
    for (wchar_t c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(char(c));
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\u%04X", unsigned(c));
            out += hex;
        }
    }
    return out;
}

} // namespace

TEST(CIniFile, ReadsWhatThePlatformProfileReaderReads) {
    CTempFolder folder;
    const std::vector<std::pair<const wchar_t*, const wchar_t*>> queries = {
        {L"Main", L"Skin"}, {L"main", L"SKIN"}, {L" Main ", L"\tSkin "}};
    int index = 0;
    for (const FileCase& c : FileCases()) {
        SCOPED_TRACE(c.name);
        // A new file name per case: the platform reader caches files it read recently.
        const std::wstring path = folder / (L"case" + std::to_wstring(++index) + L".ini");
        ASSERT_TRUE(CTempFolder::Write(path, c.bytes));
        CIniFile ini;
        ini.SetPath(path);
        for (auto [section, key] : queries) {
            EXPECT_EQ(Narrow(ini.ReadString(section, key, L"main")),
                      Narrow(PlatformRead(path, section, key, L"main")));
        }
    }
}

TEST(CIniFile, AMissingFileGivesTheDefaultLikeThePlatform) {
    CTempFolder folder;
    const std::wstring path = folder / L"absent.ini";
    CIniFile ini;
    ini.SetPath(path);
    for (const wchar_t* def : {L"main", L"main  ", L"\"main\"", L""}) {
        EXPECT_EQ(Narrow(ini.ReadString(L"Main", L"Skin", def)),
                  Narrow(PlatformRead(path, L"Main", L"Skin", def)));
    }
}

TEST(ResolveSkinPath, UsesTheSettingsFileBesideTheProgram) {
    CTempFolder folder;
    const std::wstring dir = folder.Path();
    EXPECT_EQ(ResolveSkinPath(dir), dir + L"\\Skins\\main.skin");

    ASSERT_TRUE(CTempFolder::Write(folder / L"config.ini", Ansi("[main]\r\nskin = blue\r\n")));
    EXPECT_EQ(ResolveSkinPath(dir), dir + L"\\Skins\\blue.skin");

    ASSERT_TRUE(CTempFolder::Write(folder / L"config.ini", Ansi("[Other]\r\nSkin=blue\r\n")));
    EXPECT_EQ(ResolveSkinPath(dir), dir + L"\\Skins\\main.skin");

    ASSERT_TRUE(CTempFolder::Write(folder / L"config.ini", Ansi("[Main]\r\nSkin=..\\other\r\n")));
    EXPECT_EQ(ResolveSkinPath(dir), dir + L"\\Skins\\..\\other.skin");

    ASSERT_TRUE(CTempFolder::Write(folder / L"config.ini", Ansi("[Main]\r\nSkin=\r\n")));
    EXPECT_EQ(ResolveSkinPath(dir), dir + L"\\Skins\\.skin");
}

TEST(ResolveSkinPath, AFolderNamedConfigIniCannotBeReadAndGivesTheDefault) {
    CTempFolder folder;
    ASSERT_TRUE(CreateDirectoryW((folder / L"config.ini").c_str(), nullptr));
    EXPECT_EQ(ResolveSkinPath(folder.Path()), folder.Path() + L"\\Skins\\main.skin");
}
