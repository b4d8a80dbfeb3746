#include <gtest/gtest.h>

#include <climits>

#include "TestSkins.h"
#include "core/Dib.h"

using namespace tavoro;
using namespace tavoro::test;

namespace {

constexpr Pixel kRed = MakePixel(0xFF, 0, 0);
constexpr Pixel kGreen = MakePixel(0, 0xFF, 0);
constexpr Pixel kBlue = MakePixel(0, 0, 0xFF);
constexpr Pixel kWhite = MakePixel(0xFF, 0xFF, 0xFF);

CImage ReadOne(const Bytes& file, std::size_t* consumed = nullptr) {
    CArchiveReader ar(file);
    CImage img = ReadBitmap(ar);
    if (consumed) {
        *consumed = ar.Tell();
    }
    return img;
}

std::vector<Pixel> Rows(const CImage& img) { return img.pixels; }

} // namespace

// Every format is a 2 x 2 image: top row red, green; bottom row blue, white.
TEST(Dib, DecodesEveryFormatTheDisplayConversionAccepts) {
    const std::vector<Pixel> expected = {kRed, kGreen, kBlue, kWhite};
    const std::vector<std::uint32_t> palette = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF};
    struct Case {
        const char* name;
        BmpSpec bmp;
    };
    const std::vector<Case> cases = {
        {"24-bit bottom-up", {2, 2, 24, 0, 0, 0, 40, {}, 0, {0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0}}},
        {"24-bit top-down", {2, -2, 24, 0, 0, 0, 40, {}, 0, {0, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0}}},
        {"32-bit", {2, 2, 32, 0, 0, 0, 40, {}, 0, {0xFF, 0, 0, 9, 0xFF, 0xFF, 0xFF, 9, 0, 0, 0xFF, 9, 0, 0xFF, 0, 9}}},
        {"32-bit bitfields", {2, 2, 32, 3, 0, 0, 40, {0xFF000000, 0x00FF0000, 0x0000FF00}, 0,
                              {0, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0}}},
        {"16-bit 555", {2, 2, 16, 0, 0, 0, 40, {}, 0, {0x1F, 0x00, 0xFF, 0x7F, 0x00, 0x7C, 0xE0, 0x03}}},
        {"16-bit 565 bitfields", {2, 2, 16, 3, 0, 0, 40, {0xF800, 0x07E0, 0x001F}, 0,
                                  {0x1F, 0x00, 0xFF, 0xFF, 0x00, 0xF8, 0xE0, 0x07}}},
        {"8-bit", {2, 2, 8, 0, 0, 4, 40, palette, 0, {2, 3, 0, 0, 0, 1, 0, 0}}},
        {"4-bit", {2, 2, 4, 0, 0, 4, 40, palette, 0, {0x23, 0, 0, 0, 0x01, 0, 0, 0}}},
        {"1-bit", {2, 2, 1, 0, 0, 0, 40, {0x000000FF, 0x00FFFFFF}, 0, {0x40, 0, 0, 0, 0x40, 0, 0, 0}}},
        {"RLE8", {2, 2, 8, 1, 12, 4, 40, palette, 0, {1, 2, 1, 3, 0, 0, 1, 0, 1, 1, 0, 1}}},
        {"RLE4", {2, 2, 4, 2, 8, 4, 40, palette, 0, {2, 0x23, 0, 0, 2, 0x01, 0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Pixel> want = expected;
        if (std::string(c.name) == "1-bit") {
            want = {kBlue, kWhite, kBlue, kWhite};
        }
        const CImage img = ReadOne(MakeBmp(c.bmp));
        ASSERT_EQ(img.width, 2);
        ASSERT_EQ(img.height, 2);
        EXPECT_EQ(Rows(img), want);
    }
}

TEST(Dib, RunLengthCodesAbsoluteRunsDeltasAndClipping) {
    const std::vector<std::uint32_t> palette = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF};
    // 4 x 3, bottom row first: an absolute run 1, 2, 3 and one pixel 0; end of line; a delta
    // of (1, 1); then a run of 9 pixels that must clip at the right edge.
    BmpSpec rle8{4, 3, 8, 1, 0, 4, 40, palette, 0,
                 {0, 3, 1, 2, 3, 0, 1, 0, 0, 0, 0, 2, 1, 1, 9, 3, 0, 1}};
    rle8.sizeImage = std::uint32_t(rle8.bits.size());
    const CImage img = ReadOne(MakeBmp(rle8));
    ASSERT_EQ(img.width, 4);
    // Bottom row (y = 2): green, blue, white, red.
    EXPECT_EQ(img.At(0, 2), kGreen);
    EXPECT_EQ(img.At(1, 2), kBlue);
    EXPECT_EQ(img.At(2, 2), kWhite);
    EXPECT_EQ(img.At(3, 2), kRed);
    // After the end of line, the delta moves from (0, row 1) to (1, row 2): the middle row
    // stays black and the top row gets white from x = 1 on, the overflow dropped.
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(img.At(x, 1), 0u) << x;
    }
    EXPECT_EQ(img.At(0, 0), 0u);
    EXPECT_EQ(img.At(1, 0), kWhite);
    EXPECT_EQ(img.At(3, 0), kWhite);

    // RLE4 absolute run of 3 nibbles takes 2 bytes, padded to a word.
    BmpSpec rle4{4, 1, 4, 2, 0, 4, 40, palette, 0, {0, 3, 0x12, 0x30, 1, 0x00, 0, 1}};
    rle4.sizeImage = std::uint32_t(rle4.bits.size());
    const CImage img4 = ReadOne(MakeBmp(rle4));
    EXPECT_EQ(Rows(img4), (std::vector<Pixel>{kGreen, kBlue, kWhite, kRed}));

    // Data that ends in the middle of a code, or indices beyond the table, stay harmless.
    BmpSpec ragged{4, 2, 8, 1, 0, 2, 40, {0x00FF0000, 0x0000FF00}, 0, {2, 7, 0, 2, 5}};
    ragged.sizeImage = std::uint32_t(ragged.bits.size());
    const CImage imgR = ReadOne(MakeBmp(ragged));
    EXPECT_EQ(imgR.At(0, 1), 0u); // index 7 is outside the 2-entry table: black
}

TEST(Dib, ConsumesExactlyOffsetToBitsPlusImageSize) {
    struct Case {
        const char* name;
        BmpSpec bmp;
        std::size_t extent;
        int width;
    };
    const std::vector<Case> cases = {
        // 3 x 2 at 24 bits: rows of 12 bytes.
        {"24-bit 3x2 computed size", {3, 2, 24, 0, 0, 0, 40, {}, 0, Bytes(24, 7)}, 54 + 24, 3},
        {"24-bit 1x1 takes 58 bytes", {1, 1, 24, 0, 0, 0, 40, {}, 0, Bytes(4, 7)}, 58, 1},
        {"biSizeImage larger than needed", {1, 1, 24, 0, 10, 0, 40, {}, 0, Bytes(10, 7)}, 64, 1},
        {"gap after the colour table", {1, 1, 8, 0, 0, 1, 40, {0x00123456}, 6, Bytes(4, 0)}, 14 + 40 + 4 + 6 + 4, 1},
        {"4-bit with 5 colours", {2, 1, 4, 0, 0, 5, 40, {1, 2, 3, 4, 5}, 0, Bytes(4, 0x34)}, 14 + 40 + 20 + 4, 2},
        {"zero width gives no bitmap", {0, 5, 24, 0, 0, 0, 40, {}, 0, {}}, 54, 0},
        {"zero height gives no bitmap", {5, 0, 24, 0, 0, 0, 40, {}, 0, {}}, 54, 0},
        {"zero width, height INT_MIN", {0, INT_MIN, 24, 0, 0, 0, 40, {}, 0, {}}, 54, 0},
        {"zero width, height INT_MIN, with pixels", {0, INT_MIN, 24, 0, 4, 0, 40, {}, 0, Bytes(4, 0)}, 58, 0},
        {"unknown compression gives no bitmap", {1, 1, 24, 4, 4, 0, 40, {}, 0, Bytes(4, 0)}, 58, 0},
        {"bit count 2 gives no bitmap", {1, 1, 2, 0, 4, 0, 40, {}, 0, Bytes(4, 0)}, 58, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = MakeBmp(c.bmp);
        ASSERT_EQ(file.size(), c.extent);
        file.push_back(0xAB);
        std::size_t consumed = 0;
        const CImage img = ReadOne(file, &consumed);
        EXPECT_EQ(consumed, c.extent);
        EXPECT_EQ(img.IsNull() ? 0 : img.width, c.width);
        EXPECT_EQ(img.sourceLength, c.extent);
    }
    // The file-size field is never looked at.
    Bytes wrongSize = MakeBmp({1, 1, 24, 0, 0, 0, 40, {}, 0, {1, 2, 3, 0}});
    wrongSize[2] = wrongSize[3] = wrongSize[4] = wrongSize[5] = 0;
    EXPECT_EQ(ReadOne(wrongSize).At(0, 0), MakePixel(3, 2, 1));
}

TEST(Dib, ColourEntriesFollowTheBitCountUnlessGiven) {
    struct Case {
        int bitCount;
        std::uint32_t clrUsed;
        int entries;
    };
    for (const Case& c : std::vector<Case>{{1, 0, 2}, {4, 0, 16}, {8, 0, 256}, {4, 5, 5}, {16, 0, 0}, {24, 0, 0},
                                           {32, 0, 0}, {24, 3, 3}}) {
        SCOPED_TRACE(c.bitCount);
        BmpSpec s{1, 1, c.bitCount, 0, 4, c.clrUsed, 40, std::vector<std::uint32_t>(std::size_t(c.entries), 0), 0,
                  Bytes(4, 0)};
        Bytes file = MakeBmp(s);
        CArchiveReader ar(file);
        CDib dib;
        dib.Read(ar);
        EXPECT_EQ(dib.ColorEntries(), c.entries);
        EXPECT_EQ(ar.Remaining(), 0u);
    }
}

TEST(Dib, MalformedAndHostileHeadersAreFormatErrorsAtTheBitmapsFirstByte) {
    struct Case {
        const char* name;
        Bytes file;
        std::string message; // a part of the message
    };
    Bytes coreHeader = MakeBmp({1, 1, 24, 0, 0, 0, 12, {}, 0, Bytes(4, 0)});
    Bytes v5Header = MakeBmp({1, 1, 24, 0, 0, 0, 124, {}, 0, Bytes(4, 0)});
    Bytes notBm = MakeBmp({1, 1, 24, 0, 0, 0, 40, {}, 0, Bytes(4, 0)});
    notBm[0] = 'P';
    Bytes shortPixels = MakeBmp({4, 4, 24, 0, 0, 0, 40, {}, 0, Bytes(47, 0)});
    Bytes huge = MakeBmp({1, 1, 24, 0, 3000000000u, 0, 40, {}, 0, Bytes(4, 0)});
    Bytes wide = MakeBmp({1 << 30, 1, 24, 0, 0, 0, 40, {}, 0, Bytes(4, 0)});
    Bytes wideRle = MakeBmp({1 << 30, 4, 8, 1, 2, 1, 40, {0}, 0, {0, 1}});
    Bytes negative = MakeBmp({-4, 1, 24, 0, 0, 0, 40, {}, 0, Bytes(16, 0)});
    Bytes manyColours = MakeBmp({1, 1, 8, 0, 0, 0x40000000, 40, {1, 2}, 0, Bytes(4, 0)});
    Bytes tableMissing = MakeBmp({1, 1, 8, 0, 0, 0, 40, {1, 2, 3}, 0, Bytes(4, 0)});
    Bytes smallSizeImage = MakeBmp({4, 4, 24, 0, 8, 0, 40, {}, 0, Bytes(8, 0)});
    Bytes shortHeader = MakeBmp({1, 1, 24, 0, 0, 0, 40, {}, 0, Bytes(4, 0)});
    shortHeader[10] = 30; // offset to bits inside the information header
    Bytes headerPastEnd = MakeBmp({1, 1, 24, 0, 0, 0, 40, {}, 0, {}});
    headerPastEnd.resize(40);
    const std::vector<Case> cases = {
        {"13 bytes", Bytes(13, 'B'), kDibErrorSize},
        {"not BM", notBm, kDibErrorType},
        {"core header", coreHeader, kDibErrorOs2},
        {"v5 header", v5Header, kDibErrorOs2},
        {"pixels cut short", shortPixels, "cut short"},
        {"biSizeImage of 3 GB", huge, "cut short"},
        {"width 2^30", wide, "too large"},
        {"width 2^30 run-length", wideRle, "too large"},
        {"negative width", negative, "negative"},
        {"biClrUsed beyond the block", manyColours, "colour table"},
        {"colour table beyond the block", tableMissing, "colour table"},
        {"biSizeImage smaller than the rows", smallSizeImage, "shorter than its image"},
        {"offset inside the information header", shortHeader, "shorter than its information header"},
        {"header past the end", headerPastEnd, "cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = {9, 9, 9};
        file.insert(file.end(), c.file.begin(), c.file.end());
        CArchiveReader ar(file);
        ar.ReadBytes(3);
        try {
            ReadBitmap(ar);
            FAIL() << "no error";
        } catch (const CSkinError& e) {
            EXPECT_EQ(e.GetCause(), CSkinError::badBitmap);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_EQ(e.GetOffset(), 3u);
        }
    }
}

namespace {

// A run-length bitmap (8 or 4 bits) with the four-colour palette and the given codes.
CImage DecodeRle(int w, int h, int bitCount, const Bytes& codes) {
    const std::vector<std::uint32_t> palette = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF};
    BmpSpec s{w, h, bitCount, bitCount == 8 ? 1u : 2u, std::uint32_t(codes.size()), 4, 40, palette, 0, codes};
    return ReadOne(MakeBmp(s));
}

} // namespace

// Once a row is full, nothing more lands on it until the end of line, whatever the data says;
// a delta never leaves the image; the next row starts at its left edge again.
TEST(Dib, RunLengthRowsThatOverflowStayFullUntilTheEndOfLine) {
    constexpr Pixel k0 = 0;
    struct Case {
        const char* name;
        int bitCount;
        Bytes codes;
        std::vector<Pixel> want; // 3 x 2, top row first
    };
    const std::vector<Case> cases = {
        {"a run past the row, then pixels, then the next row",
         8,
         {2, 1, 200, 2, 1, 3, 0, 0, 1, 3, 0, 1},
         {kWhite, k0, k0, kGreen, kGreen, kBlue}},
        {"a delta up from a full row keeps it full",
         8,
         {3, 1, 0, 2, 0, 1, 1, 2, 0, 1},
         {k0, k0, k0, kGreen, kGreen, kGreen}},
        {"a delta past the right edge, then pixels, then the next row",
         8,
         {0, 2, 250, 0, 2, 3, 0, 0, 2, 1, 0, 1},
         {kGreen, kGreen, k0, k0, k0, k0}},
        {"a delta up out of the image ends the data",
         8,
         {1, 2, 0, 2, 0, 5, 1, 3, 0, 1},
         {k0, k0, k0, kBlue, k0, k0}},
        {"an end of line above the top row ends the data",
         8,
         {0, 0, 0, 0, 3, 3, 0, 1},
         {k0, k0, k0, k0, k0, k0}},
        {"an absolute run past the row is cut and its bytes skipped",
         8,
         {0, 5, 1, 2, 3, 1, 2, 0, 1, 1, 0, 0, 2, 3, 0, 1},
         {kWhite, kWhite, k0, kGreen, kBlue, kWhite}},
        {"4-bit runs and absolute runs past the row",
         4,
         {9, 0x12, 0, 0, 0, 5, 0x33, 0x21, 0x10, 0, 0, 1},
         {kWhite, kWhite, kBlue, kGreen, kBlue, kGreen}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CImage img = DecodeRle(3, 2, c.bitCount, c.codes);
        ASSERT_EQ(img.width, 3);
        EXPECT_EQ(Rows(img), c.want);
    }
}

// A bitmap one pixel wide whose bottom row goes on for 8.5 million runs of 255 pixels with no
// end of line (17 MB of codes): counted pixel by pixel, the column would pass INT_MAX (and in an
// optimised build wrap round to write before the image). Every run after the first finds the
// row full and costs nothing more.
TEST(Dib, RunLengthDataThatClaimsBillionsOfPixelsInOneRowIsDroppedRunByRun) {
    const std::size_t runs = 8500000;
    Bytes codes(2 + 2 * runs, 0);
    codes[0] = 1;
    codes[1] = 1; // the one pixel the row has room for: index 1
    for (std::size_t i = 2; i < codes.size(); i += 2) {
        codes[i] = 0xFF; // 255 pixels of index 0, each time
    }
    // 1000 deltas of 255 columns each, then the top row: one pixel of index 2.
    for (std::size_t i = 0; i < 1000; ++i) {
        codes.insert(codes.end(), {0, 2, 0xFF, 0});
    }
    codes.insert(codes.end(), {0, 0, 1, 2, 0, 1});
    const CImage img = DecodeRle(1, 2, 8, codes);
    ASSERT_EQ(img.width, 1);
    EXPECT_EQ(Rows(img), (std::vector<Pixel>{kBlue, kGreen}));
}
