// skinpack MANIFEST.json -o FILE.skin [--depfile FILE.d]
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>
#include <unistd.h>

#include "SkinPack.h"

namespace fs = std::filesystem;

namespace {

constexpr int kExitError = 2;

int Usage(const char* message) {
    std::fprintf(stderr, "skinpack: %s\nusage: skinpack MANIFEST.json -o FILE.skin [--depfile FILE.d]\n",
                 message);
    return kExitError;
}

// Writes beside the target and renames, so a failed run never leaves a half-written skin that
// a build would take as up to date.
void WriteAtomically(const fs::path& target, const std::string& bytes) {
    fs::path temp = target;
    temp += ".tmp" + std::to_string(::getpid());
    {
        errno = 0;
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        out.close();
        if (!out) {
            const std::string cause = errno ? std::strerror(errno) : "write error";
            std::error_code ignored;
            fs::remove(temp, ignored);
            throw tavoro::CSkinPackError(target.generic_string() + ": cannot write the file: " + cause);
        }
    }
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw tavoro::CSkinPackError(target.generic_string() + ": cannot write the file: " + ec.message());
    }
}

int Run(const std::vector<fs::path>& args) {
    fs::path manifest, output, depfile;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::u8string text = args[i].u8string();
        const std::string arg(text.begin(), text.end());
        if ((arg == "-o" || arg == "--depfile") && i + 1 < args.size()) {
            (arg == "-o" ? output : depfile) = args[++i];
        } else if (arg == "-h" || arg == "--help") {
            std::printf("usage: skinpack MANIFEST.json -o FILE.skin [--depfile FILE.d]\n"
                        "Builds a skin file from a JSON manifest and its BMP or PNG images.\n");
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage(("unknown or incomplete option " + arg).c_str());
        } else if (manifest.empty()) {
            manifest = args[i];
        } else {
            return Usage("more than one manifest given");
        }
    }
    if (manifest.empty() || output.empty()) {
        return Usage("a manifest and -o FILE.skin are required");
    }
    try {
        const tavoro::CPackedSkin skin = tavoro::PackSkin(manifest);
        WriteAtomically(output, std::string(skin.bytes.begin(), skin.bytes.end()));
        if (!depfile.empty()) {
            std::vector<fs::path> inputs;
            for (const auto& p : skin.inputs) {
                inputs.push_back(fs::absolute(p).lexically_normal());
            }
            WriteAtomically(depfile, tavoro::MakeDepfile(fs::absolute(output).lexically_normal(), inputs));
        }
    } catch (const tavoro::CSkinPackError& e) {
        std::fprintf(stderr, "skinpack: %s\n", e.what());
        return kExitError;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "skinpack: %s: %s\n", manifest.generic_string().c_str(), e.what());
        return kExitError;
    }
    return 0;
}

} // namespace

#ifdef _WIN32
// The command line as UTF-16: a narrow one holds only the ANSI code page, and the build passes
// the paths of wherever the source tree lies.
int wmain(int argc, wchar_t** argv) {
    return Run(std::vector<fs::path>(argv + 1, argv + argc));
}
#else
int main(int argc, char** argv) {
    return Run(std::vector<fs::path>(argv + 1, argv + argc));
}
#endif
