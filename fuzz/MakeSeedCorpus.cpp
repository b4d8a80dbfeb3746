// Writes the fuzzers' seed inputs: small skins, bitmaps of every kind the decoder knows and
// settings files in each encoding. Usage: tavoro_fuzz_seeds OUT_DIR [DEFAULT_SKIN]
// (OUT_DIR gets skin/, bmp/ and ini/; the default skin, when given, is copied in as it is).
// fuzz/corpus was made in the fuzz tree with
//   cmake --build build/fuzz --target tavoro_fuzz_seeds
//   build/fuzz/bin/tavoro_fuzz_seeds fuzz/corpus build/host/skins/main.skin
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../tests/unit/TestSkins.h"

using namespace tavoro;
using namespace tavoro::test;

namespace {

namespace fs = std::filesystem;

void Write(const fs::path& path, const Bytes& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
        std::exit(1);
    }
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

std::vector<std::uint32_t> GreyTable(int n) {
    std::vector<std::uint32_t> t;
    for (int i = 0; i < n; ++i) {
        const std::uint32_t v = std::uint32_t(i * 255 / (n > 1 ? n - 1 : 1));
        t.push_back(v | v << 8 | v << 16);
    }
    return t;
}

std::vector<std::pair<std::string, Bytes>> Bitmaps() {
    std::vector<std::pair<std::string, Bytes>> out;
    auto add = [&](const char* name, const BmpSpec& s) { out.push_back({name, MakeBmp(s)}); };
    add("bpp1.bmp", {.width = 8,
                     .height = 4,
                     .bitCount = 1,
                     .table = {0x000000, 0xFFFFFF},
                     .bits = {0xA5, 0, 0, 0, 0x5A, 0, 0, 0, 0xF0, 0, 0, 0, 0x0F, 0, 0, 0}});
    add("bpp4.bmp", {.width = 5,
                     .height = 3,
                     .bitCount = 4,
                     .table = GreyTable(16),
                     .bits = {0x01, 0x23, 0x40, 0, 0x56, 0x78, 0x90, 0, 0xAB, 0xCD, 0xE0, 0}});
    add("bpp8-4colours.bmp", {.width = 6,
                              .height = 2,
                              .bitCount = 8,
                              .clrUsed = 4,
                              .table = GreyTable(4),
                              .bits = {0, 1, 2, 3, 7, 1, 0, 0, 3, 2, 1, 0, 3, 2, 0, 0}});
    add("bpp16-555.bmp",
        {.width = 3,
         .height = 2,
         .bitCount = 16,
         .bits = {0x1F, 0x00, 0xE0, 0x03, 0x00, 0x7C, 0, 0, 0xFF, 0x7F, 0x00, 0x00, 0x10, 0x42, 0, 0}});
    add("bpp16-565-bitfields.bmp",
        {.width = 3,
         .height = 2,
         .bitCount = 16,
         .compression = 3,
         .table = {0xF800, 0x07E0, 0x001F},
         .bits = {0x1F, 0x00, 0xE0, 0x07, 0x00, 0xF8, 0, 0, 0xFF, 0xFF, 0x00, 0x00, 0x10, 0x84, 0, 0}});
    const Bytes rgb24 = {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0, 0, 0,
                         0xFF, 0x00, 0xFF, 0x10, 0x20, 0x30, 0xFF, 0xFF, 0xFF, 0, 0, 0};
    add("bpp24.bmp", {.width = 3, .height = 2, .bitCount = 24, .bits = rgb24});
    add("bpp24-topdown.bmp", {.width = 3, .height = -2, .bitCount = 24, .bits = rgb24});
    add("bpp24-gap.bmp", {.width = 3, .height = 2, .bitCount = 24, .gap = 6, .bits = rgb24});
    add("bpp32.bmp", {.width = 2,
                      .height = 2,
                      .bitCount = 32,
                      .bits = {0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0x11, 0x22, 0x33, 0xFF}});
    add("bpp32-10bit-bitfields.bmp",
        {.width = 2,
         .height = -2,
         .bitCount = 32,
         .compression = 3,
         .table = {0x3FF00000, 0x000FFC00, 0x000003FF},
         .bits = {0xFF, 0x03, 0, 0, 0, 0xFC, 0x0F, 0, 0, 0, 0xF0, 0x3F, 0x55, 0x55, 0x55, 0x15}});
    // Encoded runs, an absolute run (padded to a word), a delta, ends of line and of bitmap.
    const Bytes rle8 = {3, 1, 0, 3, 2, 1, 2, 0, 0, 0, 0, 2, 1, 1, 2, 3, 0, 0, 8, 2, 0, 1};
    add("rle8.bmp", {.width = 8,
                     .height = 4,
                     .bitCount = 8,
                     .compression = 1,
                     .sizeImage = std::uint32_t(rle8.size()),
                     .clrUsed = 4,
                     .table = GreyTable(4),
                     .bits = rle8});
    const Bytes rle4 = {5, 0x12, 0, 5, 0x34, 0x56, 0x70, 0, 0, 0, 0, 2, 2, 1, 3, 0xF0, 0, 0, 8, 0x9A, 0, 1};
    add("rle4.bmp", {.width = 8,
                     .height = 4,
                     .bitCount = 4,
                     .compression = 2,
                     .sizeImage = std::uint32_t(rle4.size()),
                     .table = GreyTable(16),
                     .bits = rle4});
    out.push_back({"empty.bmp", EmptyBmp()});
    out.push_back({"two-in-a-row.bmp", Concat({MakeBmp({.width = 2,
                                                        .height = 1,
                                                        .bitCount = 1,
                                                        .table = {0x000000, 0xFFFFFF},
                                                        .bits = {0x40, 0, 0, 0}}),
                                               MakeBmp({.width = 1, .height = 1, .bits = {1, 2, 3, 0}})})});
    return out;
}

CSkinSource FixedSizeSkin() {
    CSkinSource s;
    s.initial = s.max = s.min = {400, 300};
    s.title = u"Fixed";
    s.frameKey = kMagenta;
    s.margins = {4, 24, 4, 4};
    // Corners in the less common encodings; the 1-bit one has the key in its colour table.
    s.frame[0] = MakeBmp({.width = 8,
                          .height = 4,
                          .bitCount = 1,
                          .table = {0x000000, 0xFF00FF},
                          .bits = {0x80, 0, 0, 0, 0xC0, 0, 0, 0, 0xE0, 0, 0, 0, 0xF0, 0, 0, 0}});
    const Bytes rle8 = {2, 1, 6, 0, 0, 0, 8, 0, 0, 0, 8, 0, 0, 1};
    s.frame[1] = MakeBmp({.width = 8,
                          .height = 4,
                          .bitCount = 8,
                          .compression = 1,
                          .sizeImage = std::uint32_t(rle8.size()),
                          .clrUsed = 2,
                          .table = {0x102030, 0xFF00FF},
                          .bits = rle8});
    s.frame[2] = Bmp24(CImage::Filled(4, 4, MakePixel(0x30, 0x30, 0x30)));
    s.frame[3] = EncodeBmp(CImage::Filled(4, 4, MakePixel(0xFF, 0, 0xFF)), 32);
    s.frame[4] = Bmp24(CImage::Filled(1, 4, MakePixel(1, 2, 3)));
    s.buttons.push_back({u"TAB_ONE",
                         u"PUSHBUTTON",
                         u"One",
                         u"https://tv.tavoro.example/one",
                         {10, 2, 60, 22},
                         kMagenta,
                         0,
                         0,
                         0,
                         0,
                         {EmptyBmp(), Bmp24(CImage::Filled(2, 2, 0)), EmptyBmp()}});
    s.buttons.push_back(
        {u"BUTTON_EXIT",
         u"",
         u"",
         u"",
         {30, 20, 10, 4},
         kMagenta,
         2,
         4,
         2,
         4,
         {Bmp24(CImage::Filled(2, 2, 0)), Bmp24(CImage::Filled(2, 2, 0)), Bmp24(CImage::Filled(2, 2, 0))}});
    return s;
}

// A settings input: the file, then the query fields its flags ask for (see IniFuzzBody.h).
struct IniSeed {
    Bytes file;
    std::optional<int> capacity;
    std::optional<int> limit;
    std::optional<Bytes> section, key, def;
    bool wide = false;
};

Bytes Utf16(const std::u16string& s, bool bigEndian) {
    Bytes out = bigEndian ? Bytes{0xFE, 0xFF} : Bytes{0xFF, 0xFE};
    for (char16_t c : s) {
        const std::uint8_t lo = std::uint8_t(c), hi = std::uint8_t(c >> 8);
        out.push_back(bigEndian ? hi : lo);
        out.push_back(bigEndian ? lo : hi);
    }
    return out;
}

Bytes Ascii(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

Bytes Name16(const std::u16string& s) {
    Bytes b = Utf16(s, false);
    return Bytes(b.begin() + 2, b.end());
}

Bytes IniInput(const IniSeed& s) {
    Bytes out = s.file;
    std::uint8_t flags = s.wide ? 16 : 0;
    for (auto [field, bit] : {std::pair{&s.def, 4}, std::pair{&s.key, 2}, std::pair{&s.section, 1}}) {
        if (*field) {
            out.insert(out.end(), (*field)->begin(), (*field)->end());
            out.push_back(std::uint8_t((*field)->size()));
            flags |= std::uint8_t(bit);
        }
    }
    // Numbers are taken from the back: their last byte is the high one.
    for (auto [field, bit] : {std::pair{&s.limit, 32}, std::pair{&s.capacity, 8}}) {
        if (*field) {
            out.push_back(std::uint8_t(**field));
            out.push_back(std::uint8_t(**field >> 8));
            flags |= std::uint8_t(bit);
        }
    }
    out.push_back(flags);
    return out;
}

std::vector<std::pair<std::string, Bytes>> Settings() {
    const Bytes bom8 = {0xEF, 0xBB, 0xBF};
    return {
        {"ansi.ini", IniInput({.file = Ascii("[Main]\r\nSkin=blue\r\n")})},
        {"ansi-1252.ini", IniInput({.file = Ascii("; Einstellungen\r\n[Main]\r\nSkin=caf\xE9 \x80\r\n")})},
        {"utf8-bom.ini",
         IniInput({.file = Concat({bom8, Ascii("[Main]\nSkin=\xE9\xA6\x96\xE9\xA1\xB5\n")})})},
        {"utf16le.ini", IniInput({.file = Utf16(u"[Main]\r\nSkin=\"dark blue\"\r\n", false)})},
        {"utf16be.ini",
         IniInput({.file = Utf16(u"[Other]\r\nSkin=red\r\n[ main ]\r\n  skin = 'green' \r\n", true)})},
        {"long-value.ini",
         IniInput({.file = Ascii("[Main]\nSkin=" + std::string(2100, 'x') + "\n"), .capacity = 100})},
        {"cut-by-limit.ini", IniInput({.file = Ascii("[Main]\r\nColour=red\r\nSkin=blue\r\n"), .limit = 24})},
        {"cut-by-limit-utf16.ini",
         IniInput({.file = Utf16(u"[Main]\nSkin=blue\nColour=red\n", true), .limit = 37})},
        {"names.ini",
         IniInput({.file = Ascii("[Settings]\nTheme=dark\n;Skin=old\n[Main]\nSkin\nSkin=blue\x1A"),
                   .section = Ascii("Settings"),
                   .key = Ascii("Theme"),
                   .def = Ascii("none  ")})},
        {"wide-names.ini", IniInput({.file = Utf16(u"[\u8BBE\u7F6E]\r\n\u76AE\u80A4=\u84DD\r\n", false),
                                     .section = Name16(u"\u8BBE\u7F6E"),
                                     .key = Name16(u"\u76AE\u80A4"),
                                     .wide = true})},
    };
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR [DEFAULT_SKIN]\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    for (const char* dir : {"skin", "bmp", "ini"}) {
        fs::create_directories(out / dir);
    }
    Write(out / "skin" / "rich.skin", WriteSkin(RichSkinSource()));
    Write(out / "skin" / "minimal.skin", WriteSkin(CSkinSource{}));
    Write(out / "skin" / "fixed-size.skin", WriteSkin(FixedSizeSkin()));
    if (argc > 2) {
        fs::copy_file(argv[2], out / "skin" / "default.skin", fs::copy_options::overwrite_existing);
    }
    for (const auto& [name, bytes] : Bitmaps()) {
        Write(out / "bmp" / name, bytes);
    }
    for (const auto& [name, bytes] : Settings()) {
        Write(out / "ini" / name, bytes);
    }
    return 0;
}
