// GDI objects made from the portable skin: device bitmaps for painting, region handles.
#pragma once

#include <windows.h>

#include <vector>

#include "core/Image.h"
#include "core/Region.h"
#include "core/SkinObject.h"
#include "fw/GdiObject.h"

namespace tavoro {

// A bitmap in the display's format with the image's colours; empty for a null image or when
// GDI refuses.
CBitmap CreateDeviceBitmap(const CImage& img);
// The same, compatible with a screen DC the caller already holds: many bitmaps then cost one
// screen DC, which under Wine is a round trip to the server each time.
CBitmap CreateDeviceBitmap(const CImage& img, HDC hdcScreen);

// A region with exactly the region's pixels; empty when GDI refuses.
CRgn CreateRegionHandle(const CRegion& rgn);

// The skin's bitmaps as GDI objects, made once after the skin has loaded. Caption buttons
// borrow their bitmaps from here.
class CSkinBitmaps {
public:
    void Build(const CSkinObject& skin);

    CBitmap m_bmpTopLeft, m_bmpTopRight, m_bmpBottomLeft, m_bmpBottomRight;
    CBitmap m_bmpTop, m_bmpRight, m_bmpBottom, m_bmpLeft;
    std::vector<std::vector<CBitmap>> m_buttons; // per description, in file order

    HBITMAP Frame(int index) const;
};

} // namespace tavoro
