#include "controls/SkinButton.h"

#include <algorithm>
#include <vector>

#include "controls/AccessibleName.h"
#include "core/SkinScale.h"
#include "fw/GdiObject.h"
#include "skin/SkinGdi.h"

namespace tavoro {

namespace {

// The bitmap's pixels, read once: the shape is decided on them in the portable core.
CImage ReadBitmapPixels(HDC hdc, HBITMAP hBitmap) {
    CImage img;
    BITMAP bm{};
    if (GetObjectW(hBitmap, sizeof bm, &bm) != sizeof bm || bm.bmWidth <= 0 || bm.bmHeight <= 0) {
        return img;
    }
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = bm.bmWidth;
    bi.bmiHeader.biHeight = -bm.bmHeight; // rows top-down, as CImage keeps them
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    std::vector<Pixel> pixels(std::size_t(bm.bmWidth) * std::size_t(bm.bmHeight));
    if (GetDIBits(hdc, hBitmap, 0, UINT(bm.bmHeight), pixels.data(), &bi, DIB_RGB_COLORS) != bm.bmHeight) {
        return img;
    }
    // The fourth byte of a 32-bit pixel read back carries nothing.
    for (Pixel& p : pixels) {
        p &= 0x00FFFFFF;
    }
    img.width = bm.bmWidth;
    img.height = bm.bmHeight;
    img.bitCount = 32;
    img.pixels = std::move(pixels);
    return img;
}

SIZE BitmapSize(HBITMAP hBitmap) {
    BITMAP bm{};
    if (hBitmap == nullptr || GetObjectW(hBitmap, sizeof bm, &bm) != sizeof bm) {
        return {0, 0};
    }
    return {bm.bmWidth, bm.bmHeight};
}

bool AnswersOfButton(HWND hWnd, CAccessibleSelf& self) {
    const CxSkinButton* p = CWnd::FromHandleOf<CxSkinButton>(hWnd);
    return p != nullptr && p->GetAccessibleAnswers(self);
}

// Posted, as the system's own button object does: the click then runs from the message loop,
// not inside the screen reader's call.
bool ClickButton(HWND hWnd) {
    return PostMessageW(hWnd, BM_CLICK, 0, 0) != FALSE;
}

} // namespace

CxSkinButton::CxSkinButton() : m_crText(GetSysColor(COLOR_BTNTEXT)) {}

bool CxSkinButton::Create(const wchar_t* pszCaption, DWORD dwStyle, const RECT& rc, HWND hParent, UINT nID) {
    return CreateEx(0, L"BUTTON", pszCaption, dwStyle, rc, hParent, nID);
}

void CxSkinButton::PreSubclassWindow() {
    const auto style = DWORD(GetWindowLongPtrW(m_hWnd, GWL_STYLE));
    m_nKind = SkinButtonKindFromStyle(style);
    // The type becomes owner-drawn rather than having the owner-drawn bits added: added to a
    // radio type (4) they would make type 15, which no button draws through its owner.
    if ((style & DWORD(BS_TYPEMASK)) != DWORD(BS_OWNERDRAW)) {
        SetWindowLongPtrW(m_hWnd, GWL_STYLE, LONG_PTR((style & ~DWORD(BS_TYPEMASK)) | BS_OWNERDRAW));
    }
}

void CxSkinButton::SetSkin(HBITMAP hNormal, HBITMAP hDown, HBITMAP hOver, COLORREF crKey) {
    // The previous looks are the skin's: only the references go.
    m_bmpNormal = hNormal;
    m_bmpDown = hDown;
    m_bmpOver = hOver;
    m_hRgn = nullptr;
    if (CRgn rgn = CreateRgnFromBitmap(hNormal, crKey); rgn) {
        // The window owns a region it has taken; one it refused is still ours. A window not on
        // the screen has nothing to redraw.
        if (SetWindowRgn(m_hWnd, rgn, ::IsWindowVisible(m_hWnd))) {
            m_hRgn = rgn.Detach();
        }
    }
    const SIZE size = BitmapSize(hNormal);
    RECT rc{};
    GetWindowRect(m_hWnd, &rc);
    if (size.cx > 0 && size.cy > 0 && (size.cx != rc.right - rc.left || size.cy != rc.bottom - rc.top)) {
        SetWindowPos(m_hWnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // New looks with an unchanged shape bring no repaint of their own.
    Invalidate();
}

void CxSkinButton::SetTextColor(COLORREF cr) {
    m_crText = cr;
    Invalidate();
}

void CxSkinButton::SetAccessibleName(std::function<std::wstring()> fnName) {
    m_fnAccessibleName = std::move(fnName);
}

void CxSkinButton::SetAccessibleRole(long nRole, std::wstring strDefaultAction) {
    m_nAccessibleRole = nRole;
    m_strDefaultAction = std::move(strDefaultAction);
}

bool CxSkinButton::GetAccessibleAnswers(CAccessibleSelf& self) const {
    if (!m_fnAccessibleName && m_nAccessibleRole == 0) {
        return false;
    }
    if (m_fnAccessibleName) {
        self.name = m_fnAccessibleName();
    }
    if (m_nAccessibleRole != 0) {
        CButtonAccessFacts facts;
        facts.bPageTab = m_nAccessibleRole == kRolePageTab;
        facts.bChecked = m_bChecked;
        facts.bPushed = IsPushed();
        facts.bFocused = GetFocus() == m_hWnd;
        facts.bVisible = ::IsWindowVisible(m_hWnd) != FALSE;
        facts.bEnabled = ::IsWindowEnabled(m_hWnd) != FALSE;
        self.role = m_nAccessibleRole;
        self.state = long(SkinButtonAccessibleState(facts));
        self.defaultAction = m_strDefaultAction;
    }
    return true;
}

std::wstring CxSkinButton::GetAccessibleName() const {
    if (m_fnAccessibleName) {
        return m_fnAccessibleName();
    }
    const int n = GetWindowTextLengthW(m_hWnd);
    std::wstring text(std::size_t(std::max(n, 0)) + 1, L'\0');
    text.resize(std::size_t(GetWindowTextW(m_hWnd, text.data(), n + 1)));
    return text;
}

CRgn CxSkinButton::CreateRgnFromBitmap(HBITMAP hBitmap, COLORREF crKey) const {
    if (hBitmap == nullptr) {
        return {};
    }
    // A memory context reads the bits as well as the window's would, without the window
    // system computing what of the window is visible.
    CMemoryDC mem(nullptr);
    if (!mem) {
        return {};
    }
    const CImage img = ReadBitmapPixels(mem, hBitmap);
    const std::optional<CRegion> shape = SkinButtonShape(img, crKey);
    return shape ? CreateRegionHandle(*shape) : CRgn();
}

bool CxSkinButton::HasNonClientArea() const {
    const auto style = GetWindowLongPtrW(m_hWnd, GWL_STYLE);
    const auto exStyle = GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE);
    return (style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME | WS_HSCROLL | WS_VSCROLL)) != 0 ||
           (exStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE | WS_EX_WINDOWEDGE | WS_EX_DLGMODALFRAME)) != 0;
}

LRESULT CxSkinButton::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    const POINT pt{short(LOWORD(lParam)), short(HIWORD(lParam))};
    switch (msg) {
    case WM_ERASEBKGND:
        return TRUE; // DrawItem paints every pixel
    case WM_NCPAINT:
        // A button without a border or scroll bars has no non-client area to paint, and the
        // default paint costs round trips to the window server (display checks under Wine)
        // for every button before the window's first paint.
        if (!HasNonClientArea()) {
            return 0;
        }
        return Default();
    case WM_LBUTTONDOWN:
        OnLButtonDown();
        return 0;
    case WM_LBUTTONUP:
        OnLButtonUp(pt);
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(pt);
        return 0;
    case WM_MOUSELEAVE:
        OnMouseLeave();
        return 0;
    case WM_SETFOCUS:
        OnSetFocus();
        return 0;
    case WM_KILLFOCUS:
        OnKillFocus();
        return 0;
    case WM_CAPTURECHANGED:
        // The capture taken by someone else ends the press as losing the focus does (the
        // system's button then reports no click either).
        if (reinterpret_cast<HWND>(lParam) != m_hWnd) {
            m_bMouseDown = false;
            m_bKeyDown = false;
        }
        return Default();
    case WM_KEYDOWN:
        OnKeyDown(UINT(wParam), lParam);
        return 0;
    case WM_KEYUP:
        OnKeyUp(UINT(wParam));
        return 0;
    case WM_UPDATEUISTATE:
        OnUpdateUIState(LOWORD(wParam), HIWORD(wParam));
        return Default();
    case WM_GETDLGCODE:
        return OnGetDlgCode(reinterpret_cast<const MSG*>(lParam));
    case BM_CLICK: {
        // The system presses and releases the button at (0,0), which may lie outside the
        // shape: the click is decided as the system decides it, by the rectangle.
        const bool bWasInClick = m_bInClick;
        m_bInClick = true;
        const LRESULT result = Default();
        m_bInClick = bWasInClick;
        return result;
    }
    case BM_SETCHECK:
        OnSetCheck(wParam != 0);
        return 0;
    case BM_GETCHECK:
        return m_bChecked ? BST_CHECKED : BST_UNCHECKED;
    case WM_SKINBUTTON_UNCHECK:
        if (m_bChecked) {
            m_bChecked = false;
            Invalidate();
        }
        return 0;
    case WM_GETOBJECT:
        if (m_fnAccessibleName || m_nAccessibleRole != 0) {
            if (LRESULT result = AnswerGetObject(m_hWnd, wParam, lParam, &AnswersOfButton,
                                                 m_nAccessibleRole != 0 ? &ClickButton : nullptr)) {
                return result;
            }
        }
        return Default();
    default:
        return CWnd::WindowProc(msg, wParam, lParam);
    }
}

BOOL CxSkinButton::OnChildNotify(UINT msg, WPARAM, LPARAM lParam, LRESULT* pResult) {
    if (msg != WM_DRAWITEM) {
        return FALSE;
    }
    DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    *pResult = TRUE;
    return TRUE;
}

bool CxSkinButton::IsOverSelf(POINT ptClient) const {
    RECT rc{};
    if (!GetClientRect(m_hWnd, &rc) || !PtInRect(&rc, ptClient)) {
        return false;
    }
    CRgn shape(CreateRectRgn(0, 0, 0, 0));
    if (!shape || GetWindowRgn(m_hWnd, shape) == ERROR) {
        return true; // no shape of its own: the rectangle
    }
    // The region is in window coordinates.
    RECT rcWindow{};
    GetWindowRect(m_hWnd, &rcWindow);
    POINT pt = ptClient;
    ClientToScreen(m_hWnd, &pt);
    return PtInRegion(shape, pt.x - rcWindow.left, pt.y - rcWindow.top) != FALSE;
}

void CxSkinButton::ToggleOnClick(const CButtonRelease& release) {
    if (!ReleaseClicks(release)) {
        return;
    }
    if (const std::optional<bool> request = CheckRequestOnActivate(m_nKind, m_bChecked)) {
        SendMessage(BM_SETCHECK, *request ? BST_CHECKED : BST_UNCHECKED);
    }
}

bool CxSkinButton::IsPushed() const {
    return (SendMessage(BM_GETSTATE) & BST_PUSHED) != 0;
}

void CxSkinButton::Invalidate() const {
    if (m_hWnd != nullptr) {
        InvalidateRect(m_hWnd, nullptr, TRUE);
    }
}

void CxSkinButton::OnLButtonDown() {
    if (m_bMouseOver) {
        TRACKMOUSEEVENT tme{sizeof(tme), TME_CANCEL | TME_LEAVE, m_hWnd, 0};
        if (TrackMouseEvent(&tme)) {
            m_bMouseOver = false;
        }
    }
    Default(); // pressed, capture, focus
    // BM_CLICK's press follows no pointer.
    m_bMouseDown = !m_bInClick;
}

void CxSkinButton::OnLButtonUp(POINT pt) {
    // The pressed state follows the pointer over the shape, so a release outside it (in a hole
    // of the rectangle too) finds the button not pushed and the system reports nothing.
    if (m_bMouseDown && !m_bInClick) {
        if (const std::optional<bool> pushed = PushedStateToFollow(true, true, IsOverSelf(pt), IsPushed())) {
            SendMessage(BM_SETSTATE, *pushed ? TRUE : FALSE);
        }
    }
    RECT rc{};
    GetClientRect(m_hWnd, &rc);
    ToggleOnClick({m_bMouseDown || m_bInClick, IsPushed(), false, PtInRect(&rc, pt) != FALSE});
    m_bMouseDown = false;
    Default();
}

void CxSkinButton::OnMouseMove(POINT pt) {
    if (m_bMouseDown && GetCapture() == m_hWnd) {
        if (const std::optional<bool> pushed = PushedStateToFollow(true, true, IsOverSelf(pt), IsPushed())) {
            SendMessage(BM_SETSTATE, *pushed ? TRUE : FALSE);
            Invalidate();
        }
        // Not handed on: the system's button would push itself again by the rectangle.
        return;
    }
    if (!m_bMouseOver) {
        TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, m_hWnd, 0};
        if (TrackMouseEvent(&tme)) {
            m_bMouseOver = true;
            Invalidate();
        }
    }
    Default();
}

void CxSkinButton::OnMouseLeave() {
    m_bMouseOver = false;
    Invalidate();
}

void CxSkinButton::OnSetFocus() {
    Default();
    NotifyWinEvent(EVENT_OBJECT_FOCUS, m_hWnd, OBJID_CLIENT, CHILDID_SELF);
}

void CxSkinButton::OnKillFocus() {
    if (GetCapture() == m_hWnd) {
        ReleaseCapture();
        m_bMouseDown = false;
    }
    // A space bar held down goes up elsewhere: no click.
    m_bKeyDown = false;
    Default();
}

void CxSkinButton::OnKeyDown(UINT nChar, LPARAM lParam) {
    if (nChar == VK_RETURN) {
        // A click, as Enter on a focused button of a dialog is; held down, it clicks once.
        if (!IsRepeatedKeyDown(std::uint32_t(lParam))) {
            SendMessage(BM_CLICK);
        }
        return;
    }
    // The space bar pushes the button (again on every repeat); its key-up clicks.
    Default();
    if (nChar == VK_SPACE) {
        m_bKeyDown = IsPushed();
    }
}

void CxSkinButton::OnKeyUp(UINT nChar) {
    if (nChar == VK_SPACE) {
        ToggleOnClick({m_bKeyDown, IsPushed(), true, false});
        m_bKeyDown = false;
    }
    Default();
}

void CxSkinButton::OnUpdateUIState(WORD action, WORD flags) {
    if ((flags & UISF_HIDEFOCUS) == 0) {
        return;
    }
    bool bHide = m_bHideFocus;
    if (action == UIS_SET) {
        bHide = true;
    } else if (action == UIS_CLEAR) {
        bHide = false;
    } else if (action == UIS_INITIALIZE) {
        BOOL bCues = FALSE;
        bHide = !(SystemParametersInfoW(SPI_GETKEYBOARDCUES, 0, &bCues, 0) && bCues);
    }
    if (bHide != m_bHideFocus) {
        m_bHideFocus = bHide;
        Invalidate();
    }
}

LRESULT CxSkinButton::OnGetDlgCode(const MSG* pMsg) {
    // Not a button to the dialog manager: a '&' in the caption is text, and no key press
    // elsewhere in the dialog clicks the button as its mnemonic.
    LRESULT code = Default() & ~LRESULT(DLGC_BUTTON | DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON);
    // Enter comes to the focused button, which clicks, rather than to the dialog's default
    // command.
    if (pMsg != nullptr && pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) {
        code |= DLGC_WANTMESSAGE;
    }
    return code;
}

void CxSkinButton::OnSetCheck(bool bCheck) {
    // Not handed on: the system's button would notify the parent or draw a state of its own.
    m_bChecked = CheckStateAfterRequest(m_nKind, bCheck);
    if (m_nKind == SkinButtonKind::radio && m_bChecked) {
        UncheckRadioGroup();
    }
    Invalidate();
}

void CxSkinButton::UncheckRadioGroup() const {
    HWND hParent = GetParent(m_hWnd);
    if (hParent == nullptr) {
        return;
    }
    for (HWND h = GetNextDlgGroupItem(hParent, m_hWnd, FALSE); h != nullptr && h != m_hWnd;
         h = GetNextDlgGroupItem(hParent, h, FALSE)) {
        PostMessageW(h, WM_SKINBUTTON_UNCHECK, 0, 0);
    }
}

void CxSkinButton::DrawBitmap(HDC hdc, HBITMAP hBitmap, const RECT& rc) const {
    const SIZE size = BitmapSize(hBitmap);
    const int cx = std::min(int(rc.right - rc.left), int(size.cx));
    const int cy = std::min(int(rc.bottom - rc.top), int(size.cy));
    // A look smaller than the button leaves no stale pixels beside it.
    if (cx < rc.right - rc.left || cy < rc.bottom - rc.top) {
        FillRect(hdc, &rc, GetSysColorBrush(COLOR_BTNFACE));
    }
    CMemoryDC mem(hdc);
    if (!mem || cx <= 0 || cy <= 0) {
        return;
    }
    CSelectObject select(mem, hBitmap);
    BitBlt(hdc, rc.left, rc.top, cx, cy, mem, 0, 0, SRCCOPY);
}

void CxSkinButton::DrawItem(const DRAWITEMSTRUCT& dis) {
    // The pressed state follows the pointer while the left button is held; a change brings a
    // drawing request of its own.
    POINT cursor{};
    if (m_bMouseDown && GetCapture() == m_hWnd && GetCursorPos(&cursor) && ScreenToClient(m_hWnd, &cursor)) {
        if (const std::optional<bool> pushed = PushedStateToFollow(true, true, IsOverSelf(cursor), IsPushed())) {
            SendMessage(BM_SETSTATE, *pushed ? TRUE : FALSE);
            return;
        }
    }

    HDC hdc = dis.hDC;
    const RECT& rc = dis.rcItem;
    // Nothing is drawn outside the shape, whether or not the system clips a child to it.
    const int savedDC = SaveDC(hdc);
    if (m_hRgn != nullptr) {
        CRgn shape(CreateRectRgn(0, 0, 0, 0));
        if (shape && GetWindowRgn(m_hWnd, shape) != ERROR) {
            ExtSelectClipRgn(hdc, shape, RGN_AND);
        }
    }
    DrawLook(hdc, rc, dis.itemState);
    RestoreDC(hdc, savedDC);
}

void CxSkinButton::DrawLook(HDC hdc, const RECT& rc, UINT itemState) const {
    CSkinButtonState state;
    state.bDisabled = (itemState & ODS_DISABLED) != 0;
    state.bSelected = (itemState & ODS_SELECTED) != 0;
    state.bChecked = m_bChecked;
    state.bMouseOver = m_bMouseOver;
    state.bHasNormal = m_bmpNormal != nullptr;
    state.bHasDown = m_bmpDown != nullptr;
    state.bHasOver = m_bmpOver != nullptr;
    state.bFocus = (itemState & ODS_FOCUS) != 0;
    state.bNoFocusRect = (itemState & ODS_NOFOCUSRECT) != 0 || m_bHideFocus;
    const CSkinButtonLook look = DecideSkinButtonLook(state);

    switch (look.fill) {
    case SkinButtonFill::faceColour:
        FillRect(hdc, &rc, GetSysColorBrush(COLOR_BTNFACE));
        break;
    case SkinButtonFill::normalBitmap:
        DrawBitmap(hdc, m_bmpNormal, rc);
        break;
    case SkinButtonFill::downBitmap:
        DrawBitmap(hdc, m_bmpDown, rc);
        break;
    case SkinButtonFill::overBitmap:
        DrawBitmap(hdc, m_bmpOver, rc);
        break;
    }

    const int n = GetWindowTextLengthW(m_hWnd);
    if (n <= 0) {
        DrawFocus(hdc, rc, look);
        return;
    }
    std::wstring text(std::size_t(n) + 1, L'\0');
    text.resize(std::size_t(GetWindowTextW(m_hWnd, text.data(), n + 1)));
    // The caller restores the context.
    SetBkMode(hdc, TRANSPARENT);
    const RECT rcText{rc.left + 2, rc.top, rc.right - 2, rc.bottom};
    for (int i = 0; i < look.nPasses; ++i) {
        const CSkinButtonTextPass& pass = look.passes[i];
        COLORREF ink = m_crText;
        if (pass.ink == SkinButtonInk::highlight) {
            ink = GetSysColor(COLOR_BTNHIGHLIGHT);
        } else if (pass.ink == SkinButtonInk::grayText) {
            ink = GetSysColor(COLOR_GRAYTEXT);
        }
        ::SetTextColor(hdc, ink);
        RECT r = rcText;
        OffsetRect(&r, pass.dx, pass.dy);
        // A '&' is text: the button has no mnemonic.
        DrawTextW(hdc, text.c_str(), int(text.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    DrawFocus(hdc, rc, look);
}

void CxSkinButton::DrawFocus(HDC hdc, const RECT& rc, const CSkinButtonLook& look) const {
    if (!look.bFocusRect) {
        return;
    }
    // Inside the shape: the caller's clip keeps it there, the inset off the shape's edge.
    RECT rcFocus = rc;
    const int inset = ScaleLength(3, m_nDpi);
    InflateRect(&rcFocus, -inset, -inset);
    ::SetTextColor(hdc, RGB(0, 0, 0));
    SetBkColor(hdc, RGB(255, 255, 255));
    DrawFocusRect(hdc, &rcFocus);
}

} // namespace tavoro
