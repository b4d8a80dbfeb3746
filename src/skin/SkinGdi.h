// GDI objects made from the portable skin: bitmaps for painting, region handles.
#pragma once

#include <windows.h>

#include <vector>

#include "core/Image.h"
#include "core/Region.h"
#include "core/SkinObject.h"
#include "fw/GdiObject.h"

namespace tavoro {

// A 32-bit DIB section holding the image's pixels exactly; empty for a null image or when GDI
// refuses. It needs no screen context: a bitmap compatible with the screen would cost a
// screen DC and, under Wine, display checks at the window server for each bitmap made, and
// blitting and tiling a DIB section cost the same.
CBitmap CreateSkinBitmap(const CImage& img);

// A region with exactly the region's pixels; empty when GDI refuses.
CRgn CreateRegionHandle(const CRegion& rgn);

// The skin's bitmaps as GDI objects, made once per DPI from the skin the window draws. Caption buttons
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
