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

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes AnsiBytes(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

Bytes Utf8Bytes(std::u16string_view s) {
    Bytes b = {0xEF, 0xBB, 0xBF};
    const std::string utf8 = ToUtf8(std::u16string(s));
    b.insert(b.end(), utf8.begin(), utf8.end());
    return b;
}

Bytes Utf16Bytes(std::u16string_view s, bool bigEndian) {
    Bytes b = bigEndian ? Bytes{0xFE, 0xFF} : Bytes{0xFF, 0xFE};
    for (char16_t c : s) {
        const std::uint8_t lo = std::uint8_t(c), hi = std::uint8_t(c >> 8);
        b.push_back(bigEndian ? hi : lo);
        b.push_back(bigEndian ? lo : hi);
    }
    return b;
}

} // namespace

TEST(DecodeSettingsFile, ReadsUpToTheLastWholeLineWithinTheLimit) {
    struct CutCase {
        const char* name;
        Bytes bytes;
        std::size_t limit;
        std::u16string expected;
    };
    const std::vector<CutCase> cases = {
        {"shorter than the limit: all of it", AnsiBytes("a=1\nb=2"), 16, u"ansi:a=1\nb=2"},
        {"exactly the limit: all of it", AnsiBytes("a=1\nb=22"), 8, u"ansi:a=1\nb=22"},
        {"the limit cuts a line: it is dropped", AnsiBytes("a=1\nb=22\nc=3"), 7, u"ansi:a=1\n"},
        {"a line end right after the limit keeps the line", AnsiBytes("a=1\nb=22\nc=3"), 8,
         u"ansi:a=1\nb=22"},
        {"a line ending at the limit keeps its end", AnsiBytes("a=1\nb=22\nc=3"), 9, u"ansi:a=1\nb=22\n"},
        {"the limit between CR and LF", AnsiBytes("a=1\r\nb=2"), 4, u"ansi:a=1\r"},
        {"carriage returns alone end lines", AnsiBytes("a=1\rb=22\rc"), 7, u"ansi:a=1\r"},
        {"no line end within the limit: nothing", AnsiBytes("abcdefghij\n"), 5, u"ansi:"},
        {"a limit of nothing", AnsiBytes("a=1\n"), 0, u"ansi:"},
        {"UTF-8: a character cut by the limit goes with its line", Utf8Bytes(u"a=1\n\u84dd\u8272=2\n"),
         3 + 4 + 4, u"a=1\n"},
        {"UTF-8: the mark does not count as a line", Utf8Bytes(u"abc"), 4, u""},
        {"UTF-8: a limit inside the mark gives nothing", Utf8Bytes(u"a\nb"), 2, u"ansi:"},
        {"UTF-16: a limit inside a unit cuts before it", Utf16Bytes(u"a\nbc\nd", false), 2 + 7, u"a\n"},
        {"UTF-16: a line end unit right after the limit", Utf16Bytes(u"a\nbc\nd", false), 2 + 8, u"a\nbc"},
        {"UTF-16: bytes 0D and 0A inside other units are no line ends",
         Utf16Bytes(u"a\n\u0a0d\u0d0a\u0a00xyz", false), 2 + 10, u"a\n"},
        {"UTF-16 big-endian", Utf16Bytes(u"a\nb\u0a0d\u0d0acd", true), 2 + 11, u"a\n"},
        {"UTF-16 big-endian: a line end unit right after the limit", Utf16Bytes(u"a\nb\u0d0a\nc", true),
         2 + 8, u"a\nb\u0d0a"},
        {"UTF-16: a surrogate pair cut by the limit goes with its line",
         Utf16Bytes(u"a\n\U0001F3AC\n", false), 2 + 6, u"a\n"},
        {"UTF-16: a limit inside the mark gives nothing", Utf16Bytes(u"a\n", false), 1, u"ansi:"},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToUtf8(DecodeSettingsFile(c.bytes, MarkAnsi, c.limit)), ToUtf8(c.expected));
    }
}

namespace {

enum class Encoding { Ansi, Utf8, Utf16Le, Utf16Be };

// The text in the encoding, with its byte-order mark when `marked`.
Bytes Encode(std::u16string_view text, Encoding e, bool marked = true) {
    Bytes b;
    switch (e) {
    case Encoding::Ansi:
        b = AnsiBytes(ToUtf8(std::u16string(text)));
        break;
    case Encoding::Utf8:
        b = Utf8Bytes(text);
        break;
    case Encoding::Utf16Le:
        b = Utf16Bytes(text, false);
        break;
    case Encoding::Utf16Be:
        b = Utf16Bytes(text, true);
        break;
    }
    const std::size_t mark = e == Encoding::Ansi ? 0 : e == Encoding::Utf8 ? 3 : 2;
    return marked ? b : Bytes(b.begin() + std::ptrdiff_t(mark), b.end());
}

// A settings file: `head`, then one comment line that fills the file up to byte `offset`,
// then `rest` from there on.
Bytes Layout(Encoding e, std::u16string_view head, std::size_t offset, std::u16string_view rest) {
    Bytes b = Encode(head, e);
    const std::size_t unit = e == Encoding::Utf16Le || e == Encoding::Utf16Be ? 2 : 1;
    const std::size_t units = (offset - b.size()) / unit;
    const Bytes filler = Encode(u";" + std::u16string(units - 3, u'x') + u"\r\n", e, false);
    b.insert(b.end(), filler.begin(), filler.end());
    const Bytes tail = Encode(rest, e, false);
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

} // namespace

TEST(DecodeSettingsFile, ASettingsFileWithAHugeTailGivesTheValuesOfItsFirst64KB) {
    ASSERT_EQ(kMaxSettingsFileSize, 65536u);
    const std::u16string bulk = std::u16string(200000, u'z') + u"\r\n";
    struct BigCase {
        const char* name;
        std::u16string head;
        // Where `rest` starts: a byte offset, given the size of `rest`'s first line in bytes.
        std::size_t (*offset)(std::size_t firstLine, std::size_t unit);
        std::u16string rest;
        std::u16string expected;
        std::u16string whole; // what all of the file would give
    };
    auto far = [](std::size_t, std::size_t) -> std::size_t { return 100000; };
    auto endsAtTheLimit = [](std::size_t line, std::size_t) { return kMaxSettingsFileSize - line; };
    auto cutByTheLimit = [](std::size_t line, std::size_t unit) {
        return kMaxSettingsFileSize - line + unit;
    };
    const std::vector<BigCase> cases = {
        {"the value near the start, a huge tail after it", u"[Main]\r\nSkin=blue\r\n", far,
         u"Skin=late\r\n" + bulk, u"blue", u"blue"},
        {"a value only in the tail is not read", u"[Main]\r\nColour=red\r\n", far, u"Skin=late\r\n" + bulk,
         u"main", u"late"},
        {"the value line ends exactly at the limit", u"[Main]\r\n", endsAtTheLimit, u"Skin=blue\r\n" + bulk,
         u"blue", u"blue"},
        {"the value line cut by the limit is not read", u"[Main]\r\n", cutByTheLimit, u"Skin=blue\r\n" + bulk,
         u"main", u"blue"},
    };
    for (const BigCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (Encoding e : {Encoding::Ansi, Encoding::Utf8, Encoding::Utf16Le, Encoding::Utf16Be}) {
            SCOPED_TRACE(int(e));
            const std::size_t unit = e == Encoding::Utf16Le || e == Encoding::Utf16Be ? 2 : 1;
            const std::size_t firstLine = Encode(u"Skin=blue", e, false).size();
            const Bytes bytes = Layout(e, c.head, c.offset(firstLine, unit), c.rest);
            ASSERT_GT(bytes.size(), kMaxSettingsFileSize);
            EXPECT_EQ(
                ReadProfileString(DecodeProfileText(bytes, DecodeWindows1252), u"Main", u"Skin", u"main"),
                c.whole);
            EXPECT_EQ(ToUtf8(ReadProfileString(DecodeSettingsFile(bytes, DecodeWindows1252), u"Main", u"Skin",
                                               u"main")),
                      ToUtf8(c.expected));
            // The program reads no more of the file than this; it makes no difference.
            const std::span<const std::uint8_t> head(bytes.data(), kSettingsReadSize);
            EXPECT_EQ(DecodeSettingsFile(head, DecodeWindows1252),
                      DecodeSettingsFile(bytes, DecodeWindows1252));
        }
    }
}
