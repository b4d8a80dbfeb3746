// Small helpers the Windows tests share: readable wide strings in failure messages, and
// letting posted messages of this thread arrive.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

namespace tavoro::test {

// ASCII as it is, everything else as \uXXXX, so gtest can print it.
inline std::string Narrow(const std::wstring& s) {
    std::string out;
    for (wchar_t c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(char(c));
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04X", unsigned(c));
            out += hex;
        }
    }
    return out;
}

// Dispatches this thread's messages for about 200 ms.
inline void Pump() {
    MSG msg;
    for (int i = 0; i < 20; ++i) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&msg);
        }
        Sleep(10);
    }
}

} // namespace tavoro::test
