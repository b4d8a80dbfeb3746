// The program reads config.ini with its own portable reader. These tests hold that reader to
// the platform's GetPrivateProfileStringW on real files, and check the skin path it leads to.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "TestText.h"
#include "platform/Settings.h"

using namespace tavoro;
using tavoro::test::CTempFolder;

using tavoro::test::Narrow;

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
    // Sized first: GCC 12 sees an out-of-bounds copy in inserting after a three-byte list.
    Bytes b(3 + utf8.size());
    b[0] = 0xEF, b[1] = 0xBB, b[2] = 0xBF;
    std::copy(utf8.begin(), utf8.end(), b.begin() + 3);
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

namespace {

// A settings file: `head`, then one comment line that fills it up to byte `offset`, then
// `rest`. `unit` is the encoding's unit size; `encode` makes the bytes (with its mark first).
Bytes LaidOut(Bytes (*encode)(const std::wstring&), std::size_t mark, std::size_t unit,
              const std::wstring& head, std::size_t offset, const std::wstring& rest) {
    Bytes b = encode(head);
    const std::size_t units = (offset - b.size()) / unit;
    const Bytes filler = encode(L";" + std::wstring(units - 3, L'x') + L"\r\n");
    b.insert(b.end(), filler.begin() + std::ptrdiff_t(mark), filler.end());
    const Bytes tail = encode(rest);
    b.insert(b.end(), tail.begin() + std::ptrdiff_t(mark), tail.end());
    return b;
}

Bytes AnsiOf(const std::wstring& s) {
    return Ansi(std::string(s.begin(), s.end()));
}
Bytes Utf8Of(const std::wstring& s) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(std::size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), utf8.data(), n, nullptr, nullptr);
    return Utf8WithMark(utf8);
}
Bytes Utf16LeOf(const std::wstring& s) {
    return Utf16(s, false);
}
Bytes Utf16BeOf(const std::wstring& s) {
    return Utf16(s, true);
}

} // namespace

TEST(CIniFile, ReadsTheFirst64KBOfALargeFile) {
    struct Encoding {
        const char* name;
        Bytes (*encode)(const std::wstring&);
        std::size_t mark, unit;
        std::wstring value; // what Skin is set to
    };
    const std::vector<Encoding> encodings = {{"ANSI", &AnsiOf, 0, 1, L"blue"},
                                             {"UTF-8", &Utf8Of, 3, 1, L"\u84dd\u8272"},
                                             {"UTF-16 little-endian", &Utf16LeOf, 2, 2, L"\u84dd\u8272"},
                                             {"UTF-16 big-endian", &Utf16BeOf, 2, 2, L"\u84dd\u8272"}};
    const std::size_t limit = 64 * 1024;
    const std::wstring bulk = std::wstring(300000, L'z') + L"\r\n[Main]\r\nSkin=late\r\n";
    CTempFolder folder;
    int index = 0;
    for (const Encoding& e : encodings) {
        SCOPED_TRACE(e.name);
        const std::wstring line = L"Skin=" + e.value;
        const std::size_t lineBytes = e.encode(line).size() - e.mark;
        struct Case {
            const char* name;
            std::wstring head;
            std::size_t offset;
            std::wstring rest;
            std::wstring expected;
        };
        const std::vector<Case> cases = {
            {"the value near the start", L"[Main]\r\n" + line + L"\r\n", 100000, bulk, e.value},
            {"a value only after 64 KB is not read", L"[Main]\r\nColour=red\r\n", 100000,
             line + L"\r\n" + bulk, L"main"},
            {"the value line ends exactly at 64 KB", L"[Main]\r\n", limit - lineBytes, line + L"\r\n" + bulk,
             e.value},
            {"the value line cut at 64 KB is not read", L"[Main]\r\n", limit - lineBytes + e.unit,
             line + L"\r\n" + bulk, L"main"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const std::wstring path = folder / (L"big" + std::to_wstring(++index) + L".ini");
            const Bytes bytes = LaidOut(e.encode, e.mark, e.unit, c.head, c.offset, c.rest);
            ASSERT_GT(bytes.size(), 5 * limit);
            ASSERT_TRUE(CTempFolder::Write(path, bytes));
            CIniFile ini;
            ini.SetPath(path);
            EXPECT_EQ(Narrow(ini.ReadString(L"Main", L"Skin", L"main")), Narrow(c.expected));
        }
    }
}
