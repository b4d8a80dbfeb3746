#include "core/SkinButtonLogic.h"

#include "core/BitmapToRegion.h"

namespace tavoro {

SkinButtonKind SkinButtonKindFromStyle(std::uint32_t style) {
    if ((style & 0x3) == 0x3) {
        return SkinButtonKind::check;
    }
    if ((style & 0x9) == 0x9) {
        return SkinButtonKind::radio;
    }
    return SkinButtonKind::push;
}

bool CheckStateAfterRequest(SkinButtonKind kind, bool bRequested) {
    return kind != SkinButtonKind::push && bRequested;
}

std::optional<bool> CheckRequestOnActivate(SkinButtonKind kind, bool bChecked) {
    switch (kind) {
    case SkinButtonKind::check:
        return !bChecked;
    case SkinButtonKind::radio:
        return true;
    case SkinButtonKind::push:
        break;
    }
    return std::nullopt;
}

bool ReleaseClicks(const CButtonRelease& r) {
    return r.bPressStarted && r.bPushed && (r.bByKey || r.bInRect);
}

bool IsRepeatedKeyDown(std::uint32_t lParam) {
    return (lParam & (1u << 30)) != 0;
}

std::optional<bool> PushedStateToFollow(bool bMouseDown, bool bHasCapture, bool bPointerOver, bool bPushed) {
    if (!bMouseDown || !bHasCapture || bPointerOver == bPushed) {
        return std::nullopt;
    }
    return bPointerOver;
}

CSkinButtonLook DecideSkinButtonLook(const CSkinButtonState& s) {
    CSkinButtonLook look;
    look.bFocusRect = s.bFocus && !s.bNoFocusRect;
    if (s.bDisabled) {
        // Embossed: a highlight copy down-right of the grey one, both moved by 1,1 when checked.
        const int shift = s.bChecked ? 1 : 0;
        look.fill = SkinButtonFill::faceColour;
        look.nPasses = 2;
        look.passes[0] = {SkinButtonInk::highlight, shift, shift};
        look.passes[1] = {SkinButtonInk::grayText, shift - 1, shift - 1};
        return look;
    }
    look.nPasses = 1;
    if (s.bSelected || s.bChecked) {
        look.fill = s.bHasDown ? SkinButtonFill::downBitmap : SkinButtonFill::faceColour;
        look.passes[0] = {SkinButtonInk::text, 1, 1};
        return look;
    }
    if (!s.bHasNormal) {
        look.fill = SkinButtonFill::faceColour;
    } else if (s.bMouseOver && s.bHasOver) {
        look.fill = SkinButtonFill::overBitmap;
    } else {
        look.fill = SkinButtonFill::normalBitmap;
    }
    look.passes[0] = {SkinButtonInk::text, 0, 0};
    return look;
}

std::optional<CRegion> SkinButtonShape(const CImage& normal, std::uint32_t crKey) {
    if (normal.IsNull()) {
        return std::nullopt;
    }
    if ((crKey >> 24) != 0) {
        return CRegion(CRect{0, 0, normal.width, normal.height});
    }
    return BitmapToRegion(normal, ColorRefToPixel(crKey));
}

std::uint32_t SkinButtonAccessibleState(const CButtonAccessFacts& f) {
    std::uint32_t state = 0;
    if (!f.bVisible) {
        state |= kStateInvisible;
    }
    if (!f.bEnabled) {
        state |= kStateUnavailable;
    } else {
        state |= kStateFocusable;
    }
    if (f.bFocused) {
        state |= kStateFocused;
    }
    if (f.bPageTab) {
        state |= kStateSelectable | (f.bChecked ? kStateSelected : 0);
    } else if (f.bPushed) {
        state |= kStatePressed;
    }
    return state;
}

} // namespace tavoro
