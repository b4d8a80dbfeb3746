#include "core/SkinWriter.h"

namespace tavoro {

void CArchiveWriter::U16(std::uint16_t v) {
    U8(std::uint8_t(v));
    U8(std::uint8_t(v >> 8));
}

void CArchiveWriter::U32(std::uint32_t v) {
    U16(std::uint16_t(v));
    U16(std::uint16_t(v >> 16));
}

void CArchiveWriter::U64(std::uint64_t v) {
    U32(std::uint32_t(v));
    U32(std::uint32_t(v >> 32));
}

void CArchiveWriter::Rect(const CRect& r) {
    I32(r.left);
    I32(r.top);
    I32(r.right);
    I32(r.bottom);
}

void CArchiveWriter::Length(std::uint64_t n) {
    if (n < 0xFFFF) {
        U16(std::uint16_t(n));
    } else if (n < 0xFFFFFFFF) {
        U16(0xFFFF);
        U32(std::uint32_t(n));
    } else {
        U16(0xFFFF);
        U32(0xFFFFFFFF);
        U64(n);
    }
}

void CArchiveWriter::SingleByteString(const std::string& s) {
    const std::uint64_t n = s.size();
    if (n < 0xFF) {
        U8(std::uint8_t(n));
    } else {
        U8(0xFF);
        // 0xFFFE after 0xFF always means UTF-16, so that length takes the 32-bit form.
        if (n == 0xFFFE) {
            U16(0xFFFF);
            U32(std::uint32_t(n));
        } else {
            Length(n);
        }
    }
    m_out.insert(m_out.end(), s.begin(), s.end());
}

void CArchiveWriter::Utf16String(const std::u16string& s) {
    const std::uint64_t n = s.size();
    U8(0xFF);
    U16(0xFFFE);
    if (n < 0xFF) {
        U8(std::uint8_t(n));
    } else {
        U8(0xFF);
        Length(n);
    }
    for (char16_t c : s) {
        U16(std::uint16_t(c));
    }
}

void CArchiveWriter::String(const std::u16string& s) {
    for (char16_t c : s) {
        if (c >= 0x80) {
            Utf16String(s);
            return;
        }
    }
    SingleByteString(std::string(s.begin(), s.end()));
}

std::vector<std::uint8_t> EncodeBmp(const CImage& img, int bitCount) {
    const int bpp = bitCount == 32 ? 32 : 24;
    const std::size_t stride = (std::size_t(bpp) * std::size_t(img.width) + 31) / 32 * 4;
    const std::size_t imageSize = stride * std::size_t(img.height);
    CArchiveWriter w;
    w.U16(0x4D42);
    w.U32(std::uint32_t(54 + imageSize));
    w.U32(0);
    w.U32(54);
    w.U32(40);
    w.I32(img.width);
    w.I32(img.height);
    w.U16(1);
    w.U16(std::uint16_t(bpp));
    w.U32(0);
    w.U32(std::uint32_t(imageSize));
    w.U32(2835);
    w.U32(2835);
    w.U32(0);
    w.U32(0);
    auto& out = w.Data();
    for (int y = img.height - 1; y >= 0; --y) {
        const std::size_t rowStart = out.size();
        for (int x = 0; x < img.width; ++x) {
            const Pixel p = img.At(x, y);
            out.push_back(PixelBlue(p));
            out.push_back(PixelGreen(p));
            out.push_back(PixelRed(p));
            if (bpp == 32) {
                out.push_back(0);
            }
        }
        out.resize(rowStart + stride, 0);
    }
    return out;
}

std::vector<std::uint8_t> EmptyBmp() {
    CImage none;
    return EncodeBmp(none);
}

std::vector<std::uint8_t> WriteSkin(const CSkinSource& src) {
    CArchiveWriter w;
    for (const CSize& s : {src.initial, src.max, src.min}) {
        w.I32(s.cx);
        w.I32(s.cy);
    }
    w.String(src.title);
    w.U32(src.frameKey);
    w.Rect(src.margins);
    for (const auto& bmp : src.frame) {
        w.Bytes(bmp.empty() ? EmptyBmp() : bmp);
    }
    w.I32(std::int32_t(src.buttons.size()));
    for (const CButtonSource& b : src.buttons) {
        w.String(b.name);
        w.String(b.type);
        w.Rect(b.rect);
        w.U32(b.key);
        w.String(b.caption);
        w.String(b.url);
        w.U16(std::uint16_t(b.anchorBottom));
        w.U16(std::uint16_t(b.anchorLeft));
        w.U16(std::uint16_t(b.anchorRight));
        w.U16(std::uint16_t(b.anchorTop));
        w.I32(std::int32_t(b.bitmaps.size()));
        for (const auto& bmp : b.bitmaps) {
            w.Bytes(bmp.empty() ? EmptyBmp() : bmp);
        }
    }
    return std::move(w.Data());
}

std::string ToUtf8(const std::u16string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        std::uint32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD; // a lone surrogate cannot be written as UTF-8
        }
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::u16string FromUtf8(const std::string& s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::uint32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 6) {
            len = 2;
        } else if ((c >> 4) == 14) {
            len = 3;
        } else if ((c >> 3) == 30) {
            len = 4;
        }
        if (len > 1) {
            if (i + len > s.size()) {
                len = s.size() - i;
            } else {
                cp = c & (0xFF >> (len + 1));
                for (std::size_t k = 1; k < len; ++k) {
                    const unsigned char cc = static_cast<unsigned char>(s[i + k]);
                    if ((cc >> 6) != 2) {
                        cp = 0xFFFD;
                        len = k;
                        break;
                    }
                    cp = (cp << 6) | (cc & 0x3F);
                }
            }
        }
        if (cp >= 0x10000 && cp < 0x110000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp > 0xFFFF ? 0xFFFD : cp));
        }
        i += len;
    }
    return out;
}

} // namespace tavoro
