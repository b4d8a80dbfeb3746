#include "skin/SkinGdi.h"

#include <cstring>
#include <memory>

namespace tavoro {

CBitmap CreateSkinBitmap(const CImage& img) {
    if (img.IsNull()) {
        return {};
    }
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = img.width;
    bi.bmiHeader.biHeight = -img.height; // our rows run top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    CBitmap bmp(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bmp || bits == nullptr) {
        return {};
    }
    std::memcpy(bits, img.pixels.data(), img.pixels.size() * sizeof(Pixel));
    return bmp;
}

CRgn CreateRegionHandle(const CRegion& rgn) {
    const auto& rects = rgn.Rects();
    const std::size_t bytes = sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT);
    auto buffer = std::make_unique<std::uint8_t[]>(bytes);
    auto* data = reinterpret_cast<RGNDATA*>(buffer.get());
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = DWORD(rects.size());
    data->rdh.nRgnSize = DWORD(rects.size() * sizeof(RECT));
    const CRect box = rgn.BoundingBox();
    data->rdh.rcBound = {box.left, box.top, box.right, box.bottom};
    auto* out = reinterpret_cast<RECT*>(data->Buffer);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        out[i] = {rects[i].left, rects[i].top, rects[i].right, rects[i].bottom};
    }
    return CRgn(ExtCreateRegion(nullptr, DWORD(bytes), data));
}

void CSkinBitmaps::Build(const CSkinObject& skin) {
    CBitmap* frame[8] = {&m_bmpTopLeft, &m_bmpTopRight, &m_bmpBottomLeft, &m_bmpBottomRight,
                         &m_bmpTop,     &m_bmpRight,    &m_bmpBottom,     &m_bmpLeft};
    for (int i = 0; i < 8; ++i) {
        *frame[i] = CreateSkinBitmap(*skin.FrameBitmap(i));
    }
    m_buttons.clear();
    m_buttons.resize(skin.m_arrButtons.size());
    for (std::size_t i = 0; i < skin.m_arrButtons.size(); ++i) {
        const CButtonInfo& info = skin.m_arrButtons[i];
        // Looks past the drawn ones keep their place in the list but are never decoded.
        for (std::size_t k = 0; k < info.m_pBitmaps.size(); ++k) {
            m_buttons[i].push_back(k < info.DrawnLooks() ? CreateSkinBitmap(info.m_pBitmaps[k]) : CBitmap());
        }
    }
}

HBITMAP CSkinBitmaps::Frame(int index) const {
    const CBitmap* frame[8] = {&m_bmpTopLeft, &m_bmpTopRight, &m_bmpBottomLeft, &m_bmpBottomRight,
                               &m_bmpTop,     &m_bmpRight,    &m_bmpBottom,     &m_bmpLeft};
    return index >= 0 && index < 8 ? frame[index]->Get() : nullptr;
}

} // namespace tavoro
