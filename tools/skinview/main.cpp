// skinview FILE.skin --size WxH -o OUT.png [--look BUTTON=LOOK ...] [--dpi N]
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "PngFile.h"
#include "SkinPack.h"
#include "SkinRender.h"
#include "core/SkinScale.h"

namespace fs = std::filesystem;

namespace {

constexpr int kExitError = 2;
constexpr int kMaxSide = 16384;
constexpr const char* kUsage =
    "usage: skinview FILE.skin --size WxH -o OUT.png [--look BUTTON=LOOK ...] [--dpi N]\n"
    "Renders the client area of the main window for the skin at that size as an RGBA PNG\n"
    "(alpha 0 outside the window shape). --look shows button BUTTON (0-based) in look LOOK\n"
    "(0 normal, 1 pressed or checked, 2 hover, 3 to 5 the same while maximised). --dpi draws\n"
    "the skin as a display of N DPI shows it (from 48 to 960; 96 by default): every length\n"
    "scaled by N/96 and every bitmap by nearest neighbour; the size is in the display's pixels.\n";

int Usage(const std::string& message) {
    std::fprintf(stderr, "skinview: %s\n%s", message.c_str(), kUsage);
    return kExitError;
}

bool ParseInt(std::string_view s, int& out) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

} // namespace

int main(int argc, char** argv) {
    fs::path input, output;
    int cx = 0, cy = 0;
    int dpi = tavoro::kBaseDpi;
    std::vector<int> looks;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "-h" || arg == "--help") {
            std::printf("%s", kUsage);
            return 0;
        } else if (arg == "-o" && hasValue) {
            output = argv[++i];
        } else if (arg == "--size" && hasValue) {
            const std::string v = argv[++i];
            const auto x = v.find('x');
            if (x == std::string::npos || !ParseInt(std::string_view(v).substr(0, x), cx) ||
                !ParseInt(std::string_view(v).substr(x + 1), cy) || cx < 1 || cy < 1 || cx > kMaxSide ||
                cy > kMaxSide) {
                return Usage("--size wants WIDTHxHEIGHT, each from 1 to " + std::to_string(kMaxSide) +
                             ", not " + v);
            }
        } else if (arg == "--dpi" && hasValue) {
            const std::string v = argv[++i];
            if (!ParseInt(v, dpi) || dpi < 48 || dpi > 960) {
                return Usage("--dpi wants a number from 48 to 960, not " + v);
            }
        } else if (arg == "--look" && hasValue) {
            const std::string v = argv[++i];
            const auto eq = v.find('=');
            int button = 0, look = 0;
            if (eq == std::string::npos || !ParseInt(std::string_view(v).substr(0, eq), button) ||
                !ParseInt(std::string_view(v).substr(eq + 1), look) || button < 0 || button > 1000 ||
                look < 0 || look > 5) {
                return Usage("--look wants BUTTON=LOOK with LOOK from 0 to 5, not " + v);
            }
            if (looks.size() <= std::size_t(button)) {
                looks.resize(std::size_t(button) + 1, tavoro::lookNormal);
            }
            looks[std::size_t(button)] = look;
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage("unknown or incomplete option " + arg);
        } else if (input.empty()) {
            input = arg;
        } else {
            return Usage("more than one skin file given");
        }
    }
    if (input.empty() || output.empty() || cx == 0) {
        return Usage("a skin file, --size and -o are required");
    }

    std::vector<std::uint8_t> file;
    try {
        file = tavoro::ReadWholeFile(input);
    } catch (const tavoro::CSkinPackError& e) {
        std::fprintf(stderr, "skinview: %s: %s\n", input.generic_string().c_str(), e.what());
        return kExitError;
    }
    tavoro::CSkinObject skin;
    if (auto error = skin.LoadFromMemory(file)) {
        std::fprintf(stderr, "skinview: %s: %s (at byte %llu)\n", input.generic_string().c_str(),
                     error->what(), static_cast<unsigned long long>(error->GetOffset()));
        return kExitError;
    }
    const tavoro::CSkinRendering r = tavoro::RenderSkin(tavoro::ScaleSkin(skin, dpi), cx, cy, looks);
    try {
        tavoro::WritePng(output, r.image, r.alpha);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "skinview: %s: %s\n", output.generic_string().c_str(), e.what());
        return kExitError;
    }
    return 0;
}
