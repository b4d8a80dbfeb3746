// Times program starts from the inside of Wine: the clock starts just before CreateProcess and
// stops when the started process has a visible main window that has painted, that is, neither
// it nor any visible window inside it still has anything to paint. One command per line on
// standard input, one JSON line per answer on standard output (driven by bench/startup_bench.py):
//
//   launch CMDLINE               start, wait for the painted main window (60 s at most)
//                                -> {"pid":N,"hwnd":N,"shown_us":N,"painted_us":N}
//   end PID MSG WPARAM MS        post MSG to that start's main window, wait MS for the process to
//                                end, terminate it if it does not -> {"ended":true|false}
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

struct CFind {
    DWORD pid;
    HWND found;
};

// The process's first visible, unowned top-level window of a real size: tooltips, tray
// helpers and message windows are none of these.
BOOL CALLBACK FindMain(HWND h, LPARAM param) {
    auto* find = reinterpret_cast<CFind*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    RECT rc;
    if (pid == find->pid && IsWindowVisible(h) && GetWindow(h, GW_OWNER) == nullptr &&
        GetWindowRect(h, &rc) && rc.right - rc.left >= 200 && rc.bottom - rc.top >= 200) {
        find->found = h;
        return FALSE;
    }
    return TRUE;
}

HWND MainWindowOf(DWORD pid) {
    CFind find{pid, nullptr};
    EnumWindows(FindMain, reinterpret_cast<LPARAM>(&find));
    return find.found;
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

std::string Launch(std::wstring cmdline) {
    LARGE_INTEGER freq, t0;
    QueryPerformanceFrequency(&freq);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    QueryPerformanceCounter(&t0);
    if (!CreateProcessW(nullptr, cmdline.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        return "{\"error\":\"CreateProcess failed: " + std::to_string(GetLastError()) + "\"}";
    }
    CloseHandle(pi.hThread);
    long long shown = -1;
    HWND hWnd = nullptr;
    for (;;) {
        if (Micros(t0, freq) > 60000000) {
            g_started[pi.dwProcessId] = {pi.hProcess, hWnd};
            return "{\"error\":\"no painted main window within 60 s\",\"pid\":" +
                   std::to_string(pi.dwProcessId) + "}";
        }
        if (WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0) {
            CloseHandle(pi.hProcess);
            return "{\"error\":\"the process ended during start-up\"}";
        }
        if (hWnd == nullptr || !IsWindowVisible(hWnd)) {
            hWnd = MainWindowOf(pi.dwProcessId);
            if (hWnd != nullptr && shown < 0) {
                shown = Micros(t0, freq);
            }
        }
        if (hWnd != nullptr && !PaintPending(hWnd)) {
            const long long painted = Micros(t0, freq);
            g_started[pi.dwProcessId] = {pi.hProcess, hWnd};
            return "{\"pid\":" + std::to_string(pi.dwProcessId) +
                   ",\"hwnd\":" + std::to_string(reinterpret_cast<unsigned long long>(hWnd)) +
                   ",\"shown_us\":" + std::to_string(shown) + ",\"painted_us\":" + std::to_string(painted) +
                   "}";
        }
        Sleep(1);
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

} // namespace

int wmain() {
    wchar_t line[4096];
    while (fgetws(line, 4096, stdin) != nullptr) {
        std::wstring text(line);
        while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) {
            text.pop_back();
        }
        std::string answer;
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
