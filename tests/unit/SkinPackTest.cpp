// skinpack: the JSON reader, manifest to skin, and the image inputs.
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Json.h"
#include "PngFile.h"
#include "SkinPack.h"
#include "TestSkins.h"
#include "core/FrameGeometry.h"
#include "core/SkinObject.h"

namespace tavoro {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

// ---------------------------------------------------------------- JSON

TEST(SkinPackJson, ReadsValuesWithTheirPositions) {
    // The leading bytes EF BB BF are a UTF-8 byte order mark, which the reader has to skip before
    // the opening brace. The text is spread over five lines so that the positions checked below
    // depend on both newline and column counting.
    const CJsonValue v = ParseJson("\xEF\xBB\xBF{\n  \"n\": -12,\n  \"s\": \"a\\n\\u00e9\\uD83D\\uDE00\\\"\",\n"
                                   "  \"list\": [true, false, null, 1.5e3, 9223372036854775808],\n"
                                   "  \"empty\": {}, \"\xE9\xA6\x96\": []\n}");
    ASSERT_EQ(v.GetKind(), CJsonValue::object);
    ASSERT_EQ(v.Members().size(), 5u);
    EXPECT_EQ(v.Members()[0].first, "n"); // members keep their order
    // Find returns a pointer, so a member missing here would be dereferenced as null. Only the
    // lookups of "missing" and of the multi-byte name test the pointer itself.
    const CJsonValue& n = *v.Find("n");
    EXPECT_TRUE(n.IsInteger());
    EXPECT_EQ(n.Integer(), -12);
    EXPECT_EQ(n.Position().line, 2);
    // Columns are 1-based and point at the value, not at the name: two spaces, "n" with its
    // quotes, the colon and a space fill columns 1 to 7, so the minus sign is at 8.
    EXPECT_EQ(n.Position().column, 8);
    EXPECT_EQ(v.Find("s")->String(), "a\n\xC3\xA9\xF0\x9F\x98\x80\"");
    const auto& list = v.Find("list")->Items();
    ASSERT_EQ(list.size(), 5u);
    EXPECT_TRUE(list[0].Bool());
    EXPECT_FALSE(list[1].Bool());
    EXPECT_EQ(list[2].GetKind(), CJsonValue::null);
    EXPECT_EQ(list[3].GetKind(), CJsonValue::number);
    // 1.5e3 equals 1500 but still does not count as an integer. NumberText keeps the number as it
    // was spelled.
    EXPECT_FALSE(list[3].IsInteger());
    EXPECT_EQ(list[3].NumberText(), "1.5e3");
    EXPECT_FALSE(list[4].IsInteger()); // does not fit in 64 bits
    EXPECT_EQ(list[4].Position().line, 4);
    EXPECT_EQ(list[4].Position().column, 38);
    EXPECT_TRUE(v.Find("empty")->Members().empty());
    // A multi-byte character counts as one column.
    const CJsonValue* cjk = v.Find("\xE9\xA6\x96");
    ASSERT_NE(cjk, nullptr);
    // The name's three bytes take one column, which puts the bracket at 21. Counting bytes would
    // give 23.
    EXPECT_EQ(cjk->Position().column, 21);
    EXPECT_EQ(v.Find("missing"), nullptr);
}

// Each case pairs a broken text with the exact place to blame and a fragment of the message, so
// the rest of the wording can change without breaking the test.
TEST(SkinPackJson, RefusesFaultsAtTheirPosition) {
    struct Case {
        const char* text;
        int line, column;
        const char* message;
    };
    // The position is where the fault becomes certain. A trailing comma is reported at the closing
    // bracket after it, as in {"a": 1,} where the brace is at column 9, and a duplicate at the
    // second name. An unclosed string points back to its opening quote. The invalid UTF-8 rows
    // hold a lead byte without its continuation, an overlong form (C0 AF), an encoded surrogate
    // (ED A0 80) and a sequence cut short by the quote.
    const Case cases[] = {
        {"", 1, 1, "empty"},
        {"  \n ", 2, 2, "empty"},
        {"{\"a\": 1,}", 1, 9, "trailing comma"},
        {"[1, 2,]", 1, 7, "trailing comma"},
        {"{\"a\" 1}", 1, 6, "':' was expected"},
        {"{\"a\": 1 \"b\": 2}", 1, 9, "',' or '}'"},
        {"[1 2]", 1, 4, "',' or ']'"},
        {"[1, 2", 1, 6, "end of file"},
        {"{\"a\": tru}", 1, 7, "unknown word 'tru'"},
        {"{'a': 1}", 1, 2, "member name in double quotes"},
        {"{\"a\": \"x\\q\"}", 1, 9, "unknown escape"},
        {"{\"a\": 01}", 1, 7, "leading zeros"},
        {"[-]", 1, 3, "digit"},
        {"[1.]", 1, 4, "decimal point"},
        {"[1e+]", 1, 5, "exponent"},
        {"[\"\\uD800\"]", 1, 3, "high surrogate"},
        {"[\"\\uDC00\"]", 1, 3, "low surrogate"},
        {"[\"\\u12G4\"]", 1, 7, "four hexadecimal digits"},
        {"{\"a\": 1, \"a\": 2}", 1, 10, "duplicate member \"a\""},
        {"[\"open]", 1, 2, "not closed"},
        {"[\"line\nbreak\"]", 1, 7, "span lines"},
        {"[\"tab\there\"]", 1, 6, "control character"},
        {"[\"\xC3\x28\"]", 1, 3, "invalid UTF-8"},
        {"[\"\xC0\xAF\"]", 1, 3, "invalid UTF-8"},
        {"[\"\xED\xA0\x80\"]", 1, 3, "invalid UTF-8"},
        {"[\"\xE9\xA6\"]", 1, 3, "invalid UTF-8"},
        {"\n\n   \"\xE9\xA6\x96\" x", 3, 8, "after the end"},
        {"[1] [2]", 1, 5, "after the end"},
        {"[@]", 1, 2, "unexpected '@'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ParseJson(c.text);
            // Reached only when ParseJson accepts the text. It records a failure without leaving
            // the loop, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const CJsonError& e) {
            EXPECT_EQ(e.Position().line, c.line);
            EXPECT_EQ(e.Position().column, c.column);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(SkinPackJson, LimitsNesting) {
    // Sixty levels must stay legal, which fixes a lower bound for the limit without tying the test
    // to its exact value.
    EXPECT_NO_THROW(ParseJson(std::string(60, '[') + std::string(60, ']')));
    try {
        // None of these brackets is closed, so the depth check has to fire while they are still
        // being opened. Without it the input would be read to its end and give a different
        // message, or a recursive reader could run out of stack.
        ParseJson(std::string(100000, '['));
        ADD_FAILURE() << "no error";
    } catch (const CJsonError& e) {
        EXPECT_NE(std::string(e.what()).find("nested too deeply"), std::string::npos);
    }
}

// ---------------------------------------------------------------- manifests and images

class SkinPackFiles : public ::testing::Test {
protected:
    // mkdtemp overwrites the six X characters in the buffer it is given, so the pattern must be a
    // writable string, and m_dir is taken from it only after the call. Each test gets a new folder
    // and cannot see files left by another.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "skinpack-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing and turning a passed test
        // into a failed one.
        fs::remove_all(m_dir, ec);
    }

    // The name is taken as UTF-8 by going through u8string, whatever the narrow encoding of the
    // platform. Missing parent folders are created, so names such as "img/b.bmp" work directly.
    // The stream is a temporary that closes at the end of its statement, so the file is complete
    // before the path is returned.
    fs::path Write(const std::string& name, const Bytes& bytes) const {
        const fs::path p = m_dir / fs::path(std::u8string(name.begin(), name.end()));
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return p;
    }
    // Going through Write keeps the bytes exactly as given, which matters for tests that count
    // lines and columns.
    fs::path WriteText(const std::string& name, const std::string& text) const {
        return Write(name, Bytes(text.begin(), text.end()));
    }

    // Every pixel differs, so a shifted or mirrored copy cannot pass.
    static CImage Pattern(int w, int h, int seed) {
        CImage img = CImage::Filled(w, h, 0);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // The first component follows x, the second y, and the seed moves the first by 40
                // so that images with different seeds differ too. The casts wrap at 256: seed 9
                // starts at 360, which is stored as 104.
                img.At(x, y) = MakePixel(std::uint8_t(seed * 40 + x), std::uint8_t(y * 7 + 3), std::uint8_t(x * 13 + y));
            }
        }
        return img;
    }

    // The sizes are asserted first because equal pixel vectors alone could not tell a 2 by 6 image
    // from a 6 by 2 one. A failed ASSERT leaves only this helper, and the calling test goes on.
    static void ExpectSamePixels(const CImage& got, const CImage& want) {
        ASSERT_EQ(got.width, want.width);
        ASSERT_EQ(got.height, want.height);
        EXPECT_EQ(got.pixels, want.pixels);
    }

    fs::path m_dir;
};

// A manifest in which every field has a value of its own, and images of both kinds.
constexpr const char* kFullManifest = R"({
  "initialSize": [800, 600],
  "maxSize": [1600, 1200],
  "minSize": [400, 300],
  "title": "Tavoro \u5f71\u89c6",
  "frameKey": "#102030",
  "browserMargins": [5, 31, 7, 9],
  "frame": {
    "topLeft": "img/tl.png", "topRight": "img/tr.bmp", "bottomLeft": "img/bl.bmp",
    "bottomRight": "img/br32.bmp", "top": "img/t.png", "right": null, "bottom": "img/b.bmp",
    "left": "img/tail.bmp"
  },
  "buttons": [
    {"name": "TAB_HOME", "type": "PUSHBUTTON", "rect": [150, 6, 262, 36], "key": "#FF00FF",
     "caption": "首页", "url": "https://tv.tavoro.example/",
     "bitmaps": ["img/b0.png", "img/b1.bmp", null]},
    {"name": "BUTTON_MAXIMIZE", "rect": [80, -4, 44, 32], "key": "#A1B2C3",
     "anchors": {"left": 2, "top": 4, "right": 2, "bottom": -7},
     "bitmaps": ["img/b0.png", "img/b1.bmp", "img/b0.png", "img/b1.bmp", "img/b0.png", "img/b1.bmp"]}
  ]
})";

// Packs the full manifest, loads the result with the application's own CSkinObject and compares
// each field with what went in. Writer and loader are thus tested against each other, and distinct
// values reveal swapped fields.
TEST_F(SkinPackFiles, RoundTripGivesBackEveryField) {
    // Every image has its own seed, so a picture stored in the wrong slot is noticed even when the
    // sizes match.
    const CImage tl = Pattern(9, 6, 1), t = Pattern(2, 6, 2), b0 = Pattern(4, 3, 3);
    // The PNGs are written before any call to Write, which would otherwise create this folder.
    fs::create_directories(m_dir / "img");
    WritePng(m_dir / "img/tl.png", tl);
    WritePng(m_dir / "img/t.png", t);
    WritePng(m_dir / "img/b0.png", b0);
    const Bytes tr = EncodeBmp(Pattern(7, 6, 4)), bl = EncodeBmp(Pattern(5, 5, 5));
    const Bytes br32 = EncodeBmp(Pattern(6, 5, 6), 32), b = EncodeBmp(Pattern(3, 2, 7));
    const Bytes b1 = EncodeBmp(Pattern(4, 3, 8));
    Bytes tail = EncodeBmp(Pattern(2, 2, 9));
    // Taken before the extra bytes are added, because only this much of the file is expected in
    // the packed skin.
    const std::size_t tailUsed = tail.size();
    tail.insert(tail.end(), {0xDE, 0xAD}); // bytes some editors append after the pixels
    Write("img/tr.bmp", tr);
    Write("img/bl.bmp", bl);
    Write("img/br32.bmp", br32);
    Write("img/b.bmp", b);
    Write("img/b1.bmp", b1);
    Write("img/tail.bmp", tail);
    const fs::path manifest = WriteText("skin.json", kFullManifest);

    const CPackedSkin packed = PackSkin(manifest);
    CSkinObject skin;
    // The result is empty on success and holds the error otherwise, hence the assertion that it is
    // false.
    const auto error = skin.LoadFromMemory(packed.bytes);
    ASSERT_FALSE(error) << error->what();

    EXPECT_EQ(skin.m_sizeInitial, (CSize{800, 600}));
    EXPECT_EQ(skin.m_sizeMax, (CSize{1600, 1200}));
    EXPECT_EQ(skin.m_sizeMin, (CSize{400, 300}));
    EXPECT_EQ(skin.m_strTitle, u"Tavoro 影视");
    // Stored blue, green, red from the low byte up.
    EXPECT_EQ(skin.m_crTransparent & 0xFFFFFF, 0x102030u);
    // The three sizes take 3 x 2 x 4 = 24 bytes, the UTF-16 string header 4, and the nine UTF-16
    // units of the title 18, so the key starts at offset 46. Its first byte is 0x30, the blue part
    // of #102030.
    EXPECT_EQ(packed.bytes[24 + 4 + 18], 0x30); // the key's first byte, after the sizes and the UTF-16 title
    EXPECT_EQ(skin.m_rcBrowserMargins, (CRect{5, 31, 7, 9}));

    ExpectSamePixels(skin.m_bmpTopLeft, tl);
    EXPECT_EQ(skin.m_bmpTopLeft.bitCount, 24); // a PNG becomes a 24-bit BMP
    ExpectSamePixels(skin.m_bmpTop, t);
    EXPECT_TRUE(skin.m_bmpRight.IsNull());
    // BMP inputs are embedded byte for byte, up to the end of their pixels.
    auto embedded = [&](const CImage& img) {
        // The loader records where in its input each bitmap was found. These offsets are only
        // meaningful against packed.bytes, the buffer passed to LoadFromMemory.
        return Bytes(packed.bytes.begin() + std::ptrdiff_t(img.sourceOffset),
                     packed.bytes.begin() + std::ptrdiff_t(img.sourceOffset + img.sourceLength));
    };
    EXPECT_EQ(embedded(skin.m_bmpTopRight), tr);
    EXPECT_EQ(embedded(skin.m_bmpBottomLeft), bl);
    EXPECT_EQ(embedded(skin.m_bmpBottomRight), br32);
    EXPECT_EQ(skin.m_bmpBottomRight.bitCount, 32);
    EXPECT_EQ(embedded(skin.m_bmpBottom), b);
    EXPECT_EQ(embedded(skin.m_bmpLeft), Bytes(tail.begin(), tail.begin() + std::ptrdiff_t(tailUsed)));

    ASSERT_EQ(skin.m_arrButtons.size(), 2u);
    const CButtonInfo& tab = skin.m_arrButtons[0];
    EXPECT_EQ(tab.m_strName, u"TAB_HOME");
    EXPECT_EQ(tab.m_strType, u"PUSHBUTTON");
    EXPECT_EQ(tab.m_strCaption, u"首页");
    EXPECT_EQ(tab.m_strUrl, u"https://tv.tavoro.example/");
    EXPECT_EQ(tab.m_rcButton, (CRect{150, 6, 262, 36}));
    // #FF00FF reads the same in either byte order. The second button's key is the one that shows
    // which end red is stored at.
    EXPECT_EQ(tab.m_crTransparent, 0x00FF00FFu);
    // This button has no "anchors" member, and leaving it out is the same as giving four zeros.
    EXPECT_EQ(tab.m_nAnchorLeft, 0);
    EXPECT_EQ(tab.m_nAnchorTop, 0);
    EXPECT_EQ(tab.m_nAnchorRight, 0);
    EXPECT_EQ(tab.m_nAnchorBottom, 0);
    ASSERT_EQ(tab.m_pBitmaps.size(), 3u);
    ExpectSamePixels(tab.m_pBitmaps[0], b0);
    EXPECT_EQ(embedded(tab.m_pBitmaps[1]), b1);
    EXPECT_TRUE(tab.m_pBitmaps[2].IsNull());

    const CButtonInfo& max = skin.m_arrButtons[1];
    EXPECT_EQ(max.m_strName, u"BUTTON_MAXIMIZE");
    // Type, caption and url are optional in the manifest and load as empty strings when absent.
    EXPECT_EQ(max.m_strType, u"");
    EXPECT_EQ(max.m_strCaption, u"");
    EXPECT_EQ(max.m_strUrl, u"");
    // The left side, 80, is greater than the right, 44, and the top is negative. Such a rectangle
    // must pass through as written, neither reordered nor clamped, since its sides are resolved
    // against their anchors later.
    EXPECT_EQ(max.m_rcButton, (CRect{80, -4, 44, 32}));
    EXPECT_EQ(max.m_crTransparent, 0x00C3B2A1u); // a COLORREF: red in the low byte
    EXPECT_EQ(max.m_nAnchorLeft, 2);
    EXPECT_EQ(max.m_nAnchorTop, 4);
    EXPECT_EQ(max.m_nAnchorRight, 2);
    EXPECT_EQ(max.m_nAnchorBottom, -7);
    ASSERT_EQ(max.m_pBitmaps.size(), 6u);
    ExpectSamePixels(max.m_pBitmaps[4], b0);
    EXPECT_EQ(embedded(max.m_pBitmaps[5]), b1);

    // Every file read is reported, for the build's dependency tracking.
    EXPECT_EQ(packed.inputs.size(), 1u + 7u + 8u);
    // The total above is the manifest, seven frame images (the right one is null) and eight button
    // looks: two for the first button, whose third is null, and six for the second. A file used
    // several times is listed each time, so b0.png counts four times. The manifest comes first.
    EXPECT_EQ(packed.inputs.front(), manifest);
}

TEST_F(SkinPackFiles, StringsAreSingleByteWhenAsciiAndUtf16Otherwise) {
    WritePng(m_dir / "p.png", Pattern(2, 2, 1));
    const std::string frame = R"("frame": {"topLeft": "p.png", "topRight": "p.png", "bottomLeft": "p.png",
        "bottomRight": "p.png", "top": "p.png", "right": "p.png", "bottom": "p.png", "left": "p.png"})";
    struct Case {
        const char* title;
        Bytes prefix; // the title's bytes in the file, from offset 24
    };
    // An ASCII string is one length byte and its characters, and an empty one is a single zero.
    // Any other string starts with FF FE FF, then a length in UTF-16 units, then each unit with
    // its low byte first, so U+5F71 is stored as 71 5F. The é would fit in one byte but is not
    // ASCII, so it takes the long form too. The doubled backslashes leave the escapes for the JSON
    // reader to decode.
    const Case cases[] = {
        {"Tavoro", {6, 'T', 'a', 'v', 'o', 'r', 'o'}},
        {"", {0}},
        {"\\u5f71\\u89c6", {0xFF, 0xFE, 0xFF, 2, 0x71, 0x5F, 0xC6, 0x89}},
        {"caf\\u00e9", {0xFF, 0xFE, 0xFF, 4, 'c', 0, 'a', 0, 'f', 0, 0xE9, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The title stands near the end of this manifest yet is expected at offset 24, so the
        // order of the members must not influence the packed layout.
        const fs::path manifest = WriteText("m.json", std::string(R"({"initialSize": [1, 2], "maxSize": [0, 0],
            "minSize": [0, 0], "frameKey": "#FF00FF", "browserMargins": [0, 0, 0, 0], "buttons": [],
            "title": ")") + c.title + "\", " + frame + "}");
        const Bytes bytes = PackSkin(manifest).bytes;
        // Checked first so that the iterator range below stays inside the buffer.
        ASSERT_GT(bytes.size(), 24 + c.prefix.size());
        EXPECT_EQ(Bytes(bytes.begin() + 24, bytes.begin() + 24 + std::ptrdiff_t(c.prefix.size())), c.prefix);
    }
}

// PNG colour types other than RGB, written with libpng's own converters.
TEST_F(SkinPackFiles, PngInputsOfAnyColourTypeKeepExactColours) {
    struct Case {
        const char* name;
        png_uint_32 format;
    };
    const Case cases[] = {{"gray", PNG_FORMAT_GRAY}, {"rgba", PNG_FORMAT_RGBA}, {"bgr", PNG_FORMAT_BGR},
                          {"palette", PNG_FORMAT_RGB_COLORMAP}};
    // Grey levels only, so every format can hold them exactly; the palette has three entries.
    const std::uint8_t levels[6] = {0, 255, 17, 0, 255, 200};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        png_image desc;
        // libpng's simplified interface needs the structure zeroed and its version set before use,
        // or the write is refused.
        std::memset(&desc, 0, sizeof desc);
        desc.version = PNG_IMAGE_VERSION;
        desc.width = 3;
        desc.height = 2;
        desc.format = c.format;
        // One channel for grey, three for BGR and four for RGBA. The palette format takes the
        // other branch below, with one index per pixel.
        const int channels = int(PNG_IMAGE_PIXEL_CHANNELS(c.format));
        std::vector<std::uint8_t> pixels, colormap;
        for (std::uint8_t level : levels) {
            if (c.format == PNG_FORMAT_RGB_COLORMAP) {
                // Each level is replaced by its index in the colour map set up below: 0 is entry
                // 0, 255 is entry 1, 17 is entry 2 and 200 is entry 3. The two lists must stay in
                // step.
                pixels.push_back(level == 0 ? 0 : level == 255 ? 1 : level == 17 ? 2 : 3);
            } else {
                for (int k = 0; k < channels; ++k) {
                    // The fourth channel is alpha. It is fully opaque here because a translucent
                    // pixel is an error for a skin image.
                    pixels.push_back(k == 3 ? 255 : level);
                }
            }
        }
        if (c.format == PNG_FORMAT_RGB_COLORMAP) {
            colormap = {0, 0, 0, 255, 255, 255, 17, 17, 17, 200, 200, 200};
            desc.colormap_entries = 4;
        }
        const fs::path p = m_dir / (std::string(c.name) + ".png");
        // The first zero keeps the samples from being converted to 8 bits, which they already are,
        // and the second lets libpng work out the row stride for tightly packed rows.
        ASSERT_TRUE(png_image_write_to_file(&desc, p.c_str(), 0, pixels.data(), 0,
                                            colormap.empty() ? nullptr : colormap.data()))
            << desc.message;
        const Bytes file = ReadWholeFile(p);
        const CImage img = DecodePng(file);
        ASSERT_EQ(img.width, 3);
        ASSERT_EQ(img.height, 2);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(img.pixels[std::size_t(i)], MakePixel(levels[i], levels[i], levels[i])) << "pixel " << i;
        }
    }
}

TEST_F(SkinPackFiles, BadManifestsAreReportedWithFileAndPosition) {
    WritePng(m_dir / "ok.png", Pattern(3, 3, 1));
    CImage seeThrough = Pattern(3, 3, 2);
    std::vector<std::uint8_t> alpha(9, 255);
    // Index 4 in a 3 by 3 image is row 1, column 1, which is the pixel (1, 1) named in the
    // expected message.
    alpha[4] = 128;
    WritePng(m_dir / "alpha.png", seeThrough, alpha);
    WriteText("text.png", "hello");
    test::BmpSpec noPixels;
    // A BMP with a well-formed header but no pixels, so it is refused for being empty and not for
    // being malformed.
    noPixels.width = 0;
    noPixels.height = 0;
    Write("empty.bmp", test::MakeBmp(noPixels));
    test::BmpSpec jpeg;
    jpeg.compression = 4;
    jpeg.sizeImage = 4;
    jpeg.bits = {1, 2, 3, 4};
    Write("jpeg.bmp", test::MakeBmp(jpeg));
    Bytes cut = EncodeBmp(Pattern(4, 4, 3));
    // The header still promises all the rows, so the pixel data now runs past the end of the file.
    cut.resize(cut.size() - 5);
    Write("cut.bmp", cut);

    // A valid manifest whose lines the cases replace; line numbers below refer to it.
    const std::vector<std::string> base = {
        "{",
        "  \"initialSize\": [1000, 680],",
        "  \"maxSize\": [0, 0],",
        "  \"minSize\": [640, 420],",
        "  \"title\": \"Tavoro\",",
        "  \"frameKey\": \"#FF00FF\",",
        "  \"browserMargins\": [6, 36, 6, 6],",
        "  \"frame\": {\"topLeft\": \"ok.png\", \"topRight\": \"ok.png\", \"bottomLeft\": \"ok.png\", "
        "\"bottomRight\": \"ok.png\", \"top\": \"ok.png\", \"right\": \"ok.png\", \"bottom\": \"ok.png\", "
        "\"left\": \"ok.png\"},",
        "  \"buttons\": [",
        "    {\"name\": \"BUTTON_EXIT\", \"rect\": [42, 4, 6, 32], \"key\": \"#FF00FF\",",
        "     \"bitmaps\": [\"ok.png\", \"ok.png\", \"ok.png\"]}",
        "  ]",
        "}",
    };
    struct Case {
        int line; // 1-based line of base to replace, or 0 to use text as the whole manifest
        std::string text;
        std::string where; // "line:column"
        std::string message;
    };
    // The argument is inserted as raw JSON, so a path brings its own quotes and "3" stays a
    // number. The value always starts at column 24, the position the frame cases expect.
    auto frameWith = [](const std::string& topLeft) {
        return "  \"frame\": {\"topLeft\": " + topLeft +
               ", \"topRight\": \"ok.png\", \"bottomLeft\": \"ok.png\", \"bottomRight\": \"ok.png\", "
               "\"top\": \"ok.png\", \"right\": \"ok.png\", \"bottom\": \"ok.png\", \"left\": \"ok.png\"},";
    };
    // An unknown member or a wrong value is reported at the value, so "titel" gives 5:12. A
    // missing member has no place of its own and is reported at the object that lacks it, 1:1 for
    // the root. Faults inside an image file are reported where the manifest names that image. A
    // minSize of 640 by 420 conflicts with a maxSize of 600 by 400, but not with the base's [0,
    // 0]. The number of looks required depends on the button's name.
    const Case cases[] = {
        {0, "[1, 2]", "1:1", "must be a JSON object"},
        {0, "{\"title\": \"x\",,}", "1:15", "member name"},
        {5, "  \"titel\": \"Tavoro\",", "5:12", "unknown member \"titel\""},
        {5, "", "1:1", "lacks the member \"title\""},
        {5, "  \"title\": 7,", "5:12", "title must be a string, found a number"},
        {2, "  \"initialSize\": [1000],", "2:18", "array of 2 integers"},
        {2, "  \"initialSize\": [1000.5, 680],", "2:19", "must be an integer"},
        {2, "  \"initialSize\": [-1, 680],", "2:19", "from 0 to"},
        {3, "  \"maxSize\": [600, 400],", "4:14", "minSize is larger than maxSize"},
        {6, "  \"frameKey\": \"FF00FF\",", "6:15", "\"#RRGGBB\""},
        {6, "  \"frameKey\": \"#FF00FG\",", "6:15", "\"#RRGGBB\""},
        {7, "  \"browserMargins\": [6, 36, -6, 6],", "7:29", "from 0 to"},
        {8, "  \"frame\": {\"topLeft\": \"ok.png\"},", "8:12", "frame lacks the member \"topRight\""},
        {8, frameWith("3"), "8:24", "frame.topLeft must be an image path or null"},
        {8, frameWith("\"missing.png\""), "8:24", "missing.png: cannot open"},
        {8, frameWith("\"text.png\""), "8:24", "neither a PNG nor a BMP"},
        {8, frameWith("\"alpha.png\""), "8:24", "pixel (1, 1) is not opaque"},
        {8, frameWith("\"empty.bmp\""), "8:24", "no pixel data"},
        {8, frameWith("\"jpeg.bmp\""), "8:24", "cannot display this BMP"},
        {8, frameWith("\"cut.bmp\""), "8:24", "bad BMP"},
        {8, frameWith("\".\""), "8:24", "is a folder"},
        {10, "    {\"name\": \"BUTTON_EXIT\", \"rect\": [42, 4, 6, 32], \"key\": \"#FF00FF\", \"tpye\": \"\",", "10:79",
         "unknown member \"tpye\" in buttons[0]"},
        {10, "    {\"name\": \"BUTTON_EXIT\", \"rect\": [42, 4, 6], \"key\": \"#FF00FF\",", "10:37",
         "buttons[0].rect must be an array of 4 integers"},
        {10, "    {\"name\": \"BUTTON_EXIT\", \"rect\": [42, 4, 6, 32],", "10:5", "lacks the member \"key\""},
        {10, "    {\"name\": \"BUTTON_EXIT\", \"rect\": [42, 4, 6, 32], \"key\": \"#FF00FF\", \"anchors\": {\"left\": 40000},",
         "10:91", "buttons[0].anchors.left must be an integer from -32768 to 32767"},
        {10, "    {\"name\": \"BUTTON_EXIT\", \"rect\": [42, 4, 6, 32], \"key\": \"#FF00FF\", \"anchors\": {\"middle\": 2},",
         "10:93", "unknown member \"middle\""},
        {11, "     \"bitmaps\": [\"ok.png\", \"ok.png\"]}", "11:17", "at least 3 looks"},
        {10, "    {\"name\": \"BUTTON_MAXIMIZE\", \"rect\": [42, 4, 6, 32], \"key\": \"#FF00FF\",", "11:17",
         "at least 6 looks"},
        {11, "     \"bitmaps\": [\"ok.png\", \"ok.png\", \"nope.bmp\"]}", "11:38", "buttons[0].bitmaps[2]: "},
    };
    for (const Case& c : cases) {
        std::string text;
        if (c.line == 0) {
            text = c.text;
        } else {
            for (std::size_t i = 0; i < base.size(); ++i) {
                // Each line gets its newline even when the replacement is empty, so deleting the
                // title leaves the numbers of the following lines unchanged.
                text += (int(i) + 1 == c.line ? c.text : base[i]) + "\n";
            }
        }
        SCOPED_TRACE(text);
        const fs::path manifest = WriteText("bad.json", text);
        try {
            PackSkin(manifest);
            ADD_FAILURE() << "no error";
        } catch (const CSkinPackError& e) {
            const std::string what = e.what();
            // rfind with start 0 can match only at the beginning, so this is a prefix test: the
            // message must open with file:line:column, the form in which editors and build tools
            // recognise an error position.
            EXPECT_EQ(what.rfind(manifest.generic_string() + ":" + c.where + ": ", 0), 0u) << what;
            EXPECT_NE(what.find(c.message), std::string::npos) << what;
        }
    }
}

TEST_F(SkinPackFiles, UnreadableManifestNamesTheFile) {
    try {
        // Nothing was read, so there is no line or column to give, and the message goes straight
        // from the path to the reason.
        PackSkin(m_dir / "none.json");
        ADD_FAILURE() << "no error";
    } catch (const CSkinPackError& e) {
        EXPECT_EQ(std::string(e.what()).rfind((m_dir / "none.json").generic_string() + ": cannot open", 0), 0u)
            << e.what();
    }
}

TEST(SkinPackDepfile, NamesTargetAndInputsWithSpacesEscaped) {
    // The output is a make rule with one input per line, joined by backslashes before the
    // newlines. The space in "my image.png" needs its own backslash, or make would read two file
    // names.
    EXPECT_EQ(MakeDepfile("/b/main.skin", {"/s/manifest.json", "/s/my image.png"}),
              "/b/main.skin: \\\n  /s/manifest.json \\\n  /s/my\\ image.png\n");
}

// ---------------------------------------------------------------- the default skin

// The built-in skin is what every user sees first; these are the promises it has to keep.
TEST(SkinPackDefaultSkin, PacksLoadsAndFitsTogether) {
    // This reads the real manifest from the source tree, so editing the default skin can fail this
    // test without any change to the code.
    const CPackedSkin packed = PackSkin(fs::path(TAVORO_SOURCE_DIR) / "skins/default/manifest.json");
    CSkinObject skin;
    ASSERT_FALSE(skin.LoadFromMemory(packed.bytes));

    EXPECT_EQ(skin.m_strTitle, u"Tavoro");
    EXPECT_EQ(skin.m_crTransparent & 0xFFFFFF, test::kMagenta);
    // The overlap check at the end lays the buttons out at the minimum size, which therefore has
    // to be a real size and not zero.
    EXPECT_GT(skin.m_sizeMin.cx, 0);
    EXPECT_FALSE(skin.IsFixedSize());

    // Rounded corners: the outermost pixel of each corner is cut, the window's middle is not.
    for (const CSize size : {skin.m_sizeInitial, skin.m_sizeMin}) {
        // BuildWindowRegion takes the height before the width, while Contains takes x before y.
        const CRegion shape = skin.BuildWindowRegion(size.cy, size.cx);
        EXPECT_FALSE(shape.Contains(0, 0));
        EXPECT_FALSE(shape.Contains(size.cx - 1, 0));
        EXPECT_FALSE(shape.Contains(0, size.cy - 1));
        EXPECT_FALSE(shape.Contains(size.cx - 1, size.cy - 1));
        // The middle of the top edge must belong to the window, so only the corners may be cut and
        // not a whole row.
        EXPECT_TRUE(shape.Contains(size.cx / 2, 0));
        EXPECT_TRUE(shape.Contains(size.cx / 2, size.cy / 2));
    }

    std::vector<std::u16string> names;
    int tabs = 0;
    for (const CButtonInfo& b : skin.m_arrButtons) {
        SCOPED_TRACE(ToUtf8(b.m_strName));
        names.push_back(b.m_strName);
        // An ASSERT, because the first bitmap is indexed further down and a button without any
        // would be read out of bounds.
        ASSERT_GE(b.m_pBitmaps.size(), b.RequiredBitmaps());
        // Every look fills the button's rectangle exactly, and the shape leaves it clickable.
        const CRect r = AnchorButtonRect(b, skin.m_sizeInitial.cx, skin.m_sizeInitial.cy);
        for (const CImage& look : b.m_pBitmaps) {
            EXPECT_EQ(look.width, r.Width());
            EXPECT_EQ(look.height, r.Height());
        }
        const CImage& normal = b.m_pBitmaps[0];
        // If the centre had the button's key colour it would be transparent there. The key is a
        // COLORREF with red in the low byte, so it has to be converted before it can be compared
        // with a pixel.
        EXPECT_NE(normal.At(normal.width / 2, normal.height / 2), ColorRefToPixel(b.m_crTransparent));
        if (b.IsTab()) {
            ++tabs;
            EXPECT_EQ(b.m_strUrl.rfind(u"https://", 0), 0u);
            EXPECT_NE(b.m_strUrl.find(u".example/"), std::u16string::npos);
            EXPECT_FALSE(b.m_strCaption.empty());
        } else {
            // With both sides tied to the window's right edge, the button moves with that edge and
            // keeps its width when the window is resized.
            EXPECT_EQ(b.m_nAnchorLeft, kAnchorRight);
            EXPECT_EQ(b.m_nAnchorRight, kAnchorRight);
        }
    }
    EXPECT_GE(tabs, 2);
    for (const char16_t* name : {u"BUTTON_MINIMIZE", u"BUTTON_MAXIMIZE", u"BUTTON_EXIT"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << ToUtf8(name);
    }

    // At the smallest size no two buttons overlap, and all stay inside the title bar.
    const int cx = skin.m_sizeMin.cx, cy = skin.m_sizeMin.cy;
    for (std::size_t i = 0; i < skin.m_arrButtons.size(); ++i) {
        const CRect a = AnchorButtonRect(skin.m_arrButtons[i], cx, cy);
        EXPECT_GE(a.left, 0);
        EXPECT_LE(a.right, cx);
        // The top browser margin is the height of the strip above the browser area, so a button
        // reaching below it would cover the page.
        EXPECT_LE(a.bottom, skin.m_rcBrowserMargins.top);
        // Starting at i + 1 compares each pair once and never a button with itself.
        for (std::size_t j = i + 1; j < skin.m_arrButtons.size(); ++j) {
            const CRect b = AnchorButtonRect(skin.m_arrButtons[j], cx, cy);
            // Two rectangles are apart when one lies wholly to the left of, to the right of, above
            // or below the other. The comparisons include equality, so buttons that share an edge,
            // such as one ending at 42 and the next starting at 42, do not overlap.
            EXPECT_TRUE(a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top)
                << i << " overlaps " << j;
        }
    }
}

} // namespace
} // namespace tavoro
