// The BMP target: the input is a run of embedded bitmap files as a skin holds them, one after
// another. Each is read, and decoded the three ways the skin code can: CDib::Decode at once,
// ReadBitmap with decoding, and ReadBitmap without it followed by DecodeInPlace.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "FuzzSupport.h"
#include "core/Dib.h"

namespace tavoro::fuzz {

namespace bmp_detail {

// Bitmaps of more pixels are read but not decoded. A few run-length bytes can claim tens of
// millions of pixels, and decoding them takes a second under the sanitizers while reaching no
// code a small image does not: the decoder's paths depend on the header and the data, the
// size only sets the loop counts. (The skin target decodes up to the skin's pixel budget.)
inline constexpr std::int64_t kDecodeLimit = std::int64_t(1) << 20;

// ReadBitmap keeps the stored bit count even for an image it could not decode, for the tools.
inline void CheckSameImage(const CImage& got, const CImage& want, const CDib& dib, std::string_view how) {
    FuzzCheck(got.width == want.width && got.height == want.height, how,
              "a different size than CDib::Decode");
    FuzzCheck(got.bitCount == dib.BitCount(), how, "a different bit count than the header's");
    FuzzCheck(got.pixels == want.pixels, how, "different pixels than CDib::Decode");
}

// Reads and checks the bitmap at the start of `file`; returns its length, 0 when refused.
inline std::size_t RunOneBitmap(std::span<const std::uint8_t> file) {
    CArchiveReader ar(file);
    CDib dib;
    try {
        dib.Read(ar);
    } catch (const CSkinError& e) {
        FuzzCheck(e.GetCause() == CSkinError::badBitmap && e.GetOffset() == 0,
                  "a refused bitmap is reported as a bitmap error at its first byte");
        CArchiveReader again(file);
        bool refused = false;
        try {
            (void)ReadBitmap(again, false);
        } catch (const CSkinError&) {
            refused = true;
        }
        FuzzCheck(refused, "ReadBitmap accepted a bitmap CDib::Read refused");
        return 0;
    }
    const std::size_t length = ar.Tell();
    FuzzCheck(dib.HeaderBlock().size() >= 40, "header block shorter than the information header");
    FuzzCheck(dib.Bits().size() == dib.ImageSize(), "pixel data differs from the image size");
    FuzzCheck(length == 14 + dib.HeaderBlock().size() + dib.Bits().size(),
              "the reader does not stop right after the pixel data");

    // The same bytes cut by one are refused, whatever field the cut falls in.
    {
        CArchiveReader cut(file.first(length - 1));
        CDib shorter;
        bool refused = false;
        try {
            shorter.Read(cut);
        } catch (const CSkinError&) {
            refused = true;
        }
        FuzzCheck(refused, "a bitmap cut short by one byte was read");
    }

    if (std::int64_t(dib.Width()) * std::llabs(std::int64_t(dib.Height())) > kDecodeLimit) {
        return length;
    }
    const CImage img = dib.Decode();
    if (img.pixels.empty()) {
        FuzzCheck(img.IsNull() && img.width == 0 && img.height == 0, "a refused image keeps a size");
    } else {
        FuzzCheck(img.width == dib.Width() &&
                      std::int64_t(img.height) == std::llabs(std::int64_t(dib.Height())) &&
                      img.pixels.size() == std::size_t(img.width) * std::size_t(img.height),
                  "decoded size differs from the header's");
        Pixel high = 0;
        for (Pixel p : img.pixels) {
            high |= p & 0xFF000000;
        }
        FuzzCheck(high == 0, "a decoded pixel has its high byte set");
    }

    {
        CArchiveReader deferred(file);
        CImage later = ReadBitmap(deferred, false);
        FuzzCheck(later.sourceOffset == 0 && later.sourceLength == length,
                  "ReadBitmap without decoding: wrong source extent");
        DecodeInPlace(later, file);
        FuzzCheck(later.sourceOffset == 0 && later.sourceLength == length,
                  "DecodeInPlace: lost the source extent");
        CheckSameImage(later, img, dib, "DecodeInPlace");
    }
    {
        CArchiveReader eager(file);
        const CImage now = ReadBitmap(eager, true);
        FuzzCheck(now.sourceOffset == 0 && now.sourceLength == length, "ReadBitmap: wrong source extent");
        CheckSameImage(now, img, dib, "ReadBitmap");
    }
    return length;
}

} // namespace bmp_detail

// True when at least one bitmap was read, so the decoding checks ran.
inline bool RunBmpInput(std::span<const std::uint8_t> data) {
    // A few in a row: each read must leave the reader where the next bitmap starts.
    int read = 0;
    for (; read < 4 && !data.empty(); ++read) {
        const std::size_t length = bmp_detail::RunOneBitmap(data);
        if (length == 0) {
            break;
        }
        data = data.subspan(length);
    }
    return read > 0;
}

} // namespace tavoro::fuzz
