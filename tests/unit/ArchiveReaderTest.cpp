#include <gtest/gtest.h>

#include "TestSkins.h"
#include "core/ArchiveReader.h"

using namespace tavoro;
using tavoro::test::Bytes;

namespace {

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

Bytes Ascii(std::size_t n, char c = 'a') { return Bytes(n, std::uint8_t(c)); }
Bytes Wide(std::size_t n) {
    Bytes b;
    for (std::size_t i = 0; i < n; ++i) {
        b.push_back(0x34);
        b.push_back(0x12);
    }
    return b;
}

struct StringCase {
    const char* name;
    Bytes file;
    std::size_t length;
    bool wide;
};

} // namespace

TEST(ArchiveString, EveryLengthFormReadsItsCharactersAndNothingMore) {
    const std::vector<StringCase> cases = {
        {"empty", {0x00}, 0, false},
        {"one byte length 254", Concat({{0xFE}, Ascii(254)}), 254, false},
        {"255 takes the word form", Concat({{0xFF, 0xFF, 0x00}, Ascii(255)}), 255, false},
        {"word form 0x1234", Concat({{0xFF, 0x34, 0x12}, Ascii(0x1234)}), 0x1234, false},
        {"0xFFFE bytes take the 32-bit form", Concat({{0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0, 0}, Ascii(0xFFFE)}), 0xFFFE, false},
        {"32-bit form", Concat({{0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}, Ascii(0x10000)}), 0x10000, false},
        {"64-bit form", Concat({{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0, 0, 0, 0, 0}, Ascii(3)}), 3, false},
        {"utf16 short", Concat({{0xFF, 0xFE, 0xFF, 0x0A}, Wide(10)}), 10, true},
        {"utf16 empty", {0xFF, 0xFE, 0xFF, 0x00}, 0, true},
        {"utf16 word form", Concat({{0xFF, 0xFE, 0xFF, 0xFF, 0x00, 0x01}, Wide(256)}), 256, true},
        {"utf16 0xFFFE is a length after the marker", Concat({{0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF}, Wide(0xFFFE)}), 0xFFFE, true},
        {"utf16 32-bit form", Concat({{0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x01, 0x00}, Wide(0x10001)}), 0x10001, true},
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = c.file;
        file.push_back(0x5A); // the byte after the string must remain unread
        CArchiveReader ar(file);
        const std::u16string s = ar.ReadString();
        EXPECT_EQ(s.size(), c.length);
        if (c.length > 0) {
            EXPECT_EQ(s.front(), c.wide ? u'\x1234' : u'a');
        }
        EXPECT_EQ(ar.Remaining(), 1u);
        EXPECT_EQ(ar.ReadU8(), 0x5A);
    }
}

TEST(ArchiveString, WriterRoundTripsAndChoosesTheEncoding) {
    const std::u16string samples[] = {u"", u"PUSHBUTTON", u"首页", std::u16string(254, u'x'), std::u16string(255, u'x'),
                                      std::u16string(0xFFFE, u'y'), std::u16string(300, u'电')};
    for (const auto& s : samples) {
        CArchiveWriter w;
        w.String(s);
        CArchiveReader ar(w.Data());
        EXPECT_EQ(ar.ReadString(), s);
        EXPECT_EQ(ar.Remaining(), 0u);
    }
    CArchiveWriter w;
    w.String(u"PUSHBUTTON");
    EXPECT_EQ(w.Data().front(), 0x0A);
    CArchiveWriter u;
    u.String(u"PUSHBUTTON首");
    EXPECT_EQ(Bytes(u.Data().begin(), u.Data().begin() + 4), (Bytes{0xFF, 0xFE, 0xFF, 0x0B}));
}

TEST(ArchiveString, ErrorsNameTheCauseAndTheFirstByteOfTheString) {
    struct ErrorCase {
        const char* name;
        Bytes file;
        CSkinError::Cause cause;
    };
    const std::vector<ErrorCase> cases = {
        {"characters past the end", {0x05, 'a', 'b'}, CSkinError::endOfFile},
        {"length byte missing", {}, CSkinError::endOfFile},
        {"word cut short", {0xFF, 0x10}, CSkinError::endOfFile},
        {"utf16 characters past the end", {0xFF, 0xFE, 0xFF, 0x02, 0x41, 0x00, 0x42}, CSkinError::endOfFile},
        {"64-bit length above 0x7FFFFFFF", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x80, 0, 0, 0, 0},
         CSkinError::generic},
        {"huge 32-bit length is not allocated", {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0x7F}, CSkinError::endOfFile},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = {1, 2, 3};
        file.insert(file.end(), c.file.begin(), c.file.end());
        CArchiveReader ar(file);
        ar.ReadBytes(3);
        try {
            ar.ReadString();
            FAIL() << "no error";
        } catch (const CSkinError& e) {
            EXPECT_EQ(e.GetCause(), c.cause);
            EXPECT_EQ(e.GetOffset(), 3u);
        }
    }
}

TEST(ArchiveReader, FixedFieldsAreLittleEndianAndFailAtTheirFirstByte) {
    Bytes file = {0x01, 0x02, 0x03, 0x04, 0xFE, 0xFF, 0x10, 0x20, 0x30};
    CArchiveReader ar(file);
    EXPECT_EQ(ar.ReadU32(), 0x04030201u);
    EXPECT_EQ(ar.ReadI16(), -2);
    try {
        ar.ReadI32();
        FAIL() << "no error";
    } catch (const CSkinError& e) {
        EXPECT_EQ(e.GetCause(), CSkinError::endOfFile);
        EXPECT_EQ(e.GetOffset(), 6u);
    }
}

TEST(ArchiveReader, SingleByteStringsUseTheGivenCodePage) {
    Bytes file = {0x03, 'A', 0x80, 0xE9};
    CArchiveReader ar(file);
    EXPECT_EQ(ar.ReadString(), u"A€é");
    auto upper = [](std::string_view s) {
        std::u16string out;
        for (char c : s) {
            out.push_back(char16_t(c >= 'a' && c <= 'z' ? c - 32 : c));
        }
        return out;
    };
    Bytes file2 = {0x02, 'h', 'i'};
    CArchiveReader ar2(file2, upper);
    EXPECT_EQ(ar2.ReadString(), u"HI");
}
