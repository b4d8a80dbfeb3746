#include <gtest/gtest.h>

#include <cstdint>
#include <cwctype>
#include <string>
#include <vector>

#include "core/NavigationRules.h"
#include "core/SkinWriter.h"

using namespace tavoro;

TEST(SuppressesNextNavigation, OnlyTheMarkerInAnyAsciiCase) {
    const std::vector<std::pair<std::u16string, bool>> cases = {
        {u"RIVI", true},
        {u"rivi", true},
        {u"RiVi", true},
        {u"rIvI", true},
        {u"", false},
        {u"RIVI ", false},
        {u" RIVI", false},
        {u"RIV", false},
        {u"RIVIS", false},
        {u"http://example.com/RIVI", false},
        {u"RIVI/", false},
        // Only A-Z fold: a fullwidth or a dotless i is another character.
        {u"\uFF32IVI", false},
        {u"R\u0131VI", false},
        {u"R\u0130VI", false},
        // Letters that fold to 'I' outside ASCII under some locales must not match either.
        {u"RIV\u00CD", false},
        {std::u16string(u"RI\0I", 4), false},
    };
    for (const auto& [url, expected] : cases) {
        SCOPED_TRACE(ToUtf8(url));
        EXPECT_EQ(SuppressesNextNavigation(url), expected);
    }
}

namespace {

bool CrtSpace(char16_t c) {
    return std::iswspace(wint_t(c)) != 0;
}

} // namespace

TEST(IsWebPageUrl, OnlyAbsoluteHttpAndHttpsAddressesWithAHost) {
    const std::vector<std::pair<std::u16string, bool>> cases = {
        {u"http://a/b", true},
        {u"https://tv.tavoro.example/x?y#z", true},
        {u"HTTP://A/", true},
        {u"hTtPs://127.0.0.1:8080", true},
        {u"http://[::1]/", true},
        {u"http://", false},
        {u"http:///path", false},
        {u"http://?q", false},
        {u"http:// a", false},
        {u"http:\\\\host\\x", false},
        {u"http:/a", false},
        {u"httpx://a", false},
        {u"https:a", false},
        {u"javascript:alert(1)", false},
        {u"JavaScript:location='http://a/'", false},
        {u"vbscript:msgbox(1)", false},
        {u"file:///C:/Windows/win.ini", false},
        {u"res://ieframe.dll/navcancl.htm", false},
        {u"about:blank", false},
        {u"\\\\host\\share\\x", false},
        {u"C:\\Windows", false},
        {u"ftp://a/b", false},
        {u" http://a/", false}, // callers trim first
        {u"", false},
    };
    for (const auto& [url, web] : cases) {
        EXPECT_EQ(IsWebPageUrl(url), web) << ToUtf8(url);
    }
}

TEST(IsKeyLeavingTheWindow, OnlyCtrlNOAndLWithoutAlt) {
    const struct {
        unsigned vk;
        bool ctrl, alt, leaves;
    } cases[] = {
        {'N', true, false, true},   {'O', true, false, true},   {'L', true, false, true},
        {'N', false, false, false}, {'L', false, false, false}, {'N', true, true, false},
        {'O', true, true, false},   {'F', true, false, false},  {'P', true, false, false},
        {'A', true, false, false},  {'V', true, false, false},  {0x74 /* F5 */, false, false, false},
        {0x25 /* Left */, false, true, false}, {'n', true, false, false}, // a key code, not a character
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsKeyLeavingTheWindow(c.vk, c.ctrl, c.alt), c.leaves) << c.vk << " ctrl " << c.ctrl << " alt " << c.alt;
    }
}

TEST(OpenUrlRequestTarget, TrimsBlanksAtBothEnds) {
    const std::vector<std::pair<std::u16string, std::u16string>> cases = {
        {u"http://a/b", u"http://a/b"},
        {u"  http://a/b\t\r\n", u"http://a/b"},
        {u"\v\fhttp://a/ b \t", u"http://a/ b"},
        {u" \t \r\n", u""},
        {u"", u""},
        // A request may start with '-': unlike the command line it has no switches.
        {u" -x ", u"-x"},
        {u"RIVI", u"RIVI"},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(ToUtf8(name));
        EXPECT_EQ(OpenUrlRequestTarget(name), expected);
        EXPECT_EQ(OpenUrlRequestTarget(name, &CrtSpace), expected);
    }
}

TEST(CommandLineUrl, TheWholeTrimmedTextUnlessEmptyOrASwitch) {
    const std::vector<std::pair<std::u16string, std::u16string>> cases = {
        {u" http://a/b", u"http://a/b"},
        {u"  http://a/b  c  ", u"http://a/b  c"},
        {u"\"http://a/b\"", u"http://a/b"},
        {u" \"http://a/b c\" ", u"http://a/b c"},
        {u"\"http://a/b", u"\"http://a/b"},
        {u"\"\"", u""},
        {u"\"", u"\""},
        {u"", u""},
        {u" \t ", u""},
        {u" -h", u""},
        {u" -h http://a/b", u""},
        {u"-", u""},
        {u" --url=http://a/b", u""},
        {u" x-y", u"x-y"},
        {u" h", u"h"},
    };
    for (const auto& [line, expected] : cases) {
        SCOPED_TRACE(ToUtf8(line));
        EXPECT_EQ(CommandLineUrl(line, &CrtSpace), expected);
    }
}

TEST(ErrorPage, ItsAddressAndItsRetryLinkAreKnownWhereverTheProgramLies) {
    EXPECT_EQ(ErrorPageUrl(u"C:\\Program Files\\Tavoro\\Tavoro.exe"),
              u"res://C:\\Program Files\\Tavoro\\Tavoro.exe/error.htm");
    struct Case {
        std::u16string url;
        bool errorPage;
        bool retry;
    };
    const std::vector<Case> cases = {
        {ErrorPageUrl(u"C:\\a\\Tavoro.exe"), true, false},
        {u"RES://c:/a/renamed.exe/ERROR.HTM", true, false},
        {u"res://C:\\a\\Tavoro.exe/retry.htm", false, true},
        {u"Res://x.exe/Retry.Htm", false, true},
        // Not the program's pages: another scheme, another name, nothing before the name.
        {u"http://example.test/error.htm", false, false},
        {u"http://example.test/retry.htm", false, false},
        {u"res://x.exe/error.html", false, false},
        {u"res://x.exe/myerror.htm", false, false},
        {u"res:///error.htm", false, false},
        {u"res://", false, false},
        {u"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.url));
        EXPECT_EQ(IsErrorPageUrl(c.url), c.errorPage);
        EXPECT_EQ(IsErrorPageRetryUrl(c.url), c.retry);
    }
}

TEST(ControlMissingMessage, NamesTheCauseAndTheResult) {
    struct Case {
        std::int32_t hr;
        std::u16string cause;
        std::u16string code;
    };
    const std::vector<Case> cases = {
        {std::int32_t(0x80040154u), u"没有注册", u"0x80040154"},
        {std::int32_t(0x8007007Eu), u"程序文件缺失或已损坏", u"0x8007007E"},
        {std::int32_t(0x800401F9u), u"程序文件缺失或已损坏", u"0x800401F9"},
        {std::int32_t(0x800401F0u), u"OLE 不可用", u"0x800401F0"},
        {std::int32_t(0x80004005u), u"无法启动", u"0x80004005"},
        {std::int32_t(0x0000000Au), u"无法启动", u"0x0000000A"},
    };
    for (const Case& c : cases) {
        const std::u16string text = ControlMissingMessage(c.hr);
        SCOPED_TRACE(ToUtf8(text));
        EXPECT_NE(text.find(c.cause), std::u16string::npos);
        EXPECT_NE(text.find(c.code), std::u16string::npos);
        // The program works on without pages; the user is told so.
        EXPECT_NE(text.find(u"仍可使用"), std::u16string::npos);
    }
}
