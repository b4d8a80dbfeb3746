#include "core/SkinObject.h"

#include <algorithm>
#include <string>

#include "core/BitmapToRegion.h"
#include "core/Dib.h"
#include "core/SkinWriter.h"

namespace tavoro {

namespace {

// Sizes and rectangles are single blocks: a short one fails at its first byte.
std::int32_t I32At(std::span<const std::uint8_t> b, std::size_t at) {
    return std::int32_t(std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
                        std::uint32_t(b[at + 3]) << 24);
}

CRect ReadRect(CArchiveReader& ar) {
    const auto b = ar.ReadBytes(16);
    return {I32At(b, 0), I32At(b, 4), I32At(b, 8), I32At(b, 12)};
}

CSize ReadSize(CArchiveReader& ar) {
    const auto b = ar.ReadBytes(8);
    return {I32At(b, 0), I32At(b, 4)};
}

// Zones reach at least this far from their corner.

// Whether p lies in zone z moved to (x, y); in 64 bits, as the client rectangle may be anything.
bool InZoneAt(const CRect& z, std::int64_t x, std::int64_t y, CPoint p) {
    return p.x >= z.left + x && p.x < z.right + x && p.y >= z.top + y && p.y < z.bottom + y;
}

} // namespace

void CButtonInfo::Load(CArchiveReader& ar) {
    m_nFileOffset = ar.Tell();
    m_strName = ar.ReadString();
    m_strType = ar.ReadString();
    m_rcButton = ReadRect(ar);
    m_crTransparent = ar.ReadU32();
    m_strCaption = ar.ReadString();
    m_strUrl = ar.ReadString();
    // The file gives the anchors as bottom, left, right, top.
    m_nAnchorBottom = ar.ReadI16();
    m_nAnchorLeft = ar.ReadI16();
    m_nAnchorRight = ar.ReadI16();
    m_nAnchorTop = ar.ReadI16();
    const std::int32_t count = ar.ReadI32();
    m_pBitmaps.clear();
    // No reserve: the count is untrusted, and each bitmap needs bytes that must be there.
    for (std::int32_t i = 0; i < count; ++i) {
        m_pBitmaps.push_back(ReadBitmap(ar, false));
    }
}

void CSkinObject::Serialize(CArchiveReader& ar) {
    int& n = m_nFieldsRead;
    n = 0;
    m_sizeInitial = ReadSize(ar);
    ++n;
    m_sizeMax = ReadSize(ar);
    ++n;
    m_sizeMin = ReadSize(ar);
    ++n;
    m_strTitle = ar.ReadString();
    ++n;
    m_crTransparent = ar.ReadU32();
    ++n;
    m_rcBrowserMargins = ReadRect(ar);
    ++n;
    CImage* frame[8] = {&m_bmpTopLeft, &m_bmpTopRight, &m_bmpBottomLeft, &m_bmpBottomRight,
                        &m_bmpTop,     &m_bmpRight,    &m_bmpBottom,     &m_bmpLeft};
    for (CImage* bmp : frame) {
        *bmp = CImage{};
    }
    for (CImage* bmp : frame) {
        *bmp = ReadBitmap(ar, false);
        ++n;
    }
    const std::int32_t count = ar.ReadI32();
    ++n;
    m_arrButtons.clear();
    for (std::int32_t i = 0; i < count; ++i) {
        CButtonInfo info;
        try {
            info.Load(ar);
        } catch (...) {
            // What was read of the failing record stays, as every field before it does.
            m_arrButtons.push_back(std::move(info));
            throw;
        }
        m_arrButtons.push_back(std::move(info));
    }
    ++n;
}

std::optional<CSkinError> CSkinObject::LoadFromMemory(std::span<const std::uint8_t> file, AnsiDecoder decoder) {
    if (file.size() > kMaxSkinFileSize) {
        return CSkinError(CSkinError::io, "skin file too large", 0);
    }
    CArchiveReader ar(file, decoder);
    try {
        Serialize(ar);
    } catch (const CSkinError& e) {
        return e;
    }
    for (const CButtonInfo& b : m_arrButtons) {
        if (b.m_pBitmaps.size() < b.RequiredBitmaps()) {
            return CSkinError(CSkinError::invalid,
                              "button \"" + ToUtf8(b.m_strName) + "\" has " + std::to_string(b.m_pBitmaps.size()) +
                                  " bitmaps; it needs " + std::to_string(b.RequiredBitmaps()),
                              b.m_nFileOffset);
        }
    }
    // Only what the window draws is decoded, and only within the budget, checked before the
    // first pixel is made: a small file of run-length bitmaps can claim any number of pixels.
    std::vector<CImage*> drawn = {&m_bmpTopLeft, &m_bmpTopRight, &m_bmpBottomLeft, &m_bmpBottomRight,
                                  &m_bmpTop,     &m_bmpRight,    &m_bmpBottom,     &m_bmpLeft};
    for (CButtonInfo& b : m_arrButtons) {
        for (std::size_t k = 0; k < b.DrawnLooks(); ++k) {
            drawn.push_back(&b.m_pBitmaps[k]);
        }
    }
    std::int64_t pixels = 0;
    for (const CImage* img : drawn) {
        pixels += std::int64_t(std::max(img->width, 0)) * std::max(img->height, 0);
        if (pixels > kMaxSkinPixels) {
            return CSkinError(CSkinError::invalid,
                              "skin bitmaps too large: more than " + std::to_string(kMaxSkinPixels) +
                                  " pixels to decode",
                              img->sourceOffset);
        }
    }
    for (CImage* img : drawn) {
        DecodeInPlace(*img, file);
    }
    BuildRegions();
    return std::nullopt;
}

void CSkinObject::BuildRegions(int minZone) {
    m_rgnTopLeft = BitmapToRegion(m_bmpTopLeft, m_crTransparent);
    m_rgnTopRight = BitmapToRegion(m_bmpTopRight, m_crTransparent);
    m_rgnBottomLeft = BitmapToRegion(m_bmpBottomLeft, m_crTransparent);
    m_rgnBottomRight = BitmapToRegion(m_bmpBottomRight, m_crTransparent);

    // Each zone starts as its region's bounding box; its right and bottom come from scans of
    // one row and one column, first or last point inside.
    int v = 0;
    {
        const CRegion& rgn = m_rgnTopLeft;
        const CRect box = rgn.BoundingBox();
        CRect& z = m_rcTopLeft;
        z = box;
        if (rgn.FirstInRow(1, 0, box.right, v)) {
            z.right = std::max(v, minZone);
        }
        if (rgn.FirstInColumn(1, 0, box.bottom, v)) {
            z.bottom = std::max(v, minZone);
        }
    }
    {
        const CRegion& rgn = m_rgnTopRight;
        const CRect box = rgn.BoundingBox();
        CRect& z = m_rcTopRight;
        z = box;
        if (rgn.LastInRow(1, 0, box.right, v)) {
            z.right = std::max(box.right - v, minZone);
        }
        if (rgn.LastInColumn(1, 0, box.bottom, v)) {
            z.bottom = std::max(box.bottom - v, minZone);
        }
    }
    {
        const CRegion& rgn = m_rgnBottomLeft;
        const CRect box = rgn.BoundingBox();
        CRect& z = m_rcBottomLeft;
        z = box;
        if (rgn.FirstInRow(box.bottom - 1, 0, box.right, v)) {
            z.right = std::max(v, minZone);
        }
        if (rgn.LastInColumn(1, 0, box.bottom, v)) {
            z.bottom = std::max(box.bottom - v, minZone);
        }
    }
    {
        const CRegion& rgn = m_rgnBottomRight;
        const CRect box = rgn.BoundingBox();
        CRect& z = m_rcBottomRight;
        z = box;
        if (rgn.LastInRow(box.bottom - 1, 0, box.right, v)) {
            z.right = std::max(box.right - v, minZone);
        }
        if (rgn.LastInColumn(box.right - 1, 0, box.bottom, v)) {
            z.bottom = std::max(box.bottom - v, minZone);
        }
    }
}

CRegion CSkinObject::BuildWindowRegion(int cy, int cx) const {
    // Corner boxes are at most 2^26 wide (one bitmap's limit), so with the size clamped no
    // offset below can overflow.
    cx = ClampExtent(cx);
    cy = ClampExtent(cy);
    const CRect tl = m_rgnTopLeft.BoundingBox();
    const CRect tr = m_rgnTopRight.BoundingBox();
    const CRect bl = m_rgnBottomLeft.BoundingBox();
    const CRect br = m_rgnBottomRight.BoundingBox();

    // Bands whose right lies left of their left (a window smaller than its corners) add
    // nothing: CRegion drops empty rectangles.
    CRegion rgn = m_rgnTopLeft;
    rgn.UnionWith(m_rgnTopRight.Offset(cx - tr.Width(), 0));
    rgn.UnionWith(CRegion(CRect{tl.Width(), 0, cx - tr.Width(), tl.Height()}));
    rgn.UnionWith(m_rgnBottomLeft.Offset(0, cy - bl.Height()));
    rgn.UnionWith(CRegion(CRect{0, tl.Height(), cx, cy - bl.Height()}));
    rgn.UnionWith(m_rgnBottomRight.Offset(cx - br.Width(), cy - br.Height()));
    rgn.UnionWith(CRegion(CRect{bl.Width(), cy - bl.Height(), cx - br.Width(), cy}));
    return rgn;
}

bool CSkinObject::PtInBottomLeftZone(const CRect& client, CPoint pt) const {
    const CRect& z = m_rcBottomLeft;
    return InZoneAt(z, client.left, std::int64_t(client.bottom) - (std::int64_t(z.bottom) - z.top), pt);
}

bool CSkinObject::PtInBottomRightZone(const CRect& client, CPoint pt) const {
    const CRect& z = m_rcBottomRight;
    return InZoneAt(z, std::int64_t(client.right) - (std::int64_t(z.right) - z.left),
                    std::int64_t(client.bottom) - (std::int64_t(z.bottom) - z.top), pt);
}

const CImage* CSkinObject::FrameBitmap(int index) const {
    const CImage* frame[8] = {&m_bmpTopLeft, &m_bmpTopRight, &m_bmpBottomLeft, &m_bmpBottomRight,
                              &m_bmpTop,     &m_bmpRight,    &m_bmpBottom,     &m_bmpLeft};
    return index >= 0 && index < 8 ? frame[index] : nullptr;
}

} // namespace tavoro
