// The program installed in a deep folder with Chinese names and spaces, under a Chinese
// executable name: extended-length paths, the settings and the skin beside it beyond MAX_PATH,
// the message that names a broken skin there, and a second start of a copy of this program
// from such a folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "MessageBoxWatcher.h"
#include "TempFolder.h"
#include "TestText.h"
#include "platform/ModulePath.h"
#include "app/QuillamApp.h"
#include "platform/Settings.h"
#include "platform/SingleInstance.h"
#include "platform/FilePath.h"
#include "resource.h"
#include "skin/SkinLoader.h"

using namespace tavoro;
using tavoro::test::CMessageBoxWatcher;
using tavoro::test::CTempFolder;

using tavoro::test::Narrow;
using tavoro::test::Pump;

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::wstring kExeName = L"\u6dd8 \u89c6\u9891.exe";      // 淘 视频.exe
const std::wstring kInstanceName = L"\u6dd8 \u89c6\u9891";     // 淘 视频
const std::wstring kSkinName = L"\u84dd\u8272";                // 蓝色
const std::wstring kCopyOption = L"--tavoro-run-as-deep-copy"; // see RunAsCopyIfAsked

// A path inside `dir` with that folder written as "<dir>", so that failures stay readable.
std::string Within(const std::wstring& dir, const std::wstring& path) {
    if (path.compare(0, dir.size(), dir) == 0) {
        return "<dir>" + Narrow(path.substr(dir.size()));
    }
    return Narrow(path);
}

// Files and folders here are made and removed through "\\?\" paths written out by hand, so
// that setting up does not lean on the function under test.
std::wstring Extended(const std::wstring& absolute) {
    return L"\\\\?\\" + absolute;
}

bool WriteBytes(const std::wstring& path, const Bytes& bytes) {
    return CTempFolder::Write(Extended(path), bytes);
}

void RemoveTree(const std::wstring& extendedPath) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((extendedPath + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = fd.cFileName;
            if (name == L"." || name == L"..") {
                continue;
            }
            const std::wstring child = extendedPath + L"\\" + name;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(child);
            } else {
                DeleteFileW(child.c_str());
            }
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryW(extendedPath.c_str());
}

// A folder path of exactly `length` characters under a private temporary folder: nested
// folders named "深层 文件夹 NN", the last one filled up with "末 层夹夹...", each created.
class CDeepFolder {
public:
    explicit CDeepFolder(std::size_t length) {
        std::wstring dir = m_base.Path();
        m_ok = dir.size() + 20 <= length;
        for (int i = 0; m_ok && dir.size() + 20 <= length; ++i) {
            dir += L"\\\u6df1\u5c42 \u6587\u4ef6\u5939 " + std::to_wstring(10 + i);
            m_ok = CreateDirectoryW(Extended(dir).c_str(), nullptr);
        }
        if (m_ok) {
            dir += L"\\\u672b \u5c42" + std::wstring(length - dir.size() - 4, L'\u5939');
            m_ok = CreateDirectoryW(Extended(dir).c_str(), nullptr) &&
                   CreateDirectoryW(Extended(dir + L"\\Skins").c_str(), nullptr);
        }
        m_path = dir;
    }
    CDeepFolder(const CDeepFolder&) = delete;
    CDeepFolder& operator=(const CDeepFolder&) = delete;
    ~CDeepFolder() { RemoveTree(Extended(m_base.Path())); }

    bool Ok() const { return m_ok; }
    const std::wstring& Path() const { return m_path; }
    // A short private folder beside the deep one.
    const std::wstring& Base() const { return m_base.Path(); }
    std::wstring operator/(const std::wstring& name) const { return m_path + L"\\" + name; }

private:
    CTempFolder m_base;
    std::wstring m_path;
    bool m_ok = false;
};

Bytes Utf8WithMark(const std::wstring& s) {
    Bytes b{0xEF, 0xBB, 0xBF};
    const int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(std::size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), utf8.data(), n, nullptr, nullptr);
    b.insert(b.end(), utf8.begin(), utf8.end());
    return b;
}

Bytes Utf16(const std::wstring& s, bool bigEndian) {
    Bytes b = bigEndian ? Bytes{0xFE, 0xFF} : Bytes{0xFF, 0xFE};
    for (wchar_t c : s) {
        const std::uint8_t lo = std::uint8_t(c), hi = std::uint8_t(c >> 8);
        b.push_back(bigEndian ? hi : lo);
        b.push_back(bigEndian ? lo : hi);
    }
    return b;
}

struct CEncodedConfig {
    const char* name;
    Bytes bytes;
};

// config.ini naming the Chinese skin, in the encodings that carry Chinese text.
std::vector<CEncodedConfig> ChineseConfigs() {
    const std::wstring text = L"[Main]\r\nSkin=" + kSkinName + L"\r\n";
    return {{"UTF-8 with mark", Utf8WithMark(text)},
            {"UTF-16 little-endian", Utf16(text, false)},
            {"UTF-16 big-endian", Utf16(text, true)}};
}

Bytes BuiltInSkinBytes() {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(IDR_DEFAULTSKIN), MAKEINTRESOURCEW(10)); // RT_RCDATA
    if (info == nullptr) {
        return {};
    }
    const auto* data = static_cast<const std::uint8_t*>(LockResource(LoadResource(module, info)));
    return Bytes(data, data + SizeofResource(module, info));
}

// The built-in skin with another initial size (the first two 32-bit fields of the file).
Bytes SkinWithInitialSize(int cx, int cy) {
    Bytes bytes = BuiltInSkinBytes();
    if (bytes.size() >= 8) {
        std::memcpy(bytes.data(), &cx, 4);
        std::memcpy(bytes.data() + 4, &cy, 4);
    }
    return bytes;
}

bool Contains(const std::wstring& text, const std::wstring& part) {
    return text.find(part) != std::wstring::npos;
}

// ---- the copy of this program in the deep folder ----------------------------------------

// Started as the copy (see ASecondStartFromADeepFolderShowsTheFirstInstance), this program
// writes down what the program's start-up code sees from there, then starts as the program
// does, and ends before GoogleTest runs.
void RunAsCopy(const std::wstring& reportPath) {
    const std::wstring dir = GetModuleDirectory();
    const std::wstring report = GetModuleFileNameString() + L"\n" + GetInstanceName() + L"\n" + dir + L"\n" +
                                ResolveSkinPath(dir) + L"\n";
    Bytes bytes;
    for (wchar_t c : report) {
        bytes.push_back(std::uint8_t(c));
        bytes.push_back(std::uint8_t(c >> 8));
    }
    CTempFolder::Write(reportPath, bytes);
    CQuillamApp app;
    app.Run(GetModuleHandleW(nullptr), L"");
}

[[maybe_unused]] const bool g_bRanAsCopy = [] {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv != nullptr && argc == 3 && argv[1] == kCopyOption) {
        RunAsCopy(argv[2]);
        ExitProcess(0);
    }
    LocalFree(argv);
    return false;
}();

std::vector<std::wstring> ReadReport(const std::wstring& path) {
    std::vector<std::wstring> lines;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return lines;
    }
    std::vector<wchar_t> buffer(8192);
    DWORD read = 0;
    ReadFile(h, buffer.data(), DWORD(buffer.size() * sizeof(wchar_t)), &read, nullptr);
    CloseHandle(h);
    std::wstring text(buffer.data(), read / sizeof(wchar_t));
    for (std::size_t start = 0, end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

HWND MakeHiddenWindow() {
    static const ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TavoroUnicodePathTest";
        return RegisterClassExW(&wc);
    }();
    return CreateWindowExW(0, MAKEINTATOM(atom), L"first instance", WS_OVERLAPPEDWINDOW, 100, 100, 300, 200,
                           nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// Waits for the process to end while this thread answers the messages it sends to our
// windows; false if it has not ended after a generous while (it is then ended).
bool WaitPumping(HANDLE hProcess) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 60000) {
        DWORD r = MsgWaitForMultipleObjects(1, &hProcess, FALSE, 100, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0) {
            return true;
        }
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&msg);
        }
    }
    TerminateProcess(hProcess, 1);
    WaitForSingleObject(hProcess, 5000);
    return false;
}

} // namespace

TEST(ToExtendedLengthPath, LeavesShortPathsAloneAndGivesLongOnesThePrefix) {
    wchar_t cwdBuffer[MAX_PATH] = {};
    std::wstring cwd(cwdBuffer, GetCurrentDirectoryW(MAX_PATH, cwdBuffer));
    ASSERT_GE(cwd.size(), 3u);
    if (cwd.back() != L'\\') {
        cwd += L'\\';
    }
    const std::wstring a(150, L'a'), b(150, L'b');
    const std::wstring chinese = L"\u6df1\u5c42 \u6587\u4ef6\u5939 " + std::wstring(140, L'\u5939');
    const std::wstring path259 = L"C:\\" + std::wstring(250, L'd') + L"\\x.ini";
    const std::wstring path260 = L"C:\\" + std::wstring(251, L'd') + L"\\x.ini";
    ASSERT_EQ(path259.size(), 259u);
    ASSERT_EQ(path260.size(), 260u);
    struct Case {
        const char* name;
        std::wstring path;
        std::wstring expected;
    };
    const std::vector<Case> cases = {
        {"short path", L"C:\\A\\config.ini", L"C:\\A\\config.ini"},
        {"259 characters", path259, path259},
        {"short relative path", L"Skins\\main.skin", L"Skins\\main.skin"},
        {"short path with dots: the API resolves those itself", L"C:\\A\\..\\B\\.\\c.ini",
         L"C:\\A\\..\\B\\.\\c.ini"},
        {"empty", L"", L""},
        {"260 characters", path260, L"\\\\?\\" + path260},
        {"Chinese names and spaces", L"C:\\" + chinese + L"\\" + chinese + L"\\\u84dd\u8272.skin",
         L"\\\\?\\C:\\" + chinese + L"\\" + chinese + L"\\\u84dd\u8272.skin"},
        {"dots, double dots and slashes are resolved first",
         L"C:/" + a + L"/./x/../" + b + L"\\Skins\\..\\other.skin",
         L"\\\\?\\C:\\" + a + L"\\" + b + L"\\other.skin"},
        {"UNC path", L"\\\\server\\share\\" + a + L"\\" + b + L"\\config.ini",
         L"\\\\?\\UNC\\server\\share\\" + a + L"\\" + b + L"\\config.ini"},
        {"UNC path with double dots", L"\\\\server\\share\\" + a + L"\\..\\" + b + L"\\" + a + L"\\c.ini",
         L"\\\\?\\UNC\\server\\share\\" + b + L"\\" + a + L"\\c.ini"},
        {"already extended", L"\\\\?\\C:\\" + a + L"\\..\\" + b, L"\\\\?\\C:\\" + a + L"\\..\\" + b},
        {"already extended UNC", L"\\\\?\\UNC\\server\\share\\" + a + L"\\" + b,
         L"\\\\?\\UNC\\server\\share\\" + a + L"\\" + b},
        {"device namespace", L"\\\\.\\" + a + L"\\" + b, L"\\\\.\\" + a + L"\\" + b},
        {"relative path: from the current folder", a + L"\\" + b + L"\\c.ini",
         L"\\\\?\\" + cwd + a + L"\\" + b + L"\\c.ini"},
        {"rooted path: on the current drive", L"\\" + a + L"\\" + b,
         L"\\\\?\\" + cwd.substr(0, 3) + a + L"\\" + b},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Narrow(ToExtendedLengthPath(c.path)), Narrow(c.expected));
    }
}

TEST(ToExtendedLengthPath, OpensFilesBeyondMaxPath) {
    CDeepFolder deep(400);
    ASSERT_TRUE(deep.Ok());
    const std::wstring path = deep / L"\u84dd\u8272 \u6587\u4ef6.bin";
    const Bytes bytes = {1, 2, 3, 4, 5};
    ASSERT_TRUE(WriteBytes(path, bytes));
    // Also with the ".." and "/" that only the plain form resolves.
    for (const std::wstring& form : {path, deep.Path() + L"\\Skins\\..\\.\\\u84dd\u8272 \u6587\u4ef6.bin"}) {
        HANDLE h = CreateFileW(ToExtendedLengthPath(form).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
        Bytes read(16);
        DWORD n = 0;
        EXPECT_TRUE(ReadFile(h, read.data(), DWORD(read.size()), &n, nullptr));
        read.resize(n);
        CloseHandle(h);
        EXPECT_EQ(read, bytes);
    }
}

TEST(UnicodePath, TheSettingsInADeepChineseFolderNameTheSkin) {
    // 250: the program's own path, at 259 characters, still fits MAX_PATH while config.ini (261)
    // and the skin (264) do not; 400: everything is far beyond it.
    for (std::size_t length : {250u, 400u}) {
        SCOPED_TRACE(length);
        CDeepFolder deep(length);
        ASSERT_TRUE(deep.Ok());
        const std::wstring dir = deep.Path();
        ASSERT_EQ(dir.size(), length);
        ASSERT_GT((deep / L"config.ini").size(), 259u);
        EXPECT_EQ(Within(dir, ResolveSkinPath(dir)), "<dir>\\Skins\\main.skin");
        for (const CEncodedConfig& config : ChineseConfigs()) {
            SCOPED_TRACE(config.name);
            ASSERT_TRUE(WriteBytes(deep / L"config.ini", config.bytes));
            EXPECT_EQ(Within(dir, ResolveSkinPath(dir)),
                      Within(dir, dir + L"\\Skins\\" + kSkinName + L".skin"));
        }
    }
}

TEST(UnicodePath, TheSkinInADeepChineseFolderLoadsAndAFailureNamesItsFullPath) {
    CDeepFolder deep(400);
    ASSERT_TRUE(deep.Ok());
    ASSERT_TRUE(WriteBytes(deep / L"config.ini", ChineseConfigs()[0].bytes));
    const std::wstring path = ResolveSkinPath(deep.Path());
    ASSERT_EQ(Within(deep.Path(), path), Within(deep.Path(), deep / (L"Skins\\" + kSkinName + L".skin")));

    CSkinObject builtIn;
    ASSERT_FALSE(LoadBuiltInSkin(GetModuleHandleW(nullptr), builtIn));
    const int cx = builtIn.m_sizeInitial.cx - 17, cy = builtIn.m_sizeInitial.cy - 11;
    ASSERT_TRUE(WriteBytes(path, SkinWithInitialSize(cx, cy)));
    {
        CMessageBoxWatcher watcher;
        CSkinObject skin;
        LoadSkinOrBuiltIn(path, skin);
        Sleep(200);
        EXPECT_TRUE(watcher.Texts().empty());
        EXPECT_EQ(skin.m_sizeInitial.cx, cx);
        EXPECT_EQ(skin.m_sizeInitial.cy, cy);
    }

    Bytes half = BuiltInSkinBytes();
    half.resize(half.size() / 2);
    ASSERT_TRUE(WriteBytes(path, half));
    CMessageBoxWatcher watcher;
    CSkinObject skin;
    LoadSkinOrBuiltIn(path, skin);
    Sleep(200);
    const auto texts = watcher.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(Contains(texts[0], path)) << Narrow(texts[0]);
    EXPECT_EQ(skin.m_sizeInitial, builtIn.m_sizeInitial);
}

TEST(UnicodePath, ASecondStartFromADeepFolderShowsTheFirstInstance) {
    // A copy of this program as 淘 视频.exe at 259 characters, the longest path CreateProcessW
    // starts a program from; config.ini beside it lies beyond MAX_PATH.
    CDeepFolder deep(MAX_PATH - 1 - 1 - kExeName.size());
    ASSERT_TRUE(deep.Ok());
    const std::wstring exe = deep / kExeName;
    ASSERT_EQ(exe.size(), 259u);
    ASSERT_TRUE(WriteBytes(deep / L"config.ini", ChineseConfigs()[1].bytes));
    std::wstring self = GetModuleFileNameString();
    ASSERT_TRUE(CopyFileW(self.c_str(), exe.c_str(), FALSE)) << GetLastError();

    // The first instance as a second start sees it: the semaphore, and a window hidden in the
    // tray that carries the property, both named after the Chinese base name.
    SetLastError(ERROR_SUCCESS);
    HANDLE hSemaphore = CreateSemaphoreW(nullptr, 1, 1, kInstanceName.c_str());
    ASSERT_NE(hSemaphore, nullptr);
    ASSERT_NE(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    HWND hWnd = MakeHiddenWindow();
    ASSERT_NE(hWnd, nullptr);
    SetPropW(hWnd, kInstanceName.c_str(), reinterpret_cast<HANDLE>(1));
    ASSERT_FALSE(IsWindowVisible(hWnd));

    const std::wstring report = deep.Base() + L"\\report.txt";
    std::wstring commandLine = L"\"" + exe + L"\" " + kCopyOption + L" \"" + report + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    const BOOL started = CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                        deep.Base().c_str(), &si, &pi);
    EXPECT_TRUE(started) << GetLastError();
    if (started) {
        CloseHandle(pi.hThread);
        EXPECT_TRUE(WaitPumping(pi.hProcess)) << "the second start did not end";
        CloseHandle(pi.hProcess);
        Pump();

        const std::vector<std::wstring> seen = ReadReport(report);
        ASSERT_EQ(seen.size(), 4u);
        EXPECT_EQ(Within(deep.Path(), seen[0]), Within(deep.Path(), exe));
        EXPECT_EQ(Narrow(seen[1]), Narrow(kInstanceName));
        EXPECT_EQ(Within(deep.Path(), seen[2]), "<dir>");
        EXPECT_EQ(Within(deep.Path(), seen[3]),
                  Within(deep.Path(), deep / (L"Skins\\" + kSkinName + L".skin")));
        EXPECT_TRUE(IsWindowVisible(hWnd));
        EXPECT_EQ(GetForegroundWindow(), hWnd);
    }
    DestroyWindow(hWnd);
    CloseHandle(hSemaphore);
}
