#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/IniFile.h"
#include "core/SkinWriter.h"

using namespace tavoro;

namespace {

struct ReadCase {
    const char* name;
    std::optional<std::u16string> text; // none: there is no file
    std::u16string expected;
};

// Every case asks for the value the program reads: section "Main", key "Skin", default "main".
const std::vector<ReadCase>& ReadCases() {
    static const std::vector<ReadCase> cases = {
        {"no file gives the default", std::nullopt, u"main"},
        {"empty file gives the default", u"", u"main"},
        {"plain value", u"[Main]\r\nSkin=blue\r\n", u"blue"},
        {"section and key in lower case", u"[main]\r\nskin=blue\r\n", u"blue"},
        {"section and key in upper case", u"[MAIN]\nSKIN=blue\n", u"blue"},
        {"value keeps its letter case", u"[Main]\nSkin=BlUe\n", u"BlUe"},
        {"blanks around key and value", u"[Main]\n  Skin  =  blue  \n", u"blue"},
        {"tabs around key and value", u"[Main]\n\tSkin\t=\tblue\t\n", u"blue"},
        {"blanks inside the brackets", u"[ Main ]\nSkin=blue\n", u"blue"},
        {"blanks inside a value stay", u"[Main]\nSkin=dark blue\n", u"dark blue"},
        {"double quotes removed", u"[Main]\nSkin=\"blue\"\n", u"blue"},
        {"single quotes removed", u"[Main]\nSkin='blue'\n", u"blue"},
        {"blanks inside quotes stay", u"[Main]\nSkin=\" blue \"\n", u" blue "},
        {"only one pair of quotes", u"[Main]\nSkin=\"\"blue\"\"\n", u"\"blue\""},
        {"unpaired quote stays", u"[Main]\nSkin=\"blue\n", u"\"blue"},
        {"mixed quotes stay", u"[Main]\nSkin=\"blue'\n", u"\"blue'"},
        {"a lone quote stays", u"[Main]\nSkin=\"\n", u"\""},
        {"empty quotes give an empty value", u"[Main]\nSkin=\"\"\n", u""},
        {"empty value is not the default", u"[Main]\nSkin=\n", u""},
        {"blank value is empty", u"[Main]\nSkin=   \n", u""},
        {"key without equals sign gives the default", u"[Main]\nSkin\n", u"main"},
        {"value holding an equals sign", u"[Main]\nSkin=a=b\n", u"a=b"},
        {"missing section", u"[Other]\nSkin=blue\n", u"main"},
        {"missing key", u"[Main]\nColour=red\n", u"main"},
        {"key before any section", u"Skin=blue\n[Main]\n", u"main"},
        {"key under another section first", u"[Other]\nSkin=red\n[Main]\nSkin=blue\n", u"blue"},
        {"key under the section before another", u"[Main]\nSkin=blue\n[Other]\nSkin=red\n", u"blue"},
        {"first of two keys wins", u"[Main]\nSkin=blue\nskin=red\n", u"blue"},
        {"only the first section of a name is searched", u"[Main]\nColour=red\n[main]\nSkin=blue\n", u"main"},
        {"comment line is not the key", u"[Main]\n;Skin=red\nSkin=blue\n", u"blue"},
        {"commented-out key gives the default", u"[Main]\n;Skin=red\n", u"main"},
        {"carriage returns alone end lines", u"[Main]\rSkin=blue\r", u"blue"},
        {"no line end after the last line", u"[Main]\nSkin=blue", u"blue"},
        {"blank lines between", u"\n\n[Main]\n\n\nSkin=blue\n\n", u"blue"},
        {"text after the closing bracket", u"[Main] old\nSkin=blue\n", u"blue"},
        {"the last bracket closes the name", u"[Main]]\nSkin=blue\n", u"main"},
        {"header without a closing bracket is a key line", u"[Main]\n[Broken\nSkin=blue\n", u"blue"},
        {"DOS end-of-file mark is a blank", u"[Main]\nSkin=blue\x1A", u"blue"},
        {"a NUL ends the value", std::u16string(u"[Main]\nSkin=bl\0ue\n", 18), u"bl"},
        {"non-ASCII value", u"[Main]\nSkin=\u84dd\u8272\n", u"\u84dd\u8272"},
        {"relative parts are not touched", u"[Main]\nSkin=..\\other\n", u"..\\other"},
        {"ideographic space is not a blank", u"[Main]\nSkin=\u3000blue\n", u"\u3000blue"},
    };
    return cases;
}

std::u16string Repeat(char16_t c, std::size_t n) {
    return std::u16string(n, c);
}

} // namespace

TEST(ReadProfileString, FindsTheValueAsThePlatformReaderDoes) {
    for (const ReadCase& c : ReadCases()) {
        SCOPED_TRACE(c.name);
        std::optional<std::u16string_view> text;
        if (c.text) {
            text = *c.text;
        }
        EXPECT_EQ(ToUtf8(ReadProfileString(text, u"Main", u"Skin", u"main")), ToUtf8(c.expected));
    }
}

TEST(ReadProfileString, QueryNamesAreTrimmedAndCaseBlind) {
    const std::u16string text = u"[Main]\nSkin=blue\n";
    for (auto [section, key] : std::vector<std::pair<std::u16string, std::u16string>>{
             {u"Main", u"Skin"}, {u" Main ", u"\tSkin\t"}, {u"mAIN", u"sKIN"}}) {
        EXPECT_EQ(ReadProfileString(text, section, key, u"x"), u"blue");
    }
    EXPECT_EQ(ReadProfileString(text, u"Mai", u"Skin", u"x"), u"x");
    EXPECT_EQ(ReadProfileString(text, u"Main", u"Ski", u"x"), u"x");
    EXPECT_EQ(ReadProfileString(text, u"Main", u"Skins", u"x"), u"x");
}

TEST(ReadProfileString, CutsValuesToOneLessThanTheCapacity) {
    struct CutCase {
        const char* name;
        std::u16string value; // as written after "Skin="
        std::size_t capacity;
        std::u16string expected;
    };
    const std::vector<CutCase> cases = {
        {"3000 units cut to 2047", Repeat(u'a', 3000), kProfileValueCapacity, Repeat(u'a', 2047)},
        {"2047 units fit", Repeat(u'b', 2047), kProfileValueCapacity, Repeat(u'b', 2047)},
        {"2048 units lose one", Repeat(u'c', 2048), kProfileValueCapacity, Repeat(u'c', 2047)},
        {"quoted long value is cut after the quotes go", u"\"" + Repeat(u'd', 3000) + u"\"",
         kProfileValueCapacity, Repeat(u'd', 2047)},
        {"small buffer", u"abcdef", 4, u"abc"},
        {"buffer of one holds nothing", u"abcdef", 1, u""},
        {"no buffer holds nothing", u"abcdef", 0, u""},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string text = u"[Main]\nSkin=" + c.value + u"\n";
        EXPECT_EQ(ReadProfileString(text, u"Main", u"Skin", u"main", c.capacity), c.expected);
    }
}

TEST(ReadProfileString, TheDefaultLosesTrailingSpacesAndQuotesAndIsCut) {
    struct DefaultCase {
        std::u16string def;
        std::size_t capacity;
        std::u16string expected;
    };
    const std::vector<DefaultCase> cases = {
        {u"main  ", kProfileValueCapacity, u"main"},
        {u"  main", kProfileValueCapacity, u"  main"},
        {u"main\t", kProfileValueCapacity, u"main\t"},
        {u"\"main\"", kProfileValueCapacity, u"main"},
        {u"", kProfileValueCapacity, u""},
        {u"mainline", 5, u"main"},
    };
    for (const DefaultCase& c : cases) {
        SCOPED_TRACE(ToUtf8(c.def));
        EXPECT_EQ(ReadProfileString(std::nullopt, u"Main", u"Skin", c.def, c.capacity), c.expected);
        EXPECT_EQ(ReadProfileString(u"[Main]\nOther=1\n", u"Main", u"Skin", c.def, c.capacity), c.expected);
    }
}

namespace {

std::u16string MarkAnsi(std::string_view bytes) {
    std::u16string out = u"ansi:";
    for (unsigned char c : bytes) {
        out.push_back(c);
    }
    return out;
}

} // namespace

TEST(DecodeProfileText, ByteOrderMarksChooseTheEncoding) {
    using B = std::vector<std::uint8_t>;
    struct DecodeCase {
        const char* name;
        B bytes;
        std::u16string expected;
    };
    const std::vector<DecodeCase> cases = {
        {"no mark: ANSI", {'a', '=', 'b'}, u"ansi:a=b"},
        {"empty: ANSI", {}, u"ansi:"},
        {"UTF-8 mark", {0xEF, 0xBB, 0xBF, 'a', 0xE8, 0x93, 0x9D}, u"a\u84dd"},
        {"UTF-8 four-byte sequence", {0xEF, 0xBB, 0xBF, 0xF0, 0x9F, 0x8E, 0xAC}, u"\U0001F3AC"},
        {"UTF-8 ill-formed bytes", {0xEF, 0xBB, 0xBF, 'a', 0xFF, 'b', 0xC3}, u"a\uFFFDb\uFFFD"},
        {"UTF-8 overlong form", {0xEF, 0xBB, 0xBF, 0xC0, 0xAF, 'x'}, u"\uFFFD\uFFFDx"},
        {"UTF-8 encoded surrogate", {0xEF, 0xBB, 0xBF, 0xED, 0xA0, 0x80, 'x'}, u"\uFFFDx"},
        {"UTF-16 little-endian mark", {0xFF, 0xFE, 'a', 0, 0xDD, 0x84}, u"a\u84dd"},
        {"UTF-16 big-endian mark", {0xFE, 0xFF, 0, 'a', 0x84, 0xDD}, u"a\u84dd"},
        {"UTF-16 odd last byte is dropped", {0xFF, 0xFE, 'a', 0, 'b'}, u"a"},
        {"incomplete UTF-8 mark: ANSI", {0xEF, 0xBB}, u"ansi:\xEF\xBB"},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToUtf8(DecodeProfileText(c.bytes, MarkAnsi)), ToUtf8(c.expected));
    }
}

TEST(DecodeProfileText, ASettingsFileInUtf16IsReadLikeAnAnsiOne) {
    std::vector<std::uint8_t> bytes = {0xFF, 0xFE};
    for (char16_t c : std::u16string(u"[main]\r\nskin = \"blue\"\r\n")) {
        bytes.push_back(std::uint8_t(c));
        bytes.push_back(std::uint8_t(c >> 8));
    }
    EXPECT_EQ(ReadProfileString(DecodeProfileText(bytes, DecodeWindows1252), u"Main", u"Skin", u"main"),
              u"blue");
}
