// The main window: a modal dialog that hides instead of closing and ends only on the tray's
// close command.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/Explorer1.h"
#include "browser/WebUIController.h"
#include "controls/SkinButton.h"
#include "core/RunAtStartup.h"
#include "core/SkinObject.h"
#include "fw/Dialog.h"
#include "fw/GdiObject.h"
#include "fw/Handle.h"
#include "platform/RunAtStartupRegistry.h"
#include "skin/SkinGdi.h"
#include "tray/TrayIcon.h"
#include "resource.h"

namespace tavoro {

// Another process asks the running program to open the URL that a global atom (lParam) names.
inline constexpr UINT WM_OPENURL = 6702;
// Posted to itself during start-up: what the first paint need not wait for.
inline constexpr UINT WM_FINISHSTARTUP = WM_APP + 1;
// Posted to itself when the browser control could not be created (wParam: the result), so the
// user is told once the window is up.
inline constexpr UINT WM_REPORTNOCONTROL = WM_APP + 2;
// Posted to itself by the error page's retry link: opens the page that failed again.
inline constexpr UINT WM_RETRYFAILEDPAGE = WM_APP + 3;

// What the dialog needs from the process that runs it: facts the application has worked out
// once, and the services the dialog uses behind core's interfaces.
struct CQuillamDlgStartup {
    // Names the window property that marks the running instance; empty: no mark.
    std::wstring strInstanceName;
    // The text after the program name, as the system gave it.
    std::wstring strCmdLine;
    // The configured skin file; the built-in skin stands in when it cannot be loaded.
    std::wstring strSkinPath;
    // The command line asks for a start hidden in the tray, as IsHiddenStartCommandLine reads it
    // (MakeDialogStartup works it out from strCmdLine).
    bool bHiddenStart = false;
    // Where running at log-on is recorded; null: the machine's registry.
    IRegistry* pRegistry = nullptr;
    // The program the Run value names; empty: the running executable.
    std::wstring strExePath;
    // Tells the user something that needs their attention (a message box, owned by the window
    // given); null tells nobody.
    std::function<void(HWND, const std::wstring&)> showMessage;
};

class CQuillamDlg : public CDialog {
  public:
    enum { IDD = IDD_QUILLAM_DIALOG };

    // Loads the skin, before any window exists.
    explicit CQuillamDlg(CQuillamDlgStartup startup);

  protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    // Hides the window, unless the program is quitting: then it ends the dialog.
    void OnOK() override;
    // Hides the window; the dialog keeps running. During a drag-resize it only ends the drag.
    void OnCancel() override;

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // The keys that move the focus between the page and the caption buttons: F6 from the page
    // to the selected tab and back, and from a caption button Left/Right and Tab/Shift+Tab to
    // the next or previous one in skin order, wrapping.
    BOOL PreTranslateBeforeChildren(MSG* pMsg) override;
    // Puts the keyboard focus on caption button i, with the keyboard cues shown.
    void FocusCaptionButton(std::size_t i);
    // Lets go of the browser's events and closes the control before the windows go.
    void OnDestroy() override;

    int OnCreate(CREATESTRUCTW* pcs) override;
    void OnNcPaint(HRGN hRgn) override;
    void OnSysCommand(UINT nID, LPARAM lParam) override;

    // Paints the frame from the skin's bitmaps; TRUE when painted (or quitting), FALSE when a
    // corner bitmap cannot be selected.
    BOOL OnEraseBkgnd(HDC hdc);
    // Gives the window the skin's shape for the new size, then places the children and repaints.
    void OnSize(UINT nType, int cx, int cy);
    // The shape for the client size the window has, the children placed, and a repaint.
    void ApplyShapeAndLayout(int cx, int cy);

    // The window moved to a monitor of another scale, or the user changed the scale: the skin,
    // its bitmaps and shapes, the caption font and the icons are made for the new DPI once, and
    // the window takes the rectangle the system suggests.
    void OnDpiChanged(int dpi, const RECT& rcSuggested);
    // Makes m_skin the loaded skin at dpi (as far as the skin's size allows) and its device
    // bitmaps anew; returns the bitmaps it replaced, which the caption buttons may still
    // borrow until they are given the new ones.
    CSkinBitmaps ScaleSkinTo(int dpi);
    // Gives every caption button its looks, shape and font for the current DPI.
    void RescaleCaptionButtons();
    // The caption font at the current DPI: the dialog's own font at the DPI it was made for,
    // one of ours of the same face and point size at any other.
    HFONT CaptionFont();
    // The window's and the notification area's icons at the sizes the system asks for at the
    // current DPI.
    void LoadIcons();
    // Pages drawn at the display's DPI where it is not the system's.
    void ZoomPagesForDisplay();
    // Places the browser and the caption buttons for the current client size.
    void LayoutControls();
    // Tells screen readers which tab is selected now, when that changed since the last call.
    void NotifySelectedTab();

    // The painted frame moves the window; bands along the edges and the skin's corner zones
    // resize it by an outline drag.
    LRESULT OnNcHitTest(POINT pt);
    void OnNcLButtonDown(UINT nHitTest, POINT pt);
    void OnMouseMove(UINT nFlags, POINT pt);
    void OnLButtonUp(UINT nFlags, POINT pt);
    // Ends a drag-resize whose capture went elsewhere, without resizing.
    void OnCaptureChanged(HWND hWndNew);
    void OnGetMinMaxInfo(MINMAXINFO* pMMI);
    // The window rectangle (screen coordinates) for the pointer at ptClient while sizing.
    RECT ComputeSizingRect(POINT ptClient) const;

    // Opens one of the program's own pages: brings the browser to the top of its siblings and
    // navigates, unless the previous call's URL was the "RIVI" marker.
    void NavigateTo(const std::wstring& strUrl);
    // WM_OPENURL: another process asks for the URL its global atom names. Navigates directly
    // (no marker rule, nothing remembered), never shows the window; always 1.
    LRESULT OnOpenUrl(WPARAM wParam, LPARAM lParam);
    // A URL another process asked for (the command line, WM_OPENURL): navigated directly when
    // it is a web page, refused (and logged) otherwise; empty opens nothing.
    void OpenRequestedUrl(std::u16string_view url, const char* pszWhat);

    // The top frame's navigation failed: for a web page, the program's own error page stands in
    // for the control's, remembering the URL for a retry; true when it does (the control's page
    // is then cancelled). Any other failure (about:, res:, the error page itself) is left to the
    // control.
    bool OnPageError(const std::wstring& strUrl);
    // The top frame is about to navigate: the error page's retry link is taken here (true:
    // cancel it) and opens the failed page again.
    bool OnBeforePageNavigate(const std::wstring& strUrl);
    // The top frame shows strUrl: another page than the error page ends the failure.
    void OnPageComplete(const std::wstring& strUrl);
    // Opens the page that failed again (not through NavigateTo's rules; nothing remembered).
    void RetryFailedPage();

    // After the first paint: the window's icons, the notification-area icon with the
    // program's name, and the check mark of running at log-on as the registry holds it.
    void FinishStartUp();
    void OnTrayOpenMainPanel();
    void OnTrayClose();
    // Turns running at log-on off when the item is checked, else on, then checks the item by
    // what the registry holds afterwards.
    void OnTrayRunAtStartup();
    // Checks the item by what the registry holds now.
    void UpdateRunAtStartupMark();
    // The user acts on the tray icon (bStarting), or the command that followed is done.
    void OnTrayUserAction(bool bStarting);

    // Applies the skin's initial size and title, creates one caption button per description
    // (the first one checked and its page opened), then places them.
    void CreateCaptionButtons();
    // The registry and program path the run-at-log-on item works on.
    IRegistry& Registry() { return m_startup.pRegistry != nullptr ? *m_startup.pRegistry : m_win32Registry; }
    std::u16string ExePath() const;

    // Unmarks the window as the running instance and deletes the caption buttons before the
    // dialog ends.
    void QuitCleanup();
    // Ends the dialogs this window owns (an open About box), so quitting does not wait on them.
    void EndOwnedDialogs();

    // Declaration order is destruction order, reversed: the tray icon goes first, the skin
    // after the window's parts.
    CQuillamDlgStartup m_startup;
    CWin32Registry m_win32Registry;
    // Non-client paints the hidden-start rule still looks at: one for the show after
    // initialisation, one for the show when the modal loop first goes idle.
    int m_nHiddenStartPaints = 2;
    // The URL of the last NavigateTo, which decides whether the next one navigates.
    std::wstring m_strLastUrl;
    BOOL m_bQuitting = FALSE;
    // The URL whose failure the error page shows; empty while no page has failed. A show of
    // the window retries it once (m_bRetriedOnShow) per failure.
    std::wstring m_strFailedUrl;
    bool m_bRetriedOnShow = false;
    CWebUIController::COwner m_webUIController;
    // The window's big and small icons and the notification area's, at the current DPI; m_hIcon
    // is the big one.
    CIcon m_iconBig, m_iconSmall;
    HICON m_hIcon = nullptr;
    BOOL m_bSizing = FALSE;
    int m_nSizingHit = 0;
    // The skin as the window draws it: the loaded skin scaled to m_nDpi. While that is not 96,
    // the skin as loaded is kept too, for the next change of DPI.
    CSkinObject m_skin;
    std::optional<CSkinObject> m_skinAsLoaded;
    // The DPI the skin is drawn at, and the display's, which captions and icons follow; they
    // differ only for a skin too large to scale.
    int m_nDpi = 96;
    int m_nDisplayDpi = 96;
    // The skin's bitmaps as GDI objects, made once per DPI.
    CSkinBitmaps m_skinBitmaps;
    bool m_bSkinBitmapsBuilt = false;
    // The dialog's font and the DPI it was made for; our own font of its face at any other.
    LOGFONTW m_lfDialog{};
    int m_nDialogFontDpi = 0;
    CFont m_fontCaption;
    CFont m_fontRetired; // the one m_fontCaption replaced, until the buttons have the new one
    // The page zoom last asked of the control, in per cent.
    int m_nPageZoom = 100;
    // The caption buttons, the browser wrapper and the tray icon join here, in that order.
    // Button i is made from description i of the skin and has control id 1100 + i.
    std::vector<std::unique_ptr<CAutoDestroyWnd<CxSkinButton>>> m_captionButtons;
    CExplorer1 m_browser;
    CTrayIcon m_trayIcon;
    RECT m_rcSizing{};
    // Whether another program's window covered this one when the user acted on the tray icon,
    // until the command that followed is done.
    std::optional<bool> m_coveredAtIconAction;
    // What screen readers were last told: the selected tab, and whether the maximise button
    // was named for a maximised window.
    std::optional<std::size_t> m_nToldSelectedTab;
    bool m_bToldZoomed = false;
};

} // namespace tavoro
