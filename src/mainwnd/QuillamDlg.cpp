#include "mainwnd/QuillamDlg.h"

#include <shellapi.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "browser/BrowserIds.h"
#include "core/CaptionButtonRules.h"
#include "core/FrameGeometry.h"
#include "core/HitTest.h"
#include "core/MainPanelRules.h"
#include "core/NavigationRules.h"
#include "core/SkinScale.h"
#include "core/StartupRules.h"
#include "fw/ComPtr.h"
#include "fw/DroppedResult.h"
#include "fw/GdiObject.h"
#include "mainwnd/AboutDlg.h"
#include "mainwnd/FramePainter.h"
#include "mainwnd/SizingOutline.h"
#include "platform/Dpi.h"
#include "platform/ModulePath.h"
#include "platform/WideString.h"
#include "skin/SkinLoader.h"
#include "tray/WindowCover.h"

namespace tavoro {

namespace {

BOOL CALLBACK EndOwnedDialog(HWND hWnd, LPARAM lParam) {
    if (GetWindow(hWnd, GW_OWNER) == reinterpret_cast<HWND>(lParam)) {
        if (auto* pDialog = CWnd::FromHandleOf<CDialog>(hWnd)) {
            pDialog->EndDialog(IDCANCEL);
        }
    }
    return TRUE;
}

std::wstring LoadResourceString(UINT id) {
    const wchar_t* text = nullptr;
    // With a zero buffer size the system hands out a read-only pointer to the resource itself.
    int n = LoadStringW(GetModuleHandleW(nullptr), id, reinterpret_cast<wchar_t*>(&text), 0);
    return n > 0 && text != nullptr ? std::wstring(text, size_t(n)) : std::wstring();
}

// Gives caption button i the three looks from `first` on (normal, pressed, hover), unless it
// wears them already and `bAlways` is false.
void WearCaptionLooks(CxSkinButton& button, const CSkinBitmaps& bitmaps, std::size_t i, std::size_t first,
                      COLORREF crKey, bool bAlways = false) {
    auto look = [&](std::size_t k) -> HBITMAP {
        return i < bitmaps.m_buttons.size() && k < bitmaps.m_buttons[i].size() ? bitmaps.m_buttons[i][k].Get()
                                                                               : nullptr;
    };
    if (button.m_hWnd != nullptr && (bAlways || button.GetNormalBitmap() != look(first))) {
        button.SetSkin(look(first), look(first + 1), look(first + 2), crKey);
    }
}

// The window size a skin asks for at start, one the window can have (a skin may hold any
// number there); none when the skin leaves the template's size.
std::optional<CSize> InitialWindowSize(const CSkinObject& skin) {
    if (skin.m_sizeInitial.cx == 0) {
        return std::nullopt;
    }
    return ClampWindowSize(skin.m_sizeInitial);
}

} // namespace

CQuillamDlg::CQuillamDlg(CQuillamDlgStartup startup) : CDialog(IDD, nullptr), m_startup(std::move(startup)) {
    LoadSkinOrBuiltIn(m_startup.strSkinPath, m_skin);
    // The window appears on the primary display, whose scale is the system's: the skin is
    // ready for it before the window exists.
    m_nDisplayDpi = UsableDpi(SystemDpi());
    (void)ScaleSkinTo(m_nDisplayDpi);
}

CSkinBitmaps CQuillamDlg::ScaleSkinTo(int dpi) {
    const CSkinObject& loaded = m_skinAsLoaded ? *m_skinAsLoaded : m_skin;
    const int drawn = SkinDpiWithinBudget(loaded, UsableDpi(dpi));
    if (drawn != UsableDpi(dpi)) {
        LogIfFailed("scaling the skin for the display (its bitmaps would be too large; drawn unscaled)",
                    E_OUTOFMEMORY);
    }
    if (drawn == m_nDpi && m_bSkinBitmapsBuilt) {
        return {};
    }
    if (drawn == kBaseDpi) {
        if (m_skinAsLoaded) {
            m_skin = std::move(*m_skinAsLoaded);
            m_skinAsLoaded.reset();
        }
    } else {
        CSkinObject scaled = ScaleSkin(loaded, drawn);
        if (!m_skinAsLoaded) {
            m_skinAsLoaded = std::move(m_skin);
        }
        m_skin = std::move(scaled);
    }
    m_nDpi = drawn;
    CSkinBitmaps bitmaps;
    bitmaps.Build(m_skin);
    std::swap(bitmaps, m_skinBitmaps);
    m_bSkinBitmapsBuilt = true;
    return bitmaps;
}

HFONT CQuillamDlg::CaptionFont() {
    const auto hDialogFont = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    if (m_nDialogFontDpi == 0) {
        // The dialog manager made the dialog's font for the display the window was made on.
        if (hDialogFont == nullptr || GetObjectW(hDialogFont, sizeof m_lfDialog, &m_lfDialog) != int(sizeof m_lfDialog)) {
            return hDialogFont;
        }
        m_nDialogFontDpi = UsableDpi(WindowDpi(m_hWnd));
    }
    if (m_nDisplayDpi == m_nDialogFontDpi) {
        // The buttons may still draw with ours until they are given the dialog's again.
        if (m_fontCaption) {
            m_fontRetired = std::move(m_fontCaption);
        }
        return hDialogFont;
    }
    LOGFONTW lf = m_lfDialog;
    // The same point size at the new DPI: the height is in pixels.
    lf.lfHeight = MulDiv(m_lfDialog.lfHeight, m_nDisplayDpi, m_nDialogFontDpi);
    lf.lfWidth = MulDiv(m_lfDialog.lfWidth, m_nDisplayDpi, m_nDialogFontDpi);
    CFont font(CreateFontIndirectW(&lf));
    if (!font) {
        return m_fontCaption ? m_fontCaption.Get() : hDialogFont;
    }
    // The buttons still draw with the font being replaced until they are given this one.
    std::swap(font, m_fontCaption);
    m_fontRetired = std::move(font);
    return m_fontCaption;
}

void CQuillamDlg::LoadIcons() {
    const HINSTANCE hInstance = GetModuleHandleW(nullptr);
    CIcon bigIcon = LoadIconAtSize(hInstance, IDR_MAINFRAME, SystemMetricForDpi(SM_CXICON, m_nDisplayDpi),
                               SystemMetricForDpi(SM_CYICON, m_nDisplayDpi));
    CIcon smallIcon = LoadIconAtSize(hInstance, IDR_MAINFRAME, SystemMetricForDpi(SM_CXSMICON, m_nDisplayDpi),
                                 SystemMetricForDpi(SM_CYSMICON, m_nDisplayDpi));
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon.Get()));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon.Get()));
    // The small image of the resource is drawn as it was made rather than scaled down from the
    // big one.
    m_trayIcon.SetIcon(smallIcon.Get());
    // The window and the shell have the new ones: the old ones can go.
    m_iconBig = std::move(bigIcon);
    m_iconSmall = std::move(smallIcon);
    m_hIcon = m_iconBig.Get();
}

void CQuillamDlg::RescaleCaptionButtons() {
    const HFONT hFont = CaptionFont();
    const bool bZoomed = IsZoomed(m_hWnd) != FALSE;
    for (std::size_t i = 0; i < m_captionButtons.size() && i < m_skin.m_arrButtons.size(); ++i) {
        CxSkinButton& button = *m_captionButtons[i];
        if (button.m_hWnd == nullptr) {
            continue;
        }
        const CButtonInfo& info = m_skin.m_arrButtons[i];
        button.SetDpi(m_nDpi);
        button.SendMessage(WM_SETFONT, WPARAM(hFont), FALSE);
        WearCaptionLooks(button, m_skinBitmaps, i, CaptionButtonFirstLook(info, bZoomed), info.m_crTransparent, true);
    }
    m_fontRetired.DeleteObject();
}

void CQuillamDlg::OnDpiChanged(int dpi, const RECT& rcSuggested) {
    m_nDisplayDpi = UsableDpi(dpi);
    // The buttons borrow the old bitmaps until they wear the new ones.
    const CSkinBitmaps retired = ScaleSkinTo(m_nDisplayDpi);
    RescaleCaptionButtons();
    RECT rcBefore{};
    GetClientRect(m_hWnd, &rcBefore);
    SetWindowPos(m_hWnd, nullptr, rcSuggested.left, rcSuggested.top, rcSuggested.right - rcSuggested.left,
                 rcSuggested.bottom - rcSuggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT rcAfter{};
    GetClientRect(m_hWnd, &rcAfter);
    // A new size has brought the new shape and layout with it; the same size has not.
    if (rcAfter.right == rcBefore.right && rcAfter.bottom == rcBefore.bottom) {
        ApplyShapeAndLayout(rcAfter.right, rcAfter.bottom);
    }
    if (m_iconBig) {
        LoadIcons();
    }
    ZoomPagesForDisplay();
}

void CQuillamDlg::ZoomPagesForDisplay() {
    // The control scales pages by the system's DPI (DOCHOSTUIFLAG_DPI_AWARE); on a display of
    // another scale its zoom makes up the difference.
    const int percent = MulDiv(100, m_nDisplayDpi, SystemDpi());
    if (percent == m_nPageZoom) {
        return;
    }
    if (const auto browser = ComQuery<IWebBrowser2>(m_browser.GetControlUnknown(), kIidWebBrowser2)) {
        VARIANT zoom;
        VariantInit(&zoom);
        zoom.vt = VT_I4;
        zoom.lVal = percent;
        LogIfFailed("IWebBrowser2::ExecWB(OLECMDID_OPTICAL_ZOOM)",
                    browser->ExecWB(OLECMDID_OPTICAL_ZOOM, OLECMDEXECOPT_DONTPROMPTUSER, &zoom, nullptr));
        m_nPageZoom = percent;
    }
}

LRESULT CQuillamDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Pointer positions are signed: left of or above the origin they are negative.
    const POINT pt{short(LOWORD(lParam)), short(HIWORD(lParam))};
    switch (msg) {
    case WM_ERASEBKGND:
        return OnEraseBkgnd(reinterpret_cast<HDC>(wParam));
    case WM_SIZE:
        OnSize(UINT(wParam), LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_DPICHANGED:
        if (lParam != 0) {
            OnDpiChanged(LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        }
        return 0;
    case WM_NCHITTEST:
        return OnNcHitTest(pt);
    case WM_NCLBUTTONDOWN:
        OnNcLButtonDown(UINT(wParam), pt);
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(UINT(wParam), pt);
        return 0;
    case WM_LBUTTONUP:
        OnLButtonUp(UINT(wParam), pt);
        return 0;
    case WM_CAPTURECHANGED:
        OnCaptureChanged(reinterpret_cast<HWND>(lParam));
        return 0;
    case WM_KEYDOWN:
        // Esc gives up a drag-resize; the capture change then ends it.
        if (wParam == VK_ESCAPE && m_bSizing) {
            ReleaseCapture();
            return 0;
        }
        break;
    case WM_GETMINMAXINFO:
        OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));
        return 0;
    case WM_OPENURL:
        return OnOpenUrl(wParam, lParam);
    case WM_FINISHSTARTUP:
        FinishStartUp();
        return 0;
    case WM_REPORTNOCONTROL:
        if (m_startup.showMessage) {
            m_startup.showMessage(m_hWnd, ToWide(ControlMissingMessage(std::int32_t(wParam))));
        }
        return 0;
    case WM_RETRYFAILEDPAGE:
        RetryFailedPage();
        return 0;
    case WM_SHOWWINDOW:
        // Shown from the tray or by a second start while a page could not load (say the
        // network was not up at log-on): one more try, without the user asking.
        if (wParam != FALSE && !m_strFailedUrl.empty() && !m_bRetriedOnShow) {
            m_bRetriedOnShow = true;
            PostMessageW(m_hWnd, WM_RETRYFAILEDPAGE, 0, 0);
        }
        break;
    case WM_ACTIVATE:
        // Typing goes to the page whenever the window becomes active.
        Default();
        if (LOWORD(wParam) != WA_INACTIVE && m_browser.m_hWnd != nullptr) {
            const HWND hFocus = GetFocus();
            if (hFocus != m_browser.m_hWnd && !IsChild(m_browser.m_hWnd, hFocus)) {
                SetFocus(m_browser.m_hWnd);
            }
        }
        return 0;
    default:
        break;
    }
    return CDialog::WindowProc(msg, wParam, lParam);
}

BOOL CQuillamDlg::PreTranslateBeforeChildren(MSG* pMsg) {
    if (pMsg->message != WM_KEYDOWN || m_bSizing) {
        return FALSE;
    }
    std::optional<std::size_t> focused;
    std::vector<bool> usable;
    for (std::size_t i = 0; i < m_captionButtons.size(); ++i) {
        const HWND h = m_captionButtons[i]->m_hWnd;
        usable.push_back(h != nullptr && ::IsWindowVisible(h) && ::IsWindowEnabled(h));
        if (h != nullptr && h == pMsg->hwnd) {
            focused = i;
        }
    }
    const bool bShift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    std::optional<std::size_t> target;
    switch (pMsg->wParam) {
    case VK_F6:
        if (focused) {
            // Back to the page, as activating the window does.
            if (m_browser.m_hWnd != nullptr) {
                SetFocus(m_browser.m_hWnd);
            }
            return TRUE;
        }
        if (pMsg->hwnd != m_hWnd && !IsChild(m_hWnd, pMsg->hwnd)) {
            return FALSE;
        }
        target = CaptionFocusFromPage(usable, m_nToldSelectedTab);
        break;
    case VK_LEFT:
    case VK_RIGHT:
        if (!focused) {
            return FALSE;
        }
        target = CaptionFocusStep(usable, *focused, pMsg->wParam == VK_RIGHT);
        break;
    case VK_TAB:
        if (!focused || (GetKeyState(VK_CONTROL) & 0x8000) != 0) {
            return FALSE;
        }
        target = CaptionFocusStep(usable, *focused, !bShift);
        break;
    default:
        return FALSE;
    }
    if (target) {
        FocusCaptionButton(*target);
    }
    return TRUE;
}

void CQuillamDlg::FocusCaptionButton(std::size_t i) {
    // A key moved the focus: the focus rectangle shows where it went, as the dialog manager
    // shows it after Tab. The buttons are told directly too: not every system hands the
    // change on to the children (Wine does not).
    SendMessage(WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS));
    for (const auto& button : m_captionButtons) {
        if (button->m_hWnd != nullptr) {
            button->SendMessage(WM_UPDATEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS));
        }
    }
    SetFocus(m_captionButtons[i]->m_hWnd);
}

int CQuillamDlg::OnCreate(CREATESTRUCTW* pcs) {
    if (CDialog::OnCreate(pcs) == -1) {
        return -1;
    }
    // Every change of scale is this window's own to make (skin, shape, buttons, fonts).
    KeepDialogFromScalingItself(m_hWnd);
    // The window may be on a display of another scale than the system's.
    if (const int dpi = UsableDpi(WindowDpi(m_hWnd)); dpi != m_nDisplayDpi) {
        m_nDisplayDpi = dpi;
        (void)ScaleSkinTo(dpi);
    }
    // Marks this window as the running instance for a second start to find.
    if (!m_startup.strInstanceName.empty()) {
        SetPropW(m_hWnd, m_startup.strInstanceName.c_str(), reinterpret_cast<HANDLE>(1));
    }
    // Already the size the caption buttons' step gives it, so that the browser is created and
    // laid out once, at that size, and that step's resize has nothing left to do.
    if (const std::optional<CSize> size = InitialWindowSize(m_skin)) {
        SetWindowPos(m_hWnd, nullptr, 0, 0, size->cx, size->cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return 0;
}

BOOL CQuillamDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    if (HMENU hSysMenu = GetSystemMenu(m_hWnd, FALSE)) {
        const std::wstring about = LoadResourceString(IDS_ABOUTBOX);
        if (!about.empty()) {
            AppendMenuW(hSysMenu, MF_SEPARATOR, 0, nullptr);
            AppendMenuW(hSysMenu, MF_STRING, IDM_ABOUTBOX, about.c_str());
        }
    }

    SetWindowLongPtrW(m_hWnd, GWL_STYLE, GetWindowLongPtrW(m_hWnd, GWL_STYLE) | WS_CLIPCHILDREN);

    // The window's icons and the notification-area icon come right after the window's first
    // paint: the modal loop paints a visible window before it runs what was posted, and the
    // window system's and the shell's round trips and the registry read then no longer hold
    // the window back. A hidden start still has the icon before start-up ends (the loop shows
    // the hidden window only once nothing is queued), and the icon is then the only way back
    // to the window.
    PostMessageW(m_hWnd, WM_FINISHSTARTUP, 0, 0);

    // Bound here as the template made it; without a control every call on it does nothing.
    m_browser.BindDlgItem(IDC_EXPLORER1, m_hWnd);
    if (const HRESULT hrControl = m_browser.CreationResult(); FAILED(hrControl)) {
        PostMessageW(m_hWnd, WM_REPORTNOCONTROL, WPARAM(DWORD(hrControl)), 0);
    }
    if (const auto browser = ComQuery<IWebBrowser2>(m_browser.GetControlUnknown(), kIidWebBrowser2)) {
        m_webUIController->m_bShowBorder = FALSE;
        m_webUIController->m_bShowScrollBars = FALSE;
        LogIfFailed("DWebBrowserEvents2 Advise", m_webUIController->SetBrowser(browser.Get()));
    }
    // A page's new window: the service's own pages stay in this window, as a request by
    // message would open them; other web pages go to the user's browser.
    for (const CButtonInfo& info : m_skin.m_arrButtons) {
        m_webUIController->m_ownPages.push_back(info.m_strUrl);
    }
    m_webUIController->m_openInWindow = [this](const std::wstring& url) {
        OpenRequestedUrl(ToU16(url), "new window of the service's site");
    };
    m_webUIController->m_openInDefaultBrowser = [](const std::wstring& url) {
        const auto result = reinterpret_cast<INT_PTR>(
            ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        if (result <= 32) {
            LogIfFailed("ShellExecuteW(open) for a page's new window", E_FAIL);
        }
    };
    m_webUIController->m_onNavigateError = [this](const std::wstring& url) { return OnPageError(url); };
    m_webUIController->m_onBeforeNavigate = [this](const std::wstring& url) { return OnBeforePageNavigate(url); };
    m_webUIController->m_onNavigateComplete = [this](const std::wstring& url) { OnPageComplete(url); };
    m_browser.SetSilent(TRUE);
    NavigateTo(L"about:blank");

    CreateCaptionButtons();
    CenterWindow();

    // Last, so that a URL given on the command line is what the window shows.
    const std::u16string cmdLine = ToU16(m_startup.strCmdLine);
    OpenRequestedUrl(CommandLineUrl(cmdLine, &IsCrtSpace), "command-line URL");
    return TRUE;
}

void CQuillamDlg::FinishStartUp() {
    // The tip names the program.
    m_trayIcon.SetNotificationWnd(m_hWnd);
    m_trayIcon.LoadTip(IDS_TRAYTIP);
    LoadIcons();
    m_trayIcon.SetUserActionProc([this](bool bStarting) { OnTrayUserAction(bStarting); });
    UpdateRunAtStartupMark();
}

void CQuillamDlg::UpdateRunAtStartupMark() {
    CheckMenuItem(m_trayIcon.GetPopupMenu(), ID_TRAY_RUNATSTARTUP,
                  MF_BYCOMMAND | (IsRunAtStartup(Registry(), ExePath(), &Win32PathKey) ? MF_CHECKED : MF_UNCHECKED));
}

void CQuillamDlg::OnTrayUserAction(bool bStarting) {
    if (!bStarting) {
        m_coveredAtIconAction.reset();
        return;
    }
    // Before the menu raises the window: whether the user could see it is decided now.
    m_coveredAtIconAction = IsWindowVisible() && IsCoveredByAnotherProgram(m_hWnd);
    // Task Manager, another copy or the uninstaller may have changed it since.
    UpdateRunAtStartupMark();
}

std::u16string CQuillamDlg::ExePath() const {
    return ToU16(m_startup.strExePath.empty() ? GetModuleFileNameString() : m_startup.strExePath);
}

void CQuillamDlg::CreateCaptionButtons() {
    if (const std::optional<CSize> size = InitialWindowSize(m_skin)) {
        RECT rc;
        GetWindowRect(m_hWnd, &rc);
        // Normally the window has had this size since its creation, and a move to where it is
        // would still cost a round of messages.
        if (size->cx != rc.right - rc.left || size->cy != rc.bottom - rc.top) {
            MoveWindow(m_hWnd, rc.left, rc.top, size->cx, size->cy, TRUE);
        }
    }
    SetWindowTextW(m_hWnd, ToWide(m_skin.m_strTitle).c_str());

    // Every description has the looks its button needs here and when the window is maximised:
    // the skin loader refuses a skin whose button has fewer than three bitmaps, or a maximise
    // button fewer than six, tells the user so, and the built-in skin stands in.

    // Captions in the dialog's font rather than the system's bold bitmap font, at the display's
    // DPI.
    const auto hFont = WPARAM(CaptionFont());
    RECT rcClient{};
    GetClientRect(m_hWnd, &rcClient);
    for (std::size_t i = 0; i < m_skin.m_arrButtons.size(); ++i) {
        const CButtonInfo& info = m_skin.m_arrButtons[i];
        // Made where its anchors place it (LayoutControls below puts it there again, and then
        // has nothing to move); a rectangle the anchors turn inside out makes an empty button.
        const CRect r = AnchorButtonRect(info, rcClient.right, rcClient.bottom);
        const RECT rc{r.left, r.top, r.left + std::max(0, r.Width()), r.top + std::max(0, r.Height())};
        auto button = std::make_unique<CAutoDestroyWnd<CxSkinButton>>();
        // A button whose window could not be made keeps its place in the list (button i is
        // description i); every call on it does nothing.
        if (button->Create(ToWide(info.m_strCaption).c_str(), CaptionButtonStyle(info), rc, m_hWnd,
                           UINT(IDC_CAPTION_BUTTON_FIRST + i))) {
            button->SendMessage(WM_SETFONT, hFont, FALSE);
            button->SetDpi(m_nDpi);
            WearCaptionLooks(*button, m_skinBitmaps, i, lookNormal, info.m_crTransparent, true);
            // The window text stays the caption, which the button draws; a button without one
            // is named by its action for a screen reader.
            button->SetAccessibleName([this, i] {
                return ToWide(CaptionButtonAccessibleName(m_skin.m_arrButtons[i], IsZoomed(m_hWnd) != FALSE));
            });
            button->SetAccessibleRole(CaptionButtonAccessibleRole(info), ToWide(CaptionButtonDefaultAction(info)));
        }
        m_captionButtons.push_back(std::move(button));
        if (i == 0) {
            // A tab becomes the selected tab; a button of the push kind stays unchecked. Its
            // page opens whatever kind of button it is.
            m_captionButtons[0]->SendMessage(BM_SETCHECK, BST_CHECKED);
            NavigateTo(ToWide(info.m_strUrl));
        }
    }
    // The state at creation is not news.
    NotifySelectedTab();
    m_bToldZoomed = IsZoomed(m_hWnd) != FALSE;
    LayoutControls();
}

void CQuillamDlg::NotifySelectedTab() {
    std::optional<std::size_t> selected;
    for (std::size_t i = 0; i < m_captionButtons.size() && i < m_skin.m_arrButtons.size(); ++i) {
        if (m_skin.m_arrButtons[i].IsTab() && m_captionButtons[i]->IsChecked()) {
            selected = i;
            break;
        }
    }
    if (selected == m_nToldSelectedTab) {
        return;
    }
    const std::optional<std::size_t> before = std::exchange(m_nToldSelectedTab, selected);
    if (before && m_captionButtons[*before]->m_hWnd != nullptr) {
        NotifyWinEvent(EVENT_OBJECT_STATECHANGE, m_captionButtons[*before]->m_hWnd, OBJID_CLIENT, CHILDID_SELF);
    }
    if (selected && m_captionButtons[*selected]->m_hWnd != nullptr) {
        NotifyWinEvent(EVENT_OBJECT_SELECTION, m_captionButtons[*selected]->m_hWnd, OBJID_CLIENT, CHILDID_SELF);
        NotifyWinEvent(EVENT_OBJECT_STATECHANGE, m_captionButtons[*selected]->m_hWnd, OBJID_CLIENT, CHILDID_SELF);
    }
}

void CQuillamDlg::OnNcPaint(HRGN hRgn) {
    if (m_nHiddenStartPaints <= 0) {
        CDialog::OnNcPaint(hRgn);
        return;
    }
    --m_nHiddenStartPaints;
    if (m_startup.bHiddenStart) {
        ShowWindow(SW_HIDE);
    }
    // The window has no frame to paint: skipping the default costs nothing.
}

void CQuillamDlg::OnSysCommand(UINT nID, LPARAM lParam) {
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout(m_hWnd);
        dlgAbout.DoModal();
        return;
    }
    CDialog::OnSysCommand(nID, lParam);
}

BOOL CQuillamDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (CDialog::OnCommand(wParam, lParam)) {
        return TRUE;
    }
    // The caption buttons' clicks and double-clicks; the framework's answer (not handled) stands.
    if (const std::optional<std::size_t> index = CaptionButtonIndex(
            LOWORD(wParam), HIWORD(wParam), IDC_CAPTION_BUTTON_FIRST, m_captionButtons.size())) {
        const std::size_t i = *index;
        const CButtonInfo& info = m_skin.m_arrButtons[i];
        CxSkinButton& button = *m_captionButtons[i];
        // A tab has toggled its own check state before it reports the click.
        const CCaptionClickStep step =
            DecideCaptionClick(info.IsTab(), button.SendMessage(BM_GETCHECK) == BST_CHECKED, HIWORD(wParam));
        if (step.setOwnCheck) {
            button.SendMessage(BM_SETCHECK, *step.setOwnCheck ? BST_CHECKED : BST_UNCHECKED);
        }
        if (step.bUncheckOthers) {
            for (const auto& other : m_captionButtons) {
                if (other.get() != &button && other->SendMessage(BM_GETCHECK) == BST_CHECKED) {
                    other->SendMessage(BM_SETCHECK, BST_UNCHECKED);
                }
            }
        }
        if (step.bAct) {
            switch (CaptionActionOf(info)) {
            case CaptionAction::hideWindow:
                OnOK();
                break;
            case CaptionAction::minimize:
                ShowWindow(SW_MINIMIZE);
                break;
            case CaptionAction::maximizeOrRestore: {
                const bool bWasZoomed = IsZoomed(m_hWnd) != FALSE;
                ShowWindow(bWasZoomed ? SW_SHOWNORMAL : SW_MAXIMIZE);
                // The size change has usually switched the looks already (LayoutControls).
                WearCaptionLooks(button, m_skinBitmaps, i, CaptionButtonFirstLook(info, !bWasZoomed),
                                 info.m_crTransparent);
                break;
            }
            case CaptionAction::openPage:
                NavigateTo(ToWide(info.m_strUrl));
                break;
            }
        }
        NotifySelectedTab();
        return FALSE;
    }
    // Menu commands arrive without a control; a control's click has code 0.
    if (lParam != 0 && HIWORD(wParam) != BN_CLICKED) {
        return FALSE;
    }
    switch (LOWORD(wParam)) {
    case ID_TRAY_OPENMAINPANEL:
        OnTrayOpenMainPanel();
        return TRUE;
    case ID_TRAY_CLOSE:
        OnTrayClose();
        return TRUE;
    case ID_TRAY_RUNATSTARTUP:
        OnTrayRunAtStartup();
        return TRUE;
    default:
        return FALSE;
    }
}

void CQuillamDlg::NavigateTo(const std::wstring& strUrl) {
    BringWindowToTop(m_browser.m_hWnd);
    if (!SuppressesNextNavigation(ToU16(m_strLastUrl))) {
        m_browser.Navigate(strUrl, nullptr, nullptr, nullptr, nullptr);
    }
    m_strLastUrl = strUrl;
}

LRESULT CQuillamDlg::OnOpenUrl(WPARAM, LPARAM lParam) {
    // Only a string atom names a URL: below MAXINTATOM an atom is a number, whose "name" the
    // system makes up ("#123"). An atom that names nothing opens nothing either.
    const ATOM atom = ATOM(LOWORD(lParam));
    if (atom < MAXINTATOM) {
        return 1;
    }
    wchar_t name[512];
    const UINT n = GlobalGetAtomNameW(atom, name, int(std::size(name)));
    OpenRequestedUrl(OpenUrlRequestTarget(std::u16string_view(reinterpret_cast<const char16_t*>(name), n), &IsCrtSpace),
                     "open-URL request");
    return 1;
}

void CQuillamDlg::OpenRequestedUrl(std::u16string_view url, const char* pszWhat) {
    if (url.empty()) {
        return;
    }
    if (!IsWebPageUrl(url)) {
        // Opening a web page is the job; running script in the user's page or opening files is
        // not. The sender is not told (its answer stays the same); a debugger is.
        const std::string what = std::string(pszWhat) + " refused: not an http or https URL";
        LogIfFailed(what.c_str(), E_ACCESSDENIED);
        return;
    }
    m_browser.Navigate(std::wstring(url.begin(), url.end()), nullptr, nullptr, nullptr, nullptr);
}

bool CQuillamDlg::OnPageError(const std::wstring& strUrl) {
    // A web page that did not come (no network yet, a server down) is worth a retry; anything
    // else (about:, res:, the program's own page) is not, and is left to the control.
    if (!IsWebPageUrl(ToU16(strUrl))) {
        return false;
    }
    m_strFailedUrl = strUrl;
    m_bRetriedOnShow = false;
    m_browser.Navigate(ToWide(ErrorPageUrl(ToU16(GetModuleFileNameString()))), nullptr, nullptr, nullptr, nullptr);
    return true;
}

bool CQuillamDlg::OnBeforePageNavigate(const std::wstring& strUrl) {
    if (!IsErrorPageRetryUrl(ToU16(strUrl))) {
        return false;
    }
    // Not from inside the control's event: the retry starts once the event is answered.
    PostMessageW(m_hWnd, WM_RETRYFAILEDPAGE, 0, 0);
    return true;
}

void CQuillamDlg::OnPageComplete(const std::wstring& strUrl) {
    if (!IsErrorPageUrl(ToU16(strUrl))) {
        m_strFailedUrl.clear();
    }
}

void CQuillamDlg::RetryFailedPage() {
    if (!m_strFailedUrl.empty()) {
        m_browser.Navigate(m_strFailedUrl, nullptr, nullptr, nullptr, nullptr);
    }
}

void CQuillamDlg::OnDestroy() {
    // No connection to the control may outlive the window: the control is deactivated and
    // closed, then its events let go, and it is released with its window.
    m_browser.CloseControl();
    m_webUIController->SetBrowser(nullptr);
    CDialog::OnDestroy();
}

void CQuillamDlg::OnTrayOpenMainPanel() {
    const bool bVisible = IsWindowVisible() != FALSE;
    // Covered as the icon's click found it, or now when the command came another way.
    const bool bCovered = m_coveredAtIconAction ? *m_coveredAtIconAction : bVisible && IsCoveredByAnotherProgram(m_hWnd);
    if (OpenMainPanelAction(bVisible, IsIconic(m_hWnd) != FALSE, bCovered) == MainPanelAction::hide) {
        ShowWindow(SW_HIDE);
        return;
    }
    if (IsIconic(m_hWnd)) {
        ShowWindow(SW_RESTORE);
    }
    ShowWindow(SW_SHOW);
    SetForegroundWindow(m_hWnd);
}

void CQuillamDlg::OnTrayClose() {
    m_bQuitting = TRUE;
    OnOK();
}

void CQuillamDlg::OnTrayRunAtStartup() {
    HMENU hPopup = m_trayIcon.GetPopupMenu();
    const bool bChecked =
        hPopup != nullptr && (GetMenuState(hPopup, ID_TRAY_RUNATSTARTUP, MF_BYCOMMAND) & MF_CHECKED) != 0;
    // The mark shows what the registry holds now, also when the change was refused.
    const bool bNow = ToggleRunAtStartup(Registry(), bChecked, ExePath(), &Win32PathKey);
    CheckMenuItem(hPopup, ID_TRAY_RUNATSTARTUP, MF_BYCOMMAND | (bNow ? MF_CHECKED : MF_UNCHECKED));
}

void CQuillamDlg::OnOK() {
    if (!m_bQuitting) {
        ShowWindow(SW_HIDE);
        return;
    }
    QuitCleanup();
    EndOwnedDialogs();
    CDialog::OnOK();
}

void CQuillamDlg::EndOwnedDialogs() {
    // A quit chosen while the About box is open would otherwise wait for the user to close it:
    // its modal loop runs inside this dialog's.
    EnumThreadWindows(GetCurrentThreadId(), &EndOwnedDialog, reinterpret_cast<LPARAM>(m_hWnd));
}

void CQuillamDlg::OnCancel() {
    // Esc during a drag-resize reaches the dialog as a cancel: it ends the drag, not the window.
    if (m_bSizing) {
        ReleaseCapture();
        return;
    }
    ShowWindow(SW_HIDE);
}

void CQuillamDlg::QuitCleanup() {
    if (!m_startup.strInstanceName.empty()) {
        RemovePropW(m_hWnd, m_startup.strInstanceName.c_str());
    }
    // Each button's window goes with its object, while the whole object still exists.
    m_captionButtons.clear();
}

BOOL CQuillamDlg::OnEraseBkgnd(HDC hdc) {
    if (m_bQuitting) {
        return TRUE;
    }
    RECT rc{};
    GetClientRect(m_hWnd, &rc);
    switch (PaintFrame(hdc, m_skinBitmaps, rc.right, rc.bottom)) {
    case FramePaint::noMemoryDC:
        return BOOL(Default());
    case FramePaint::noCorner:
        return FALSE;
    case FramePaint::painted:
        break;
    }
    // The buttons repaint over the new frame.
    for (const auto& button : m_captionButtons) {
        if (button->m_hWnd != nullptr) {
            InvalidateRect(button->m_hWnd, nullptr, TRUE);
        }
    }
    return TRUE;
}

void CQuillamDlg::OnSize(UINT, int cx, int cy) {
    Default();
    ApplyShapeAndLayout(cx, cy);
}

void CQuillamDlg::ApplyShapeAndLayout(int cx, int cy) {
    CRgn rgn = CreateRegionHandle(m_skin.BuildWindowRegion(cy, cx));
    // The window owns the region once it has taken it; one it refused is still ours.
    if (rgn && SetWindowRgn(m_hWnd, rgn, TRUE)) {
        (void)rgn.Detach();
    }
    LayoutControls();
    InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CQuillamDlg::LayoutControls() {
    RECT rc{};
    GetClientRect(m_hWnd, &rc);
    if (HWND hBrowser = GetDlgItem(m_hWnd, IDC_EXPLORER1)) {
        const CRect r = BrowserRect(rc.right, rc.bottom, m_skin.m_rcBrowserMargins);
        MoveWindow(hBrowser, r.left, r.top, r.Width(), r.Height(), TRUE);
    }
    // The maximise button's looks follow the window's state whichever way it changed (its own
    // click, the taskbar, a second start restoring the window); then each button goes to its
    // anchored place, without repaint: the invalidation after every size change repaints it.
    const bool bZoomed = IsZoomed(m_hWnd) != FALSE;
    const bool bZoomChanged = bZoomed != std::exchange(m_bToldZoomed, bZoomed);
    for (std::size_t i = 0; i < m_captionButtons.size() && i < m_skin.m_arrButtons.size(); ++i) {
        const CButtonInfo& info = m_skin.m_arrButtons[i];
        CxSkinButton& button = *m_captionButtons[i];
        // Maximise became restore or back: a screen reader reads the button anew.
        if (bZoomChanged && button.m_hWnd != nullptr &&
            CaptionButtonAccessibleName(info, bZoomed) != CaptionButtonAccessibleName(info, !bZoomed)) {
            NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, button.m_hWnd, OBJID_CLIENT, CHILDID_SELF);
        }
        WearCaptionLooks(button, m_skinBitmaps, i, CaptionButtonFirstLook(info, bZoomed),
                         info.m_crTransparent);
        const CRect r = AnchorButtonRect(info, rc.right, rc.bottom);
        if (button.m_hWnd != nullptr) {
            MoveWindow(button.m_hWnd, r.left, r.top, std::max(0, r.Width()), std::max(0, r.Height()), FALSE);
        }
    }
}

LRESULT CQuillamDlg::OnNcHitTest(POINT pt) {
    const int r0 = int(Default());
    RECT rc{};
    GetClientRect(m_hWnd, &rc);
    MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(&rc), 2);
    return SkinHitTest(m_skin, {rc.left, rc.top, rc.right, rc.bottom}, {pt.x, pt.y}, r0, m_nDpi);
}

void CQuillamDlg::OnNcLButtonDown(UINT nHitTest, POINT) {
    if (IsSizingHit(int(nHitTest))) {
        SetCapture(m_hWnd);
        m_bSizing = TRUE;
        m_nSizingHit = int(nHitTest);
        // Not passed on: the default procedure would run the system's own sizing loop, frame or
        // no frame, which resizes live and swallows the button release this drag ends on.
        return;
    }
    // For the caption this is the system's own move.
    Default();
}

void CQuillamDlg::OnMouseMove(UINT, POINT pt) {
    if (m_bSizing) {
        if (!IsRectEmpty(&m_rcSizing)) {
            XorSizingOutline(m_rcSizing);
        }
        m_rcSizing = ComputeSizingRect(pt);
        XorSizingOutline(m_rcSizing);
    }
    Default();
}

void CQuillamDlg::OnLButtonUp(UINT, POINT pt) {
    if (m_bSizing) {
        // Cleared first, so the capture change that ReleaseCapture sends finds no drag to cancel.
        m_bSizing = FALSE;
        ReleaseCapture();
        ClearSizingOutline(m_rcSizing);
        const RECT r = ComputeSizingRect(pt);
        MoveWindow(m_hWnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
        m_nSizingHit = hitNone;
    }
    Default();
}

void CQuillamDlg::OnCaptureChanged(HWND) {
    if (m_bSizing) {
        m_bSizing = FALSE;
        ClearSizingOutline(m_rcSizing);
        m_nSizingHit = hitNone;
    }
    Default();
}

void CQuillamDlg::OnGetMinMaxInfo(MINMAXINFO* pMMI) {
    RECT work{};
    if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
        pMMI->ptMaxPosition = {work.left, work.top};
        pMMI->ptMaxSize = {work.right - work.left, work.bottom - work.top};
    }
    Default();
}

RECT CQuillamDlg::ComputeSizingRect(POINT ptClient) const {
    return SizingRectFor(m_hWnd, m_nSizingHit, ptClient, SizingLimitsOf(m_skin, m_nDpi));
}

} // namespace tavoro
