// The resources as the program finds them at run time: texts in the right encoding, the
// templates' styles and controls, the menu, the icon sizes, the manifest and version.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/BrowserHost.h"
#include "browser/BrowserIds.h"
#include "core/NavigationRules.h"
#include "skin/SkinLoader.h"
#include "resource.h"

using namespace tavoro;

namespace {

HMODULE Module() {
    return GetModuleHandleW(nullptr);
}

std::wstring Text(HWND h) {
    wchar_t buffer[256] = {};
    GetWindowTextW(h, buffer, 256);
    return buffer;
}

std::wstring ClassOf(HWND h) {
    wchar_t buffer[64] = {};
    GetClassNameW(h, buffer, 64);
    return buffer;
}

DWORD Style(HWND h) {
    return DWORD(GetWindowLongPtrW(h, GWL_STYLE));
}

// Where the dialog manager puts a control: position and size are converted one by one.
RECT DialogUnits(HWND dlg, int x, int y, int cx, int cy) {
    RECT rc{x, y, cx, cy};
    MapDialogRect(dlg, &rc);
    return RECT{rc.left, rc.top, rc.left + rc.right, rc.top + rc.bottom};
}

RECT ChildRect(HWND dlg, HWND child) {
    RECT rc{};
    GetWindowRect(child, &rc);
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

testing::AssertionResult SameRect(const RECT& a, const RECT& b) {
    if (a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "(" << a.left << "," << a.top << ")-(" << a.right << "," << a.bottom << ") is not (" << b.left
           << "," << b.top << ")-(" << b.right << "," << b.bottom << ")";
}

INT_PTR CALLBACK NoDialogProc(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

std::string_view ResourceBytes(const wchar_t* name, const wchar_t* type) {
    HRSRC info = FindResourceW(Module(), name, type);
    if (info == nullptr) {
        return {};
    }
    return {static_cast<const char*>(LockResource(LoadResource(Module(), info))),
            SizeofResource(Module(), info)};
}

const wchar_t kWindowsSettings2005[] = L"http://schemas.microsoft.com/SMI/2005/WindowsSettings";
const wchar_t kWindowsSettings2016[] = L"http://schemas.microsoft.com/SMI/2016/WindowsSettings";

// A windowsSettings value of the manifest this module carries (the same resource Tavoro.exe
// embeds), read through the system's own parser: an activation context made from it. None
// when the manifest does not set it.
std::optional<std::wstring> ManifestSetting(const wchar_t* ns, const wchar_t* name) {
    std::vector<wchar_t> module(32768);
    module.resize(GetModuleFileNameW(Module(), module.data(), DWORD(module.size())));
    module.push_back(L'\0');
    ACTCTXW actctx{};
    actctx.cbSize = sizeof(actctx);
    actctx.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    actctx.lpSource = module.data();
    actctx.lpResourceName = MAKEINTRESOURCEW(1);
    HANDLE hContext = CreateActCtxW(&actctx);
    if (hContext == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "no activation context from the manifest: " << GetLastError();
        return std::nullopt;
    }
    wchar_t value[64] = {};
    SIZE_T written = 0;
    const BOOL found = QueryActCtxSettingsW(0, hContext, ns, name, value, 64, &written);
    ReleaseActCtx(hContext);
    return found ? std::optional<std::wstring>(value) : std::nullopt;
}

} // namespace

TEST(Resources, StringsAreTheChineseTexts) {
    wchar_t buffer[128] = {};
    ASSERT_GT(LoadStringW(Module(), IDS_ABOUTBOX, buffer, 128), 0);
    EXPECT_STREQ(buffer, L"\u5173\u4e8e Tavoro 3.0(&A)...");
    // The tray tip (string 128) names the program, so the icon can be told by hovering.
    ASSERT_GT(LoadStringW(Module(), 128, buffer, 128), 0);
    EXPECT_STREQ(buffer, L"Tavoro");
}

TEST(Resources, TrayMenuHasItsFourItems) {
    HMENU menu = LoadMenuW(Module(), MAKEINTRESOURCEW(IDR_TRAYMENU));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 1);
    HMENU popup = GetSubMenu(menu, 0);
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(GetMenuItemCount(popup), 4);
    const struct {
        UINT id;
        const wchar_t* text;
    } items[] = {{ID_TRAY_OPENMAINPANEL, L"\u6253\u5f00\u4e3b\u9762\u677f"},
                 {ID_TRAY_RUNATSTARTUP, L"\u5f00\u673a\u81ea\u52a8\u8fd0\u884c"},
                 {0, nullptr},
                 {ID_TRAY_CLOSE, L"\u5173\u95ed"}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        MENUITEMINFOW mii{sizeof(mii)};
        wchar_t text[64] = {};
        mii.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
        mii.dwTypeData = text;
        mii.cch = 64;
        ASSERT_TRUE(GetMenuItemInfoW(popup, UINT(i), TRUE, &mii));
        if (items[i].text == nullptr) {
            EXPECT_TRUE(mii.fType & MFT_SEPARATOR);
        } else {
            EXPECT_EQ(mii.wID, items[i].id);
            EXPECT_STREQ(text, items[i].text);
        }
    }
    DestroyMenu(menu);
}

TEST(Resources, AboutBoxTemplate) {
    HWND dlg = CreateDialogParamW(Module(), MAKEINTRESOURCEW(IDD_ABOUTBOX), nullptr, &NoDialogProc, 0);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(Text(dlg), L"\u5173\u4e8eTavoro 3.0");
    const DWORD style = Style(dlg);
    for (DWORD bit : {DWORD(WS_POPUP), DWORD(WS_CAPTION), DWORD(WS_SYSMENU), DWORD(DS_MODALFRAME)}) {
        EXPECT_EQ(style & bit, bit);
    }
    EXPECT_EQ(style & WS_VISIBLE, 0u);
    RECT client{};
    GetClientRect(dlg, &client);
    EXPECT_TRUE(SameRect(client, DialogUnits(dlg, 0, 0, 171, 68)));

    struct Expected {
        const wchar_t* cls;
        int id;
        DWORD style; // bits besides WS_CHILD and WS_VISIBLE
        RECT dlu;    // x, y, cx, cy
        const wchar_t* text;
    };
    const Expected controls[] = {
        {L"Static", -1, SS_ICON, {14, 14, 20, 20}, nullptr},
        {L"Static", -1, SS_NOPREFIX | WS_GROUP, {42, 14, 114, 8}, L"Tavoro 3.0"},
        {L"Static", -1, WS_GROUP, {42, 36, 114, 8}, nullptr},
        {L"Button", IDOK, BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, {114, 47, 50, 14}, L"\u786e\u5b9a"},
        {L"Static", -1, WS_GROUP, {42, 25, 114, 8}, nullptr},
    };
    HWND child = GetWindow(dlg, GW_CHILD);
    for (const Expected& e : controls) {
        ASSERT_NE(child, nullptr);
        SCOPED_TRACE(testing::Message() << "control " << (&e - controls));
        EXPECT_EQ(_wcsicmp(ClassOf(child).c_str(), e.cls), 0);
        EXPECT_EQ(GetDlgCtrlID(child), e.id);
        EXPECT_EQ(Style(child) & ~(WS_CHILD | WS_VISIBLE), e.style);
        EXPECT_EQ(Style(child) & (WS_CHILD | WS_VISIBLE), DWORD(WS_CHILD | WS_VISIBLE));
        if (e.style != SS_ICON) { // an icon control takes the icon's size
            EXPECT_TRUE(SameRect(ChildRect(dlg, child),
                                 DialogUnits(dlg, e.dlu.left, e.dlu.top, e.dlu.right, e.dlu.bottom)));
        } else {
            EXPECT_NE(SendMessageW(child, STM_GETICON, 0, 0), 0);
        }
        if (e.text != nullptr) {
            EXPECT_EQ(Text(child), e.text);
        }
        child = GetWindow(child, GW_HWNDNEXT);
    }
    EXPECT_EQ(child, nullptr);
    DestroyWindow(dlg);
}

TEST(Resources, MainWindowTemplateIsBorderlessWithTheBrowserControl) {
    // An earlier test of this process may have taken the name for a class of its own.
    CBrowserHost::RegisterWindowClass();
    WNDCLASSEXW wc{sizeof(wc)};
    ASSERT_TRUE(GetClassInfoExW(Module(), kBrowserControlClass, &wc));
    HWND dlg = CreateDialogParamW(Module(), MAKEINTRESOURCEW(IDD_QUILLAM_DIALOG), nullptr, &NoDialogProc, 0);
    ASSERT_NE(dlg, nullptr);
    const DWORD style = Style(dlg);
    for (DWORD bit : {DWORD(WS_POPUP), DWORD(WS_VISIBLE), DWORD(WS_SYSMENU)}) {
        EXPECT_EQ(style & bit, bit);
    }
    for (DWORD bit : {DWORD(WS_CAPTION), DWORD(WS_THICKFRAME), DWORD(WS_DLGFRAME), DWORD(WS_BORDER),
                      DWORD(DS_MODALFRAME), DWORD(WS_MINIMIZEBOX), DWORD(WS_MAXIMIZEBOX)}) {
        EXPECT_EQ(style & bit, 0u);
    }
    EXPECT_EQ(GetWindowLongPtrW(dlg, GWL_EXSTYLE) & (WS_EX_DLGMODALFRAME | WS_EX_CLIENTEDGE |
                                                     WS_EX_WINDOWEDGE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST),
              0);
    EXPECT_EQ(Text(dlg), L"");
    RECT client{}, window{};
    GetClientRect(dlg, &client);
    GetWindowRect(dlg, &window);
    EXPECT_TRUE(SameRect(client, DialogUnits(dlg, 0, 0, 441, 373)));
    EXPECT_EQ(window.right - window.left, client.right); // no frame at all
    EXPECT_EQ(window.bottom - window.top, client.bottom);

    HWND browser = GetDlgItem(dlg, IDC_EXPLORER1);
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(GetWindow(dlg, GW_CHILD), browser);
    EXPECT_EQ(GetWindow(browser, GW_HWNDNEXT), nullptr);
    EXPECT_EQ(ClassOf(browser), kBrowserControlClass);
    // The template's style, and the clipping the host window adds for itself.
    EXPECT_EQ(Style(browser), DWORD(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPCHILDREN));
    EXPECT_TRUE(SameRect(ChildRect(dlg, browser), DialogUnits(dlg, 73, 23, 199, 155)));
    DestroyWindow(dlg);
}

// The sizes the system asks for at 100 to 250 % display scaling, small and large.
TEST(Resources, IconHasRealImagesAtEverySizeTheSystemAsksFor) {
    std::string_view group =
        ResourceBytes(MAKEINTRESOURCEW(IDR_MAINFRAME), MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
    ASSERT_FALSE(group.empty());
    for (int size : {16, 20, 24, 32, 40, 48}) {
        SCOPED_TRACE(size);
        int id = LookupIconIdFromDirectoryEx(reinterpret_cast<BYTE*>(const_cast<char*>(group.data())), TRUE,
                                             size, size, LR_DEFAULTCOLOR);
        ASSERT_NE(id, 0);
        std::string_view image = ResourceBytes(MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3)); // RT_ICON
        ASSERT_GE(image.size(), sizeof(BITMAPINFOHEADER));
        BITMAPINFOHEADER bih;
        std::memcpy(&bih, image.data(), sizeof bih);
        EXPECT_EQ(bih.biWidth, size);
        EXPECT_EQ(bih.biHeight, 2 * size);
        EXPECT_EQ(bih.biBitCount, 32);
        // Not blank: some pixels are opaque and some transparent (the rounded corners).
        const auto* px = reinterpret_cast<const std::uint8_t*>(image.data()) + bih.biSize;
        int opaque = 0, clear = 0;
        for (int i = 0; i < size * size; ++i) {
            const std::uint8_t alpha = px[4 * i + 3];
            opaque += alpha == 255;
            clear += alpha == 0;
        }
        EXPECT_GT(opaque, size * size / 2);
        EXPECT_GT(clear, 0);
    }
    HICON icon = LoadIconW(Module(), MAKEINTRESOURCEW(IDR_MAINFRAME));
    EXPECT_NE(icon, nullptr);
    // The largest is a PNG, as icons of 256 pixels are stored, and loads at its size.
    const int id = LookupIconIdFromDirectoryEx(reinterpret_cast<BYTE*>(const_cast<char*>(group.data())), TRUE, 256,
                                               256, LR_DEFAULTCOLOR);
    ASSERT_NE(id, 0);
    EXPECT_EQ(ResourceBytes(MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3)).substr(0, 8),
              std::string_view("\x89PNG\r\n\x1a\n", 8));
    HICON large = static_cast<HICON>(LoadImageW(Module(), MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON, 256, 256, 0));
    ASSERT_NE(large, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(large, &info));
    BITMAP bm{};
    GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 256);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(large);
}

TEST(Resources, ManifestAndVersion) {
    std::string_view manifest = ResourceBytes(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); // RT_MANIFEST
    EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string_view::npos);
    EXPECT_NE(manifest.find("version=\"6.0.0.0\""), std::string_view::npos);
    EXPECT_NE(manifest.find("asInvoker"), std::string_view::npos);
    EXPECT_NE(manifest.find("supportedOS"), std::string_view::npos);

    std::string_view version = ResourceBytes(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16)); // RT_VERSION
    const char signature[] = {'\xBD', '\x04', '\xEF', '\xFE'};
    auto at = version.find(std::string_view(signature, 4));
    ASSERT_NE(at, std::string_view::npos);
    VS_FIXEDFILEINFO info;
    ASSERT_GE(version.size() - at, sizeof info);
    std::memcpy(&info, version.data() + at, sizeof info);
    EXPECT_EQ(info.dwFileVersionMS, 0x00030000u);
    EXPECT_EQ(info.dwProductVersionMS, 0x00030000u);
    EXPECT_EQ(info.dwFileType, DWORD(VFT_APP));
}

TEST(Resources, ManifestAsksForPerMonitorAwarenessAndLongPaths) {
    // Per-monitor v2, falling back to per-monitor, in the current element; per-monitor in the
    // element Windows read before 1607 (which ignores the newer one).
    EXPECT_EQ(ManifestSetting(kWindowsSettings2005, L"dpiAware"), std::optional<std::wstring>(L"true/pm"));
    EXPECT_EQ(ManifestSetting(kWindowsSettings2016, L"dpiAwareness"),
              std::optional<std::wstring>(L"PerMonitorV2, PerMonitor"));
    EXPECT_EQ(ManifestSetting(kWindowsSettings2016, L"longPathAware"), std::optional<std::wstring>(L"true"));
    // Each in its own namespace only.
    EXPECT_EQ(ManifestSetting(kWindowsSettings2016, L"dpiAware"), std::nullopt);
    EXPECT_EQ(ManifestSetting(kWindowsSettings2005, L"longPathAware"), std::nullopt);
    EXPECT_EQ(ManifestSetting(kWindowsSettings2005, L"dpiAwareness"), std::nullopt);
}

TEST(Resources, BuiltInSkinLoads) {
    CSkinObject skin;
    auto failure = LoadBuiltInSkin(Module(), skin);
    EXPECT_FALSE(failure) << (failure ? std::string(failure->strCause.begin(), failure->strCause.end()) : "");
    EXPECT_GT(skin.m_sizeInitial.cx, 0);
    EXPECT_FALSE(skin.m_strTitle.empty());
}

// The page shown for a page that cannot load: an HTML resource the control's res: protocol
// finds by name, in the program's language, whose retry link resolves (beside the page) to an
// address the program takes as the retry.
TEST(Resources, TheErrorPageIsThereAndItsRetryLinkIsTheOneTheProgramTakes) {
    const std::string_view page = ResourceBytes(L"ERROR.HTM", MAKEINTRESOURCEW(23));
    ASSERT_FALSE(page.empty()) << "no HTML resource ERROR.HTM";
    EXPECT_NE(page.find("charset=\"utf-8\""), std::string_view::npos);
    EXPECT_NE(page.find("\xE9\x87\x8D\xE8\xAF\x95"), std::string_view::npos) << "no retry link text";
    const std::string_view link = "<a href=\"";
    const std::size_t at = page.find(link);
    ASSERT_NE(at, std::string_view::npos);
    const std::size_t end = page.find('"', at + link.size());
    ASSERT_NE(end, std::string_view::npos);
    const std::string href(page.substr(at + link.size(), end - at - link.size()));
    EXPECT_EQ(page.find("<a ", end), std::string_view::npos) << "one link only";
    // A relative link replaces the page's own name.
    const std::u16string pageUrl = ErrorPageUrl(u"C:\\Program Files\\Tavoro\\Tavoro.exe");
    ASSERT_TRUE(IsErrorPageUrl(pageUrl));
    const std::u16string resolved = pageUrl.substr(0, pageUrl.rfind(u'/') + 1) + std::u16string(href.begin(), href.end());
    EXPECT_TRUE(IsErrorPageRetryUrl(resolved)) << href;
}
