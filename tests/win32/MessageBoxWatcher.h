// Answers the program's "Tavoro" message boxes from a second thread, keeping what they said.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavoro::test {

class CMessageBoxWatcher {
public:
    CMessageBoxWatcher() : m_thread([this] { Run(); }) {}
    CMessageBoxWatcher(const CMessageBoxWatcher&) = delete;
    CMessageBoxWatcher& operator=(const CMessageBoxWatcher&) = delete;
    ~CMessageBoxWatcher() {
        m_stop = true;
        m_thread.join();
    }

    // The texts of the boxes seen so far, one string per box.
    std::vector<std::wstring> Texts() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_texts;
    }

private:
    struct CSearch {
        HWND found = nullptr;
    };

    // A message box of this process: a dialog titled "Tavoro" with an OK button. The main
    // window has the same title but no OK button.
    static BOOL CALLBACK Visit(HWND hWnd, LPARAM lParam) {
        DWORD pid = 0;
        GetWindowThreadProcessId(hWnd, &pid);
        wchar_t cls[16] = {}, title[16] = {};
        GetClassNameW(hWnd, cls, 16);
        GetWindowTextW(hWnd, title, 16);
        if (pid == GetCurrentProcessId() && std::wstring(cls) == L"#32770" &&
            std::wstring(title) == L"Tavoro" && GetDlgItem(hWnd, IDOK) != nullptr && IsWindowVisible(hWnd)) {
            reinterpret_cast<CSearch*>(lParam)->found = hWnd;
            return FALSE;
        }
        return TRUE;
    }

    static BOOL CALLBACK CollectStatic(HWND hWnd, LPARAM lParam) {
        wchar_t cls[16] = {};
        GetClassNameW(hWnd, cls, 16);
        if (_wcsicmp(cls, L"Static") == 0) {
            wchar_t text[4096] = {};
            GetWindowTextW(hWnd, text, 4096);
            *reinterpret_cast<std::wstring*>(lParam) += text;
        }
        return TRUE;
    }

    void Run() {
        HWND answered = nullptr;
        while (!m_stop) {
            CSearch search;
            EnumWindows(&Visit, reinterpret_cast<LPARAM>(&search));
            if (search.found != nullptr && search.found != answered) {
                std::wstring text;
                EnumChildWindows(search.found, &CollectStatic, reinterpret_cast<LPARAM>(&text));
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_texts.push_back(text);
                }
                answered = search.found;
                PostMessageW(search.found, WM_COMMAND, IDOK, 0);
            }
            Sleep(20);
        }
    }

    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<std::wstring> m_texts;
    std::thread m_thread;
};

} // namespace tavoro::test
