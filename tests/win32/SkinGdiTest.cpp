// The regions and bitmaps the program hands to GDI, checked against GDI itself.
#include <gtest/gtest.h>

#include <windows.h>

#include <random>

#include "skin/SkinLoader.h"
#include "core/BitmapToRegion.h"
#include "core/SkinObject.h"
#include "skin/SkinGdi.h"

using namespace tavoro;

namespace {

// The classic way to turn a bitmap into a region: copy it into a 32-bit DIB section, store
// every run of non-key pixels as a one-pixel-high rectangle in a growing RGNDATA buffer, and
// make a region with ExtCreateRegion every 2000 rectangles, united into the result. Written
// here as the reference the program's own region must equal.
HRGN ReferenceRegion(HBITMAP hBmp, DWORD key) {
    // No bitmap gives no region; ExpectSameRegion then stops at its null check instead of
    // comparing.
    if (!hBmp) {
        return nullptr;
    }
    HDC mem = CreateCompatibleDC(nullptr);
    BITMAP bm{};
    GetObject(hBmp, sizeof bm, &bm);
    // A positive height makes the DIB bottom-up, with the last row of the picture first in memory.
    // The scan below depends on this when it starts at the far end of the bits and steps
    // backwards.
    BITMAPINFOHEADER bih{sizeof(BITMAPINFOHEADER), bm.bmWidth, bm.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(mem, reinterpret_cast<BITMAPINFO*>(&bih), DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ oldDib = SelectObject(mem, dib);
    HDC src = CreateCompatibleDC(mem);
    BITMAP dm{};
    GetObject(dib, sizeof dm, &dm);
    // DIB rows are padded to four bytes. At 32 bits a row already is a multiple of four (97 pixels
    // take 388 bytes), so the stride stays as it is.
    while (dm.bmWidthBytes % 4) {
        ++dm.bmWidthBytes;
    }
    HGDIOBJ oldSrc = SelectObject(src, hBmp);
    BitBlt(mem, 0, 0, bm.bmWidth, bm.bmHeight, src, 0, 0, SRCCOPY);

    DWORD capacity = 100;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(RGNDATAHEADER) + sizeof(RECT) * capacity);
    auto* data = static_cast<RGNDATA*>(GlobalLock(block));
    auto reset = [&] {
        data->rdh.dwSize = sizeof(RGNDATAHEADER);
        data->rdh.iType = RDH_RECTANGLES;
        data->rdh.nCount = data->rdh.nRgnSize = 0;
        // The bound starts inside out, so the first rectangle's min and max replace all four
        // sides.
        SetRect(&data->rdh.rcBound, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0);
    };
    reset();
    HRGN result = nullptr;
    // The first batch becomes the result itself and must not be deleted; each later one is only
    // copied into the union, so its handle is freed here. nCount, not the buffer size, tells GDI
    // how many rectangles are filled.
    auto flush = [&] {
        HRGN part = ExtCreateRegion(nullptr, sizeof(RGNDATAHEADER) + sizeof(RECT) * capacity, data);
        if (result) {
            CombineRgn(result, result, part, RGN_OR);
            DeleteObject(part);
        } else {
            result = part;
        }
        reset();
    };
    // Memory order is blue, green, red, so the key's lowest byte is compared with blue. The fourth
    // byte is ignored.
    const BYTE b0 = BYTE(key), b1 = BYTE(key >> 8), b2 = BYTE(key >> 16);
    auto* row = static_cast<BYTE*>(dm.bmBits) + (bm.bmHeight - 1) * dm.bmWidthBytes;
    for (int y = 0; y < bm.bmHeight; ++y, row -= dm.bmWidthBytes) {
        for (int x = 0; x < bm.bmWidth; ++x) {
            // The inner loop stops on a key pixel or at the row's end, and the outer ++x then
            // steps over that key pixel. With K for key and O for opaque, the row K O O K O gives
            // the runs 1 to 3 and 4 to 5, right ends excluded.
            const int x0 = x;
            auto transparent = [&](int px) {
                const BYTE* p = row + 4 * px;
                return p[0] == b0 && p[1] == b1 && p[2] == b2;
            };
            while (x < bm.bmWidth && !transparent(x)) {
                ++x;
            }
            if (x > x0) {
                // The block is movable, so growing it may change its address: it is unlocked first
                // and data is fetched again. Both lambdas capture data and capacity by reference
                // and so use the new values. Because the count returns to zero at 2000, capacity
                // never grows past 2000.
                if (data->rdh.nCount >= capacity) {
                    GlobalUnlock(block);
                    capacity += 100;
                    block = GlobalReAlloc(block, sizeof(RGNDATAHEADER) + sizeof(RECT) * capacity, GMEM_MOVEABLE);
                    data = static_cast<RGNDATA*>(GlobalLock(block));
                }
                RECT* r = reinterpret_cast<RECT*>(data->Buffer) + data->rdh.nCount;
                SetRect(r, x0, y, x, y + 1);
                RECT& b = data->rdh.rcBound;
                b.left = std::min<LONG>(b.left, x0);
                b.top = std::min<LONG>(b.top, y);
                b.right = std::max<LONG>(b.right, x);
                b.bottom = std::max<LONG>(b.bottom, y + 1);
                if (++data->rdh.nCount == 2000) {
                    flush();
                }
            }
        }
    }
    // This takes the rectangles left after the last full batch, which can be none, as when a row
    // has exactly 2000 runs.
    flush();
    GlobalUnlock(block);
    GlobalFree(block);
    // Both bitmaps are selected out before their DCs go, and the DIB before it is deleted. hBmp
    // still belongs to the caller.
    SelectObject(src, oldSrc);
    DeleteDC(src);
    SelectObject(mem, oldDib);
    DeleteObject(dib);
    DeleteDC(mem);
    return result;
}

void ExpectSameRegion(const CImage& img, DWORD key) {
    const CBitmap bmp = CreateSkinBitmap(img);
    ASSERT_TRUE(bmp);
    HRGN reference = ReferenceRegion(bmp, key);
    const CRgn ours = CreateRegionHandle(BitmapToRegion(img, key));
    ASSERT_NE(reference, nullptr);
    ASSERT_TRUE(ours);
    RECT a{}, b{};
    GetRgnBox(reference, &a);
    GetRgnBox(ours, &b);
    EXPECT_TRUE(EqualRgn(reference, ours)) << "reference box " << a.left << "," << a.top << "," << a.right << ","
                                           << a.bottom << " ours " << b.left << "," << b.top << "," << b.right << ","
                                           << b.bottom;
    DeleteObject(reference);
}

constexpr Pixel kKey = MakePixel(0xFF, 0, 0xFF);
constexpr DWORD kKeyValue = 0x00FF00FF;

} // namespace

TEST(SkinGdi, SkinBitmapsKeepTheDecodedColoursExactly) {
    CImage img = CImage::Filled(7, 3, 0);
    for (int i = 0; i < 21; ++i) {
        img.pixels[std::size_t(i)] = MakePixel(std::uint8_t(i * 12), std::uint8_t(255 - i), std::uint8_t(i * 7 + 1));
    }
    const CBitmap bmp = CreateSkinBitmap(img);
    ASSERT_TRUE(bmp);
    BITMAPINFOHEADER bih{sizeof(BITMAPINFOHEADER), 7, -3, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<Pixel> back(21);
    HDC screen = GetDC(nullptr);
    ASSERT_EQ(GetDIBits(screen, bmp, 0, 3, back.data(), reinterpret_cast<BITMAPINFO*>(&bih), DIB_RGB_COLORS), 3);
    ReleaseDC(nullptr, screen);
    for (Pixel& p : back) {
        p &= 0x00FFFFFF;
    }
    EXPECT_EQ(back, img.pixels);
    EXPECT_FALSE(CreateSkinBitmap(CImage{}));
}

TEST(SkinGdi, RegionsEqualWhatGdiBuildsRowByRow) {
    // The built-in skin's corners.
    CSkinObject skin;
    ASSERT_FALSE(LoadBuiltInSkin(GetModuleHandleW(nullptr), skin).has_value());
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ExpectSameRegion(*skin.FrameBitmap(i), skin.m_crTransparent);
    }
    // Hostile shapes: a checkerboard, single pixels in the last column, 4000 x 1 alternating
    // runs (the 2000th rectangle fills the first batch exactly), random noise.
    CImage check = CImage::Filled(97, 61, kKey);
    CImage lastColumn = CImage::Filled(50, 80, kKey);
    CImage alternating = CImage::Filled(4000, 1, kKey);
    CImage noise = CImage::Filled(300, 200, kKey);
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int y = 0; y < 61; ++y) {
        for (int x = 0; x < 97; ++x) {
            // This leaves 2959 single-pixel runs (31 rows of 49 and 30 of 48), so the reference
            // has to unite a full batch with a remainder of 959.
            if ((x + y) % 2 == 0) {
                check.At(x, y) = 0x123456;
            }
        }
    }
    // Each run here ends at x = 50, the image width, so the scan must stop at the row's end
    // without meeting a key pixel.
    for (int y = 0; y < 80; y += 3) {
        lastColumn.At(49, y) = 0x000001;
    }
    for (int x = 0; x < 4000; x += 2) {
        alternating.At(x, 0) = 0xFFFFFF;
    }
    for (Pixel& p : noise.pixels) {
        p = rng() % 3 ? 0x00FF00FE : kKey; // one bit from the key still counts as opaque
    }
    const CImage* cases[] = {&check, &lastColumn, &alternating, &noise};
    for (const CImage* img : cases) {
        // The four widths differ, so the width is enough to name the failing case.
        SCOPED_TRACE(img->width);
        ExpectSameRegion(*img, kKeyValue);
    }
    // The window shape handed to SetWindowRgn matches the union GDI makes itself.
    const CRegion window = skin.BuildWindowRegion(680, 1000);
    const CRgn ours = CreateRegionHandle(window);
    RECT box{};
    EXPECT_EQ(GetRgnBox(ours, &box), COMPLEXREGION);
    // BuildWindowRegion takes the height first: (680, 1000) gives a box 1000 wide and 680 high.
    EXPECT_EQ(box.right, 1000);
    EXPECT_EQ(box.bottom, 680);
    EXPECT_FALSE(PtInRegion(ours, 0, 0));
    EXPECT_TRUE(PtInRegion(ours, 500, 300));
}
