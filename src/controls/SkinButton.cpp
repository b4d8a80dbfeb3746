#include "controls/SkinButton.h"

#include <algorithm>
#include <vector>

#include "controls/AccessibleName.h"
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

bool NameOfButton(HWND hWnd, std::wstring& strName) {
    const CxSkinButton* p = CWnd::FromHandleOf<CxSkinButton>(hWnd);
    if (p == nullptr) {
        return false;
    }
    strName = p->GetAccessibleName();
    return true;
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

LRESULT CxSkinButton::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    const POINT pt{short(LOWORD(lParam)), short(HIWORD(lParam))};
    switch (msg) {
    case WM_ERASEBKGND:
        return TRUE; // DrawItem paints every pixel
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
    case WM_KILLFOCUS:
        OnKillFocus();
        return 0;
    case WM_CAPTURECHANGED:
        // The capture taken by someone else ends the press as losing the focus does.
        if (reinterpret_cast<HWND>(lParam) != m_hWnd) {
            m_bMouseDown = false;
        }
        return Default();
    case WM_KEYDOWN:
        OnKeyDown(UINT(wParam));
        return 0;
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
        if (m_fnAccessibleName) {
            if (LRESULT result = AnswerGetObjectWithName(m_hWnd, wParam, lParam, &NameOfButton)) {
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
    POINT ptScreen = ptClient;
    ClientToScreen(m_hWnd, &ptScreen);
    return WindowFromPoint(ptScreen) == m_hWnd;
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
    m_bMouseDown = true;
}

void CxSkinButton::OnLButtonUp(POINT pt) {
    // Toggled before the default processing reports the click, so the parent sees the new
    // state. A release outside the shape toggles nothing (and reports nothing).
    if (IsOverSelf(pt)) {
        if (const std::optional<bool> request = CheckRequestOnActivate(m_nKind, m_bChecked)) {
            SendMessage(BM_SETCHECK, *request ? BST_CHECKED : BST_UNCHECKED);
        }
    }
    m_bMouseDown = false;
    Default();
}

void CxSkinButton::OnMouseMove(POINT pt) {
    if (m_bMouseDown && GetCapture() == m_hWnd) {
        if (const std::optional<bool> pushed = PushedStateToFollow(true, true, IsOverSelf(pt), IsPushed())) {
            SendMessage(BM_SETSTATE, *pushed ? TRUE : FALSE);
            Invalidate();
        }
    } else if (!m_bMouseOver) {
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

void CxSkinButton::OnKillFocus() {
    if (GetCapture() == m_hWnd) {
        ReleaseCapture();
        m_bMouseDown = false;
    }
    Default();
}

void CxSkinButton::OnKeyDown(UINT nChar) {
    // Every key-down toggles, auto-repeats included; the key-up reports the click.
    if (nChar == VK_SPACE) {
        if (const std::optional<bool> request = CheckRequestOnActivate(m_nKind, m_bChecked)) {
            SendMessage(BM_SETCHECK, *request ? BST_CHECKED : BST_UNCHECKED);
        }
    }
    Default();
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
    if (m_bMouseDown && GetCapture() == m_hWnd && GetCursorPos(&cursor)) {
        const bool over = WindowFromPoint(cursor) == m_hWnd;
        if (const std::optional<bool> pushed = PushedStateToFollow(true, true, over, IsPushed())) {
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
        DrawTextW(hdc, text.c_str(), int(text.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

} // namespace tavoro
