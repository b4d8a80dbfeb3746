// Times program starts from the inside of Wine: the clock starts just before CreateProcess and
// stops when the started process has a visible main window that has painted, that is, neither
// it nor any visible window inside it still has anything to paint. The probe looks only at the
// windows of the started process's main thread and only every few milliseconds, sleeping in
// between: a probe that asks the window server all the time slows the server, and with it both
// programs alike, which pulls their ratio toward 1.
//
// One command per line on standard input, one JSON line per answer on standard output (driven
// by bench/startup_bench.py):
//
//   launch CMDLINE               start, wait for the painted main window (60 s at most)
//                                -> {"pid":N,"tid":N,"hwnd":N,"shown_us":N,"painted_us":N,"polls":N,
//                                    "width":N,"height":N} (the window's size once painted)
//   end PID MSG WPARAM MS        post MSG to that start's main window, wait MS for the process to
//                                end, terminate it if it does not -> {"ended":true|false}
//   poll MS                      milliseconds between two looks (4 unless set) -> {"poll":MS}
//   dpi N                        HKCU\Control Panel\Desktop LogPixels = N, which processes started
//                                from now on take as the system DPI -> {"dpi":N}
//   setenv NAME [VALUE]          the environment of programs started from now on (no VALUE:
//                                NAME removed) -> {"setenv":true}
//
// Around each start the probe looks up two global atoms that do not exist, named
// "tavoro-probe-launch" (just before CreateProcess) and "tavoro-probe-painted" (when it has
// seen the painted window). Each is one request that a window server started with a debug
// level writes to its trace with the name, so a reader of the trace can cut it at these points.
#include <windows.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

struct CStarted {
    HANDLE hProcess;
    HWND hWnd;
};

std::map<DWORD, CStarted> g_started;
DWORD g_pollMs = 4;

// The thread's first visible, unowned top-level window of a real size: tooltips, tray
// helpers and message windows are none of these.
BOOL CALLBACK FindMain(HWND h, LPARAM param) {
    RECT rc;
    if (IsWindowVisible(h) && GetWindow(h, GW_OWNER) == nullptr && GetWindowRect(h, &rc) &&
        rc.right - rc.left >= 200 && rc.bottom - rc.top >= 200) {
        *reinterpret_cast<HWND*>(param) = h;
        return FALSE;
    }
    return TRUE;
}

HWND MainWindowOf(DWORD tid) {
    HWND found = nullptr;
    EnumThreadWindows(tid, FindMain, reinterpret_cast<LPARAM>(&found));
    return found;
}

BOOL CALLBACK ChildPending(HWND h, LPARAM param) {
    if (IsWindowVisible(h) && GetUpdateRect(h, nullptr, FALSE)) {
        *reinterpret_cast<bool*>(param) = true;
        return FALSE;
    }
    return TRUE;
}

// Whether the window or a visible window inside it still waits to be painted.
bool PaintPending(HWND h) {
    if (GetUpdateRect(h, nullptr, FALSE)) {
        return true;
    }
    bool pending = false;
    EnumChildWindows(h, ChildPending, reinterpret_cast<LPARAM>(&pending));
    return pending;
}

long long Micros(const LARGE_INTEGER& from, const LARGE_INTEGER& freq) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return (now.QuadPart - from.QuadPart) * 1000000 / freq.QuadPart;
}

void Mark(const wchar_t* name) { (void)GlobalFindAtomW(name); }

std::string Launch(std::wstring cmdline) {
    LARGE_INTEGER freq, t0;
    QueryPerformanceFrequency(&freq);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    Mark(L"tavoro-probe-launch");
    QueryPerformanceCounter(&t0);
    if (!CreateProcessW(nullptr, cmdline.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        return "{\"error\":\"CreateProcess failed: " + std::to_string(GetLastError()) + "\"}";
    }
    CloseHandle(pi.hThread);
    long long shown = -1;
    HWND hWnd = nullptr;
    long long polls = 0;
    for (;;) {
        ++polls;
        if (hWnd == nullptr || !IsWindowVisible(hWnd)) {
            hWnd = MainWindowOf(pi.dwThreadId);
            if (hWnd != nullptr && shown < 0) {
                shown = Micros(t0, freq);
            }
        }
        if (hWnd != nullptr && !PaintPending(hWnd)) {
            const long long painted = Micros(t0, freq);
            Mark(L"tavoro-probe-painted");
            RECT rc{};
            GetWindowRect(hWnd, &rc);
            g_started[pi.dwProcessId] = {pi.hProcess, hWnd};
            return "{\"pid\":" + std::to_string(pi.dwProcessId) + ",\"tid\":" + std::to_string(pi.dwThreadId) +
                   ",\"hwnd\":" + std::to_string(reinterpret_cast<unsigned long long>(hWnd)) +
                   ",\"shown_us\":" + std::to_string(shown) + ",\"painted_us\":" + std::to_string(painted) +
                   ",\"polls\":" + std::to_string(polls) + ",\"width\":" + std::to_string(rc.right - rc.left) +
                   ",\"height\":" + std::to_string(rc.bottom - rc.top) + "}";
        }
        if (Micros(t0, freq) > 60000000) {
            g_started[pi.dwProcessId] = {pi.hProcess, hWnd};
            return "{\"error\":\"no painted main window within 60 s\",\"pid\":" +
                   std::to_string(pi.dwProcessId) + "}";
        }
        // The wait is the pause between looks; it also ends at once if the process ends.
        if (WaitForSingleObject(pi.hProcess, g_pollMs) == WAIT_OBJECT_0) {
            CloseHandle(pi.hProcess);
            return "{\"error\":\"the process ended during start-up\"}";
        }
    }
}

std::string End(DWORD pid, UINT msg, WPARAM wParam, DWORD ms) {
    auto it = g_started.find(pid);
    if (it == g_started.end()) {
        return "{\"error\":\"not started here\"}";
    }
    const CStarted started = it->second;
    g_started.erase(it);
    if (started.hWnd != nullptr) {
        PostMessageW(started.hWnd, msg, wParam, 0);
    }
    const bool ended = WaitForSingleObject(started.hProcess, ms) == WAIT_OBJECT_0;
    if (!ended) {
        TerminateProcess(started.hProcess, 1);
        WaitForSingleObject(started.hProcess, 10000);
    }
    CloseHandle(started.hProcess);
    return std::string("{\"ended\":") + (ended ? "true" : "false") + "}";
}

std::string SetDpi(DWORD dpi) {
    const LSTATUS status = RegSetKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels", REG_DWORD,
                                           &dpi, sizeof(dpi));
    if (status != ERROR_SUCCESS) {
        return "{\"error\":\"RegSetKeyValue failed: " + std::to_string(status) + "\"}";
    }
    return "{\"dpi\":" + std::to_string(dpi) + "}";
}

} // namespace

int wmain() {
    wchar_t line[4096];
    while (fgetws(line, 4096, stdin) != nullptr) {
        std::wstring text(line);
        while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) {
            text.pop_back();
        }
        std::string answer;
        unsigned long n = 0;
        if (text.rfind(L"launch ", 0) == 0) {
            answer = Launch(text.substr(7));
        } else if (text.rfind(L"end ", 0) == 0) {
            unsigned long pid = 0, msg = 0, ms = 0;
            unsigned long long wParam = 0;
            if (swscanf(text.c_str() + 4, L"%lu %lu %llu %lu", &pid, &msg, &wParam, &ms) == 4) {
                answer = End(DWORD(pid), UINT(msg), WPARAM(wParam), DWORD(ms));
            } else {
                answer = "{\"error\":\"usage: end PID MSG WPARAM MS\"}";
            }
        } else if (text.rfind(L"poll ", 0) == 0 && swscanf(text.c_str() + 5, L"%lu", &n) == 1) {
            g_pollMs = DWORD(n);
            answer = "{\"poll\":" + std::to_string(n) + "}";
        } else if (text.rfind(L"dpi ", 0) == 0 && swscanf(text.c_str() + 4, L"%lu", &n) == 1 && n > 0) {
            answer = SetDpi(DWORD(n));
        } else if (text.rfind(L"setenv ", 0) == 0) {
            const std::wstring rest = text.substr(7);
            const size_t space = rest.find(L' ');
            const std::wstring name = rest.substr(0, space);
            const BOOL ok = space == std::wstring::npos
                                ? SetEnvironmentVariableW(name.c_str(), nullptr)
                                : SetEnvironmentVariableW(name.c_str(), rest.substr(space + 1).c_str());
            answer = ok ? "{\"setenv\":true}" : "{\"error\":\"SetEnvironmentVariable failed\"}";
        } else if (text == L"exit") {
            break;
        } else {
            answer = "{\"error\":\"unknown command\"}";
        }
        std::printf("%s\n", answer.c_str());
        std::fflush(stdout);
    }
    for (auto& [pid, started] : g_started) {
        TerminateProcess(started.hProcess, 1);
        CloseHandle(started.hProcess);
    }
    return 0;
}
