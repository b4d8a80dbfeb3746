// The portable core speaks std::u16string; Windows speaks wchar_t, which is 16 bits there.
#pragma once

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

} // namespace tavoro
