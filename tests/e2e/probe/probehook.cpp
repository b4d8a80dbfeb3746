// probehook.dll: loaded into the target process by the probe's WH_CALLWNDPROC hook. Under Wine
// menus and GDI objects can only be read by their own process, so the system menu and a
// window's font are read here, on the window's thread, and sent back to the probe's reply
// window with WM_COPYDATA.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::string JsonString(const wchar_t* s, int n)
{
    std::string out = "\"";
    for (int i = 0; i < n; ++i) {
        wchar_t c = s[i];
        if (c == L'"' || c == L'\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c > 0x7E) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c) & 0xFFFF);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

std::string DescribeSystemMenu(HWND h)
{
    HMENU menu = GetSystemMenu(h, FALSE);
    if (!menu) return "{\"menu\":null,\"items\":[]}";
    std::string items;
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        wchar_t text[512] = {};
        MENUITEMINFOW mii = {};
        mii.cbSize = sizeof mii;
        mii.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STRING | MIIM_STATE;
        mii.dwTypeData = text;
        mii.cch = 511;
        if (!GetMenuItemInfoW(menu, UINT(i), TRUE, &mii)) continue;
        bool separator = (mii.fType & MFT_SEPARATOR) != 0;
        items += std::string(items.empty() ? "" : ",") + "{\"id\":" + std::to_string(mii.wID) +
                 ",\"separator\":" + (separator ? "true" : "false") +
                 ",\"text\":" + JsonString(text, separator ? 0 : int(mii.cch)) +
                 ",\"state\":" + std::to_string(mii.fState) + "}";
    }
    return "{\"menu\":" + std::to_string(reinterpret_cast<unsigned long long>(menu)) + ",\"items\":[" + items + "]}";
}

// The font the window was given (WM_GETFONT), the size its own text takes in it, and the DPI the
// process's screen context reports, which is what the font's height was chosen for.
std::string DescribeFont(HWND h)
{
    auto font = reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0));
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    std::string out = "{\"logPixels\":" + std::to_string(dpi) + ",\"font\":" +
                      std::to_string(reinterpret_cast<unsigned long long>(font));
    LOGFONTW lf = {};
    if (font && GetObjectW(font, sizeof lf, &lf) == sizeof lf) {
        wchar_t text[512] = {};
        const int n = GetWindowTextW(h, text, 512);
        HGDIOBJ old = SelectObject(dc, font);
        SIZE extent = {};
        GetTextExtentPoint32W(dc, text, n, &extent);
        TEXTMETRICW tm = {};
        GetTextMetricsW(dc, &tm);
        SelectObject(dc, old);
        out += ",\"height\":" + std::to_string(lf.lfHeight) + ",\"weight\":" + std::to_string(lf.lfWeight) +
               ",\"face\":" + JsonString(lf.lfFaceName, int(wcsnlen(lf.lfFaceName, LF_FACESIZE))) +
               ",\"ascent\":" + std::to_string(tm.tmAscent) + ",\"descent\":" + std::to_string(tm.tmDescent) +
               ",\"extent\":[" + std::to_string(extent.cx) + "," + std::to_string(extent.cy) + "]";
    }
    ReleaseDC(nullptr, dc);
    return out + "}";
}

void Reply(HWND to, HWND from, std::string json)
{
    COPYDATASTRUCT cds = {};
    cds.cbData = DWORD(json.size());
    cds.lpData = json.data();
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(to, WM_COPYDATA, reinterpret_cast<WPARAM>(from), reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL,
                        3000, &ignored);
}

// The window whose destruction is watched, who wants to know, and which property to look at.
HWND g_watched;
HWND g_watcher;
wchar_t g_watchedProp[256];

} // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK ProbeCallWndProc(int code, WPARAM wp, LPARAM lp)
{
    static const UINT query = RegisterWindowMessageW(L"TavoroProbeSysMenuQuery");
    static const UINT watch = RegisterWindowMessageW(L"TavoroProbeWatchDestroy");
    static const UINT workArea = RegisterWindowMessageW(L"TavoroProbeSetWorkArea");
    static const UINT fontQuery = RegisterWindowMessageW(L"TavoroProbeFontQuery");
    if (code == HC_ACTION) {
        auto* cwp = reinterpret_cast<const CWPSTRUCT*>(lp);
        if (cwp->message == query) {
            Reply(reinterpret_cast<HWND>(cwp->wParam), cwp->hwnd, DescribeSystemMenu(cwp->hwnd));
        } else if (cwp->message == fontQuery) {
            Reply(reinterpret_cast<HWND>(cwp->wParam), cwp->hwnd, DescribeFont(cwp->hwnd));
        } else if (cwp->message == watch) {
            g_watched = cwp->hwnd;
            g_watcher = reinterpret_cast<HWND>(cwp->wParam);
            g_watchedProp[0] = 0;
            GlobalGetAtomNameW(ATOM(cwp->lParam), g_watchedProp, 256);
            // The answer to the arming message tells the probe the hook is in place.
            ReplyMessage(1);
        } else if (cwp->message == workArea) {
            // Under Wine the work area is kept per process, so a test that wants a taskbar's
            // worth of screen reserved must set it inside the program.
            RECT rc = {short(LOWORD(cwp->wParam)), short(HIWORD(cwp->wParam)), short(LOWORD(cwp->lParam)),
                       short(HIWORD(cwp->lParam))};
            ReplyMessage(SystemParametersInfoW(SPI_SETWORKAREA, 0, &rc, 0) ? 1 : 2);
        } else if (cwp->message == WM_DESTROY && cwp->hwnd == g_watched && g_watched) {
            HANDLE prop = GetPropW(cwp->hwnd, g_watchedProp);
            Reply(g_watcher, cwp->hwnd,
                  "{\"propAtDestroy\":" + std::to_string(reinterpret_cast<unsigned long long>(prop)) +
                      ",\"visibleAtDestroy\":" + (IsWindowVisible(cwp->hwnd) ? "true" : "false") + "}");
            g_watched = nullptr;
        }
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}
