// The in-memory skin: what a .skin file holds, and what is derived from it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/ArchiveReader.h"
#include "core/Geometry.h"
#include "core/Image.h"
#include "core/Region.h"
#include "core/SkinError.h"

namespace tavoro {

// The smallest depth of a corner's resize zone, in skin pixels (96 DPI).
inline constexpr int kMinResizeZone = 10;

inline constexpr int kAnchorRight = 2;  // horizontal coordinate measured from the right edge
inline constexpr int kAnchorBottom = 4; // vertical coordinate measured from the bottom edge

// Looks of a caption button, by index into its bitmap list.
enum ButtonLook { lookNormal = 0, lookPressed = 1, lookHover = 2, lookMaxNormal = 3, lookMaxPressed = 4, lookMaxHover = 5 };

struct CButtonInfo {
    std::vector<CImage> m_pBitmaps; // file order; a null image where the file gave none or
                                    // the window never draws the look (see DrawnLooks)
    std::u16string m_strName;
    std::uint32_t m_crTransparent = 0; // a COLORREF: red in the low byte
    std::u16string m_strCaption;
    std::u16string m_strType;
    std::u16string m_strUrl;
    CRect m_rcButton;
    int m_nAnchorLeft = 0;
    int m_nAnchorTop = 0;
    int m_nAnchorRight = 0;
    int m_nAnchorBottom = 0;
    std::size_t m_nFileOffset = 0; // where the record starts, for error reports

    void Load(CArchiveReader& ar);
    bool IsMaximize() const { return m_strName == u"BUTTON_MAXIMIZE"; }
    bool IsTab() const { return m_strType == u"PUSHBUTTON"; }
    // The looks a button needs before it can be created: three, six for maximise.
    std::size_t RequiredBitmaps() const { return IsMaximize() ? 6 : 3; }
    // The looks the window draws, which a load decodes; any later ones keep their size and
    // place in the file but get no pixels.
    std::size_t DrawnLooks() const { return std::min(m_pBitmaps.size(), RequiredBitmaps()); }
};

class CSkinObject {
public:
    CImage m_bmpTopLeft, m_bmpTopRight, m_bmpBottomLeft, m_bmpBottomRight;
    CImage m_bmpTop, m_bmpRight, m_bmpBottom, m_bmpLeft;
    CSize m_sizeInitial, m_sizeMax, m_sizeMin;
    std::vector<CButtonInfo> m_arrButtons;
    std::u16string m_strTitle;
    std::uint32_t m_crTransparent = 0; // frame key: blue, green, red from the low byte up
    CRegion m_rgnTopLeft, m_rgnTopRight, m_rgnBottomLeft, m_rgnBottomRight;
    CRect m_rcTopLeft, m_rcTopRight, m_rcBottomLeft, m_rcBottomRight;
    CRect m_rcBrowserMargins;
    // How many top-level fields the last read got through (the button records count as one):
    // lets a tool tell a field that was read from one that kept its initial value.
    int m_nFieldsRead = 0;

    // Reads a whole skin file. On failure the fields read before the error keep their values,
    // the regions are not built, and the error says why and where. Also refuses a skin whose
    // buttons lack the looks they need, which would otherwise fail only once the window exists,
    // and one whose drawn bitmaps exceed kMaxSkinPixels. Decodes the eight frame pieces and
    // each button's drawn looks; other looks stay without pixels.
    std::optional<CSkinError> LoadFromMemory(std::span<const std::uint8_t> file,
                                             AnsiDecoder decoder = DecodeWindows1252);

    // Reads the fields in file order; throws at the first field that cannot be read.
    void Serialize(CArchiveReader& ar);
    // Corner regions and resize zones from the corner bitmaps and the key; a zone is at least
    // minZone pixels deep where its corner has painted pixels on the scanned row or column.
    void BuildRegions(int minZone = kMinResizeZone);
    // The window shape for a client of the given size (note: height first); sizes are clamped
    // into [0, kMaxCoord].
    CRegion BuildWindowRegion(int cy, int cx) const;
    bool PtInBottomLeftZone(const CRect& client, CPoint pt) const;
    bool PtInBottomRightZone(const CRect& client, CPoint pt) const;
    // Equal minimum and maximum sizes make the window fixed-size.
    bool IsFixedSize() const { return m_sizeMax == m_sizeMin; }

    // The eight frame pieces, in file order.
    const CImage* FrameBitmap(int index) const;
};

// Skin files larger than this are refused before anything is read.
inline constexpr std::size_t kMaxSkinFileSize = std::size_t(256) << 20;

// The most pixels a skin's drawn bitmaps may hold together (128 MB decoded): a frame for a 4K
// screen with generous corners and buttons needs a fraction of it. A skin over it is refused
// (CSkinError::invalid, at the bitmap that crosses it) before anything is decoded.
inline constexpr std::int64_t kMaxSkinPixels = std::int64_t(32) << 20;

} // namespace tavoro
