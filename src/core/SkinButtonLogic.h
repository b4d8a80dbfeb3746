// What the skinned button decides without a window: its kind, how its check state moves, when
// its pressed state follows the pointer, which look it shows, and its shape.
#pragma once

#include <cstdint>
#include <optional>

#include "core/Image.h"
#include "core/Region.h"

namespace tavoro {

// Numbered as the button types they behave like.
enum class SkinButtonKind { push = 0, check = 2, radio = 4 };

// The kind from a button style's type bits: types 3, 7, 11 and 15 (bits 0 and 1 set) make a
// check button, 9 and 13 (bits 0 and 3) a radio button, every other type a push button. So
// an owner-drawn type (11) is a check button and a plain push type (0) a push button.
SkinButtonKind SkinButtonKindFromStyle(std::uint32_t style);

// The check state a request to check (true) or uncheck leaves: a push button is never checked.
bool CheckStateAfterRequest(SkinButtonKind kind, bool bRequested);

// What a click (the one the button reports to its parent) asks of the check state: a check
// button toggles, a radio button checks, a push button asks nothing.
std::optional<bool> CheckRequestOnActivate(SkinButtonKind kind, bool bChecked);

// How a press of the button ends: the left button or the space bar going up.
struct CButtonRelease {
    bool bPressStarted = false; // the press began on this button (mouse down or space down) and is live
    bool bPushed = false;       // the button's pushed state (BST_PUSHED) as the release arrives
    bool bByKey = false;        // the space bar's key-up
    bool bInRect = false;       // a mouse release inside the client rectangle
};
// Whether the release reports a click to the parent: exactly when the system's button sends
// BN_CLICKED. The check state moves on the same condition, so that whoever makes the click
// (the mouse, the space bar, BM_CLICK) the parent sees the state a click leaves.
bool ReleaseClicks(const CButtonRelease& r);

// A key-down the keyboard repeats while the key is held (bit 30 of lParam: the key was down).
bool IsRepeatedKeyDown(std::uint32_t lParam);

// While the left button that went down on the button is held and the button keeps the mouse
// capture, its pressed state follows the pointer: on over the button, off elsewhere. The
// state to set, or nothing when there is nothing to follow or it already agrees.
std::optional<bool> PushedStateToFollow(bool bMouseDown, bool bHasCapture, bool bPointerOver, bool bPushed);

// What one drawing of the button depends on.
struct CSkinButtonState {
    bool bDisabled = false;
    bool bSelected = false; // pressed: the system's selected state of the owner-drawn item
    bool bChecked = false;
    bool bMouseOver = false;
    bool bHasNormal = false;
    bool bHasDown = false;
    bool bHasOver = false;
    bool bFocus = false;       // ODS_FOCUS
    bool bNoFocusRect = false; // ODS_NOFOCUSRECT: the window hides keyboard cues
};

enum class SkinButtonFill { faceColour, normalBitmap, downBitmap, overBitmap };
// The button's own text colour, or the system's highlight and grey-text colours of an
// embossed (disabled) caption.
enum class SkinButtonInk { text, highlight, grayText };

struct CSkinButtonTextPass {
    SkinButtonInk ink = SkinButtonInk::text;
    int dx = 0; // offset of the text rectangle
    int dy = 0;
    friend bool operator==(const CSkinButtonTextPass&, const CSkinButtonTextPass&) = default;
};

// The fill, then the caption drawn once or (embossed) twice, in order.
struct CSkinButtonLook {
    SkinButtonFill fill = SkinButtonFill::faceColour;
    int nPasses = 1;
    CSkinButtonTextPass passes[2];
    bool bFocusRect = false; // a focus rectangle inside the shape, over the rest
};

// Disabled wins (face colour, embossed caption, shifted down-right when checked), then
// pressed or checked (down bitmap, caption moved by 1,1), then hover (over bitmap), then the
// normal bitmap. A look whose bitmap is missing is the face colour; a missing over bitmap
// falls back to the normal one. Focus changes nothing but the focus rectangle, drawn when the
// button has the focus and the window shows keyboard cues.
CSkinButtonLook DecideSkinButtonLook(const CSkinButtonState& state);

// The button's shape: the pixels of its normal bitmap whose colour differs from the key, a
// COLORREF (red in the low byte). A key whose fourth byte is not 0 matches no pixel, so the
// whole bitmap is the shape. Nothing for a missing bitmap (the window keeps its shape); an
// empty region when every pixel has the key colour.
std::optional<CRegion> SkinButtonShape(const CImage& normal, std::uint32_t crKey);

// What a screen reader is told of a button (MSAA role and state bits, as oleacc numbers them).
inline constexpr long kRolePushButton = 0x2B;
inline constexpr long kRolePageTab = 0x25;
inline constexpr std::uint32_t kStateUnavailable = 0x1;
inline constexpr std::uint32_t kStateSelected = 0x2;
inline constexpr std::uint32_t kStateFocused = 0x4;
inline constexpr std::uint32_t kStatePressed = 0x8;
inline constexpr std::uint32_t kStateInvisible = 0x8000;
inline constexpr std::uint32_t kStateFocusable = 0x100000;
inline constexpr std::uint32_t kStateSelectable = 0x200000;

struct CButtonAccessFacts {
    bool bPageTab = false; // read as a page tab rather than a push button
    bool bChecked = false;
    bool bPushed = false;
    bool bFocused = false;
    bool bVisible = true;
    bool bEnabled = true;
};
// A page tab is selectable and selected while checked; a push button is pressed while pushed;
// either is focusable while enabled, focused when it has the focus.
std::uint32_t SkinButtonAccessibleState(const CButtonAccessFacts& f);

} // namespace tavoro
