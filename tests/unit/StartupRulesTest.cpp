#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/IniFile.h"
#include "core/SkinWriter.h"
#include "core/StartupRules.h"

using namespace tavoro;

TEST(ModuleDirectoryOf, EverythingBeforeTheLastBackslash) {
    const std::vector<std::pair<std::u16string, std::u16string>> cases = {
        {u"C:\\Apps\\Video\\video.exe", u"C:\\Apps\\Video"},
        {u"C:\\A\\B\\my.video.exe", u"C:\\A\\B"},
        {u"C:\\video.exe", u"C:"},
        {u"\\\\server\\share\\video.exe", u"\\\\server\\share"},
        {u"video.exe", u"video.exe"},
        {u"C:/Apps/video.exe", u"C:/Apps/video.exe"},
        {u"", u""},
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(ToUtf8(path));
        EXPECT_EQ(ModuleDirectoryOf(path), expected);
    }
}

namespace {

struct SkinPathCase {
    const char* name;
    std::u16string moduleDirectory;
    std::optional<std::u16string> settings; // none: no config.ini
    std::u16string expected;
};

// The start-up path: the settings file is read only when it exists.
std::u16string ResolveSkinPath(const SkinPathCase& c) {
    std::optional<std::u16string> configured;
    if (c.settings) {
        configured = ReadProfileString(*c.settings, u"Main", u"Skin", u"main");
    }
    return SkinPathOf(c.moduleDirectory, configured);
}

} // namespace

TEST(SkinPathOf, FollowsTheSettingsFile) {
    const std::u16string longName(3000, u'n');
    const std::vector<SkinPathCase> cases = {
        {"no settings file", u"C:\\A\\B", std::nullopt, u"C:\\A\\B\\Skins\\main.skin"},
        {"configured name", u"C:\\A\\B", u"[Main]\r\nSkin=blue\r\n", u"C:\\A\\B\\Skins\\blue.skin"},
        {"names in lower case", u"C:\\A\\B", u"[main]\r\nskin=blue\r\n", u"C:\\A\\B\\Skins\\blue.skin"},
        {"name under another section only", u"C:\\A\\B", u"[Other]\r\nSkin=blue\r\n",
         u"C:\\A\\B\\Skins\\main.skin"},
        {"settings without the key", u"C:\\A\\B", u"[Main]\r\nColour=red\r\n", u"C:\\A\\B\\Skins\\main.skin"},
        {"empty name", u"C:\\A\\B", u"[Main]\r\nSkin=\r\n", u"C:\\A\\B\\Skins\\.skin"},
        {"relative name is kept", u"C:\\A\\B", u"[Main]\r\nSkin=..\\other\r\n",
         u"C:\\A\\B\\Skins\\..\\other.skin"},
        {"long name is cut to 2047", u"C:\\A\\B", u"[Main]\r\nSkin=" + longName + u"\r\n",
         u"C:\\A\\B\\Skins\\" + longName.substr(0, 2047) + u".skin"},
        {"unknown module directory", u"", std::nullopt, u"\\Skins\\main.skin"},
    };
    for (const SkinPathCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToUtf8(ResolveSkinPath(c)), ToUtf8(c.expected));
    }
}

TEST(SettingsPathOf, SitsBesideTheExecutableAndIsSearchedOnlyWhenShort) {
    EXPECT_EQ(SettingsPathOf(u"C:\\A\\B"), u"C:\\A\\B\\config.ini");
    EXPECT_EQ(SettingsPathOf(u""), u"\\config.ini");
    const std::u16string dir248 = u"C:\\" + std::u16string(245, u'd');
    ASSERT_EQ(SettingsPathOf(dir248).size(), 259u);
    EXPECT_TRUE(IsSearchablePath(SettingsPathOf(dir248)));
    EXPECT_FALSE(IsSearchablePath(SettingsPathOf(dir248 + u"d")));
}

TEST(IsHiddenStartCommandLine, OnlyExactlyDashHAfterTrimming) {
    const std::vector<std::pair<std::u16string, bool>> cases = {
        {u"-h", true},
        {u"-H", true},
        {u"  -h  ", true},
        {u"\t-H\r\n", true},
        {u"\v\f-h", true},
        {u"", false},
        {u"   ", false},
        {u"-h http://example.com/", false},
        {u"-h -h", false},
        {u"-hh", false},
        {u"-", false},
        {u"h", false},
        {u"/h", false},
        {u"--h", false},
        {u"\"-h\"", false},
        {u"-x", false},
        {u"\uFF0D\uFF48", false}, // full-width forms are other characters
        {u"http://example.com/", false},
    };
    for (const auto& [commandLine, hidden] : cases) {
        SCOPED_TRACE(ToUtf8(commandLine));
        EXPECT_EQ(IsHiddenStartCommandLine(commandLine), hidden);
    }
}

TEST(IsHiddenStartCommandLine, WhiteSpaceIsWhatThePredicateSays) {
    const std::u16string ideographic = u"\u3000-h\u3000";
    EXPECT_FALSE(IsHiddenStartCommandLine(ideographic));
    auto wide = [](char16_t c) { return c == u'\u3000' || IsAsciiSpace(c); };
    EXPECT_TRUE(IsHiddenStartCommandLine(ideographic, wide));
    EXPECT_EQ(TrimCommandLine(u"\u3000 url \u3000", wide), u"url");
    EXPECT_EQ(TrimCommandLine(u"  a b  "), u"a b");
}
