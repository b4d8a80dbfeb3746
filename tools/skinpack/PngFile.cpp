/*
 * Turns PNG bytes held in memory into an opaque image and writes images back out as PNG files.
 * Decoding runs in two guarded stages, header then rows, each with its own jump target; the
 * callbacks share one state record with them that carries the read position and the last error
 * text. The caller frees libpng's structures after either stage fails and only then throws, so
 * exceptions and jumps never mix. Without libpng, both entry points throw instead of converting
 * anything.
 */
#include "PngFile.h"

#include <cstring>
#include <string>

#if TAVORO_HAVE_LIBPNG
#include <png.h>

#include <csetjmp>
#include <cstdio>
#endif

namespace tavoro {

bool LooksLikePng(std::span<const std::uint8_t> file) {
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The size test comes first, so a file shorter than eight bytes is never compared past its
    // end.
    return file.size() >= sizeof kSignature && std::memcmp(file.data(), kSignature, sizeof kSignature) == 0;
}

#if TAVORO_HAVE_LIBPNG

namespace {

// libpng reports errors by longjmp. Everything between setjmp and the calls that may jump is
// kept to trivially destructible locals in these helpers, so a jump skips no destructor.
struct PngReadState {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
    char message[256];
};

// Hands libpng the next count bytes of the in-memory file. pos never exceeds size, so the
// subtraction cannot wrap, whereas adding count to pos could. png_error does not return, so a
// short file never reaches the copy.
void ReadCallback(png_structp png, png_bytep out, png_size_t count) {
    auto* state = static_cast<PngReadState*>(png_get_io_ptr(png));
    if (count > state->size - state->pos) {
        png_error(png, "the file is cut short");
    }
    std::memcpy(out, state->data + state->pos, count);
    state->pos += count;
}

// Must not return to libpng, so it jumps to whichever setjmp ran last. The text is copied into the
// state first, cut to 255 characters if longer, because DecodePng needs it after the jump.
void ErrorCallback(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngReadState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message);
    png_longjmp(png, 1);
}

void WarningCallback(png_structp, png_const_charp) {}

// Reads the header and sets up the conversion to 8-bit RGBA. Returns false on error.
bool ReadHeader(png_structp png, png_infop info, png_uint_32* width, png_uint_32* height) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    // Limits against hostile headers, the same order of size the skin reader accepts.
    png_set_user_limits(png, 16384, 16384);
    png_read_info(png, info);
    int bitDepth = 0, colorType = 0;
    // colorType and bitDepth describe the file as stored; the conversions requested below do not
    // change them, so each later test still sees the original layout.
    png_get_IHDR(png, info, width, height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    if (bitDepth == 16) {
        png_set_strip_16(png);
    }
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png);
    }
    // Filler is added only where neither an alpha channel nor a tRNS chunk supplies a fourth byte;
    // with it, plain RGB rows also come out as four bytes per pixel, fully opaque.
    if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Confirms that the conversions gave four bytes per pixel, which the caller's buffer relies
    // on: a width of 10 must give rows of 40 bytes.
    return png_get_rowbytes(png, info) == std::size_t(*width) * 4;
}

// Sets a fresh jump target, because the one from ReadHeader died when that function returned.
bool ReadRows(png_structp png, png_infop info, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_read_image(png, rows);
    png_read_end(png, info);
    return true;
}

} // namespace

CImage DecodePng(std::span<const std::uint8_t> file) {
    if (!LooksLikePng(file)) {
        throw CPngError("not a PNG file");
    }
    PngReadState state{file.data(), file.size(), 0, {}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, ErrorCallback, WarningCallback);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        throw CPngError("out of memory");
    }
    png_set_read_fn(png, &state, ReadCallback);

    png_uint_32 width = 0, height = 0;
    if (!ReadHeader(png, info, &width, &height)) {
        // An empty message means that no libpng error was raised and the row size check failed
        // instead.
        std::string message = state.message[0] ? state.message : "unsupported PNG layout";
        png_destroy_read_struct(&png, &info, nullptr);
        throw CPngError("bad PNG: " + message);
    }
    // The limits in ReadHeader keep each side to 16384, so this buffer is at most 1 GiB.
    std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) {
        rows[y] = rgba.data() + std::size_t(y) * width * 4;
    }
    const bool ok = ReadRows(png, info, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) {
        throw CPngError(std::string("bad PNG: ") + state.message);
    }

    CImage img = CImage::Filled(int(width), int(height), 0);
    img.bitCount = 24;
    for (png_uint_32 y = 0; y < height; ++y) {
        for (png_uint_32 x = 0; x < width; ++x) {
            const std::uint8_t* p = rows[y] + std::size_t(x) * 4;
            if (p[3] != 0xFF) {
                throw CPngError("pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                                ") is not opaque; cut shapes with the key colour instead of transparency");
            }
            img.At(int(x), int(y)) = MakePixel(p[0], p[1], p[2]);
        }
    }
    return img;
}

void WritePng(const std::filesystem::path& path, const CImage& image, std::span<const std::uint8_t> alpha) {
    const bool withAlpha = !alpha.empty();
    if (withAlpha && alpha.size() != image.pixels.size()) {
        throw CPngError("alpha plane does not match the image size");
    }
    const int channels = withAlpha ? 4 : 3;
    std::vector<std::uint8_t> buffer(image.pixels.size() * std::size_t(channels));
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        std::uint8_t* out = buffer.data() + i * std::size_t(channels);
        out[0] = PixelRed(image.pixels[i]);
        out[1] = PixelGreen(image.pixels[i]);
        out[2] = PixelBlue(image.pixels[i]);
        if (withAlpha) {
            out[3] = alpha[i];
        }
    }
    png_image desc;
    std::memset(&desc, 0, sizeof desc);
    desc.version = PNG_IMAGE_VERSION;
    desc.width = png_uint_32(image.width);
    desc.height = png_uint_32(image.height);
    desc.format = withAlpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    const std::string name = path.string();
    // The zero stride tells libpng that rows are packed without gaps, which matches how the buffer
    // was filled.
    if (!png_image_write_to_file(&desc, name.c_str(), 0, buffer.data(), 0, nullptr)) {
        std::string message = desc.message;
        png_image_free(&desc);
        throw CPngError("cannot write PNG: " + message);
    }
}

#else

// Built without libpng (mingw-w64 ships none): BMP input still works, PNG is refused by name.
namespace {
constexpr const char* kNoLibpng =
    "this build has no PNG support (it was made without libpng); convert the image to a 24-bit BMP";
}

CImage DecodePng(std::span<const std::uint8_t> file) {
    if (!LooksLikePng(file)) {
        throw CPngError("not a PNG file");
    }
    throw CPngError(kNoLibpng);
}

void WritePng(const std::filesystem::path&, const CImage&, std::span<const std::uint8_t>) {
    throw CPngError(kNoLibpng);
}

#endif

} // namespace tavoro
