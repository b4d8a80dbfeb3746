// What a screen reader learns about a window through MSAA, asked the way a client asks.
#pragma once

#include <windows.h>

#include <ole2.h>
#include <oleacc.h>

#include <string>

namespace tavoro::test {

// Spelt out: the toolchain's import library holds wrong bytes for this identifier.
inline constexpr IID kIidAccessible = {
    0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

struct CAccessibleFacts {
    bool ok = false;
    std::wstring name;
    LONG role = 0;
};

// The name and role of the window's client object (the calling thread must have COM).
inline CAccessibleFacts AskAccessible(HWND hWnd) {
    CAccessibleFacts facts;
    HMODULE oleacc = LoadLibraryW(L"oleacc.dll");
    if (oleacc == nullptr) {
        return facts;
    }
    using Fn = HRESULT(WINAPI*)(HWND, DWORD, REFIID, void**);
    auto fromWindow =
        reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(oleacc, "AccessibleObjectFromWindow")));
    IAccessible* acc = nullptr;
    if (fromWindow != nullptr &&
        SUCCEEDED(fromWindow(hWnd, DWORD(OBJID_CLIENT), kIidAccessible, reinterpret_cast<void**>(&acc))) &&
        acc != nullptr) {
        VARIANT self{};
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        BSTR name = nullptr;
        VARIANT role{};
        if (SUCCEEDED(acc->get_accName(self, &name)) && SUCCEEDED(acc->get_accRole(self, &role))) {
            facts.ok = true;
            facts.name = name != nullptr ? std::wstring(name, SysStringLen(name)) : L"";
            facts.role = role.vt == VT_I4 ? role.lVal : -1;
        }
        SysFreeString(name);
        VariantClear(&role);
        acc->Release();
    }
    FreeLibrary(oleacc);
    return facts;
}

} // namespace tavoro::test
