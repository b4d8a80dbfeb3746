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

// A folder path of 307 characters: "C:\淘 视频" and 30 nested folders "深层 文件夹 NN".
const std::u16string kDeepDirectory = [] {
    std::u16string dir = u"C:\\\u6dd8 \u89c6\u9891";
    for (int i = 0; i < 30; ++i) {
        dir += u"\\\u6df1\u5c42 \u6587\u4ef6\u5939 " +
               std::u16string{char16_t(u'0' + i / 10), char16_t(u'0' + i % 10)};
    }
    return dir;
}();

} // namespace

TEST(SkinPathOf, FollowsTheSettingsFile) {
    ASSERT_EQ(kDeepDirectory.size(), 307u);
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
        {"deep folder with Chinese names and spaces", kDeepDirectory, u"[Main]\r\nSkin=\u84dd\u8272\r\n",
         kDeepDirectory + u"\\Skins\\\u84dd\u8272.skin"},
    };
    for (const SkinPathCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToUtf8(ResolveSkinPath(c)), ToUtf8(c.expected));
    }
}

TEST(SettingsPathOf, SitsBesideTheExecutableAtAnyLength) {
    EXPECT_EQ(SettingsPathOf(u"C:\\A\\B"), u"C:\\A\\B\\config.ini");
    EXPECT_EQ(SettingsPathOf(u""), u"\\config.ini");
    // Around and far beyond the classic 259-character limit nothing is cut or refused: a
    // program installed in a deep folder keeps its settings.
    for (std::size_t settingsLength : {259u, 260u, 261u, 400u, 32000u}) {
        SCOPED_TRACE(settingsLength);
        const std::u16string dir = u"C:\\" + std::u16string(settingsLength - 3 - 11, u'd');
        const std::u16string settings = SettingsPathOf(dir);
        ASSERT_EQ(settings.size(), settingsLength);
        EXPECT_EQ(settings, dir + u"\\config.ini");
        EXPECT_EQ(SkinPathOf(dir, ReadProfileString(u"[Main]\r\nSkin=blue\r\n", u"Main", u"Skin", u"main")),
                  dir + u"\\Skins\\blue.skin");
    }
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

TEST(DecideStartAction, AHiddenStartNeverShowsARunningInstance) {
    using S = InstanceSemaphore;
    using A = StartAction;
    const struct {
        S semaphore;
        bool hidden;
        A action;
    } cases[] = {
        {S::created, false, A::runAsFirst},
        {S::created, true, A::runAsFirst},
        {S::alreadyExists, false, A::activateInstance},
        {S::alreadyExists, true, A::endQuietly},
        // An elevated instance's, or another user's in this session: one runs all the same.
        {S::accessDenied, false, A::activateInstance},
        {S::accessDenied, true, A::endQuietly},
        {S::failed, false, A::runAsFirstAndLog},
        {S::failed, true, A::runAsFirstAndLog},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "semaphore " << int(c.semaphore) << " hidden " << c.hidden);
        EXPECT_EQ(DecideStartAction(c.semaphore, c.hidden), c.action);
    }
}
