// The portable core speaks std::u16string; Windows speaks wchar_t, which is 16 bits there.
#pragma once

#include <windows.h>

#include <climits>
#include <cwctype>
#include <string>
#include <string_view>

namespace tavoro {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "the Windows build has 16-bit wchar_t");

inline std::wstring ToWide(std::u16string_view s) {
    return std::wstring(s.begin(), s.end());
}
inline std::u16string ToU16(std::wstring_view s) {
    return std::u16string(s.begin(), s.end());
}

// White space as the C runtime's iswspace sees it: how the program trims its command line.
inline bool IsCrtSpace(char16_t c) {
    return std::iswspace(wint_t(c)) != 0;
}

// Single-byte text in the given code page (CP_ACP, CP_THREAD_ACP, ...) as UTF-16.
inline std::u16string DecodeCodePage(UINT codePage, std::string_view bytes) {
    if (bytes.empty() || bytes.size() > size_t(INT_MAX)) {
        return {};
    }
    int n = MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    std::u16string out(size_t(n > 0 ? n : 0), u'\0');
    if (n > 0) {
        MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), reinterpret_cast<wchar_t*>(out.data()), n);
    }
    return out;
}

} // namespace tavoro
