// skindump FILE.skin [--extract DIR]: every field of a skin as JSON; exit 2 when it does not load.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/SkinObject.h"
#include "core/SkinWriter.h"

using namespace tavoro;

namespace {

std::string Quote(const std::string& utf8) {
    std::string out = "\"";
    for (unsigned char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

std::string Quote(const std::u16string& s) { return Quote(ToUtf8(s)); }

// JSON has no hexadecimal numbers, so the value goes out as a quoted string, padded to eight
// digits: 255 gives "0x000000FF".
std::string Hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\"0x%08X\"", v);
    return buf;
}

std::string Pair(const CSize& s) { return "[" + std::to_string(s.cx) + ", " + std::to_string(s.cy) + "]"; }

std::string Quad(const CRect& r) {
    return "[" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + "]";
}

// Describes a bitmap by its size and depth only. An image without a positive width and height
// counts as absent and gives null.
std::string Bitmap(const CImage& img) {
    if (img.width <= 0 || img.height <= 0) {
        return "null";
    }
    return "{\"width\": " + std::to_string(img.width) + ", \"height\": " + std::to_string(img.height) +
           ", \"bitCount\": " + std::to_string(img.bitCount) + "}";
}

// Copies the bitmap's bytes out of the skin file as they stand, with no decoding or encoding, so
// file must be the same buffer the skin was loaded from. An absent bitmap returns true: having
// nothing to write is no failure.
bool WriteBitmap(const std::filesystem::path& path, const std::vector<std::uint8_t>& file, const CImage& img) {
    if (img.sourceLength == 0 || img.width <= 0) {
        return true;
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data() + img.sourceOffset), std::streamsize(img.sourceLength));
    // A failed open leaves the stream in a failed state in which write does nothing, so it is
    // reported here too.
    return bool(out);
}

} // namespace

int main(int argc, char** argv) {
    const char* input = nullptr;
    const char* extract = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--extract") == 0 && i + 1 < argc) {
            extract = argv[++i];
        } else if (!input && argv[i][0] != '-') {
            input = argv[i];
        } else {
            // Clearing input sends every bad command line to the usage text below: an unknown
            // option, a second file name, or --extract as the last argument with no directory
            // after it.
            input = nullptr;
            break;
        }
    }
    if (!input) {
        std::fprintf(stderr, "usage: skindump FILE.skin [--extract DIR]\n");
        return 64;
    }
    std::ifstream f(input, std::ios::binary);
    if (!f) {
        std::fprintf(stderr, "skindump: cannot open %s\n", input);
        return 2;
    }
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(f), {}};

    CSkinObject skin;
    // A load error does not end the run. What was read before it is still printed, and the error
    // goes into the JSON and the exit status.
    const auto error = skin.LoadFromMemory(file);
    const int n = skin.m_nFieldsRead;
    // Prints null for a field the loader did not reach. With n = 4, indexes 0 to 3 show their
    // values and frameKey, index 4, is null. The json argument is built before the test, so it is
    // evaluated for unread fields as well.
    auto field = [&](int index, const std::string& json) { return n > index ? json : std::string("null"); };

    // Paired by position with FrameBitmap's index, and also used for the extracted file names, so
    // the order must not change on its own.
    static const char* kFrameNames[8] = {"topLeft", "topRight", "bottomLeft", "bottomRight",
                                         "top",     "right",    "bottom",     "left"};
    std::string out = "{\n";
    out += "  \"initialSize\": " + field(0, Pair(skin.m_sizeInitial)) + ",\n";
    out += "  \"maxSize\": " + field(1, Pair(skin.m_sizeMax)) + ",\n";
    out += "  \"minSize\": " + field(2, Pair(skin.m_sizeMin)) + ",\n";
    out += "  \"title\": " + field(3, Quote(skin.m_strTitle)) + ",\n";
    out += "  \"frameKey\": " + field(4, Hex(skin.m_crTransparent)) + ",\n";
    out += "  \"browserMargins\": " + field(5, Quad(skin.m_rcBrowserMargins)) + ",\n";
    out += "  \"frame\": {";
    for (int i = 0; i < 8; ++i) {
        // The eight frame bitmaps are fields 6 to 13, after the six fields above.
        out += std::string(i ? ", " : "") + "\"" + kFrameNames[i] + "\": " + field(6 + i, Bitmap(*skin.FrameBitmap(i)));
    }
    out += "},\n  \"buttons\": [";
    for (std::size_t i = 0; i < skin.m_arrButtons.size(); ++i) {
        const CButtonInfo& b = skin.m_arrButtons[i];
        out += std::string(i ? "," : "") + "\n    {\"name\": " + Quote(b.m_strName) + ", \"type\": " + Quote(b.m_strType) +
               ", \"rect\": " + Quad(b.m_rcButton) + ", \"key\": " + Hex(b.m_crTransparent) +
               ", \"caption\": " + Quote(b.m_strCaption) + ", \"url\": " + Quote(b.m_strUrl) +
               ", \"anchors\": {\"left\": " + std::to_string(b.m_nAnchorLeft) +
               ", \"top\": " + std::to_string(b.m_nAnchorTop) + ", \"right\": " + std::to_string(b.m_nAnchorRight) +
               ", \"bottom\": " + std::to_string(b.m_nAnchorBottom) + "}, \"bitmaps\": [";
        for (std::size_t k = 0; k < b.m_pBitmaps.size(); ++k) {
            out += std::string(k ? ", " : "") + Bitmap(b.m_pBitmaps[k]);
        }
        out += "]}";
    }
    // An empty list closes on the same line as its opening bracket; otherwise the bracket gets a
    // line of its own.
    out += skin.m_arrButtons.empty() ? "],\n" : "\n  ],\n";
    if (error) {
        out += "  \"zones\": null,\n";
    } else {
        out += "  \"zones\": {\"topLeft\": " + Quad(skin.m_rcTopLeft) + ", \"topRight\": " + Quad(skin.m_rcTopRight) +
               ", \"bottomLeft\": " + Quad(skin.m_rcBottomLeft) + ", \"bottomRight\": " + Quad(skin.m_rcBottomRight) +
               "},\n";
    }
    if (error) {
        out += "  \"error\": {\"message\": " + Quote(std::string(error->what())) +
               ", \"offset\": " + std::to_string(error->GetOffset()) + "}\n";
    } else {
        out += "  \"error\": null\n";
    }
    out += "}\n";
    // Written before any extraction, so the JSON comes out even when the bitmaps cannot be saved.
    std::fwrite(out.data(), 1, out.size(), stdout);

    if (extract) {
        std::error_code ec;
        std::filesystem::create_directories(extract, ec);
        bool ok = !ec;
        // Stops at the first frame bitmap that was not read: with n = 8 only topLeft and topRight
        // are written.
        for (int i = 0; i < 8 && n > 6 + i; ++i) {
            // The call stands left of && so that it runs even after an earlier failure; with ok
            // first, one bad file would skip the rest.
            ok = WriteBitmap(std::filesystem::path(extract) / (std::string("frame_") + kFrameNames[i] + ".bmp"), file,
                             *skin.FrameBitmap(i)) && ok;
        }
        for (std::size_t i = 0; i < skin.m_arrButtons.size(); ++i) {
            const auto& bitmaps = skin.m_arrButtons[i].m_pBitmaps;
            for (std::size_t k = 0; k < bitmaps.size(); ++k) {
                // Named by position, matching the order in the JSON: button2_0.bmp is the first
                // bitmap of the third button.
                const std::string name = "button" + std::to_string(i) + "_" + std::to_string(k) + ".bmp";
                ok = WriteBitmap(std::filesystem::path(extract) / name, file, bitmaps[k]) && ok;
            }
        }
        if (!ok) {
            std::fprintf(stderr, "skindump: cannot write the bitmaps to %s\n", extract);
            return 2;
        }
    }
    return error ? 2 : 0;
}
