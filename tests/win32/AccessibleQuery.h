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
    LONG state = 0;
    std::wstring defaultAction; // empty when the object names none
};

// Runs `use` on the window's client object as a client gets it (the calling thread must have
// COM); false when there is none.
template <typename Use>
bool WithAccessible(HWND hWnd, Use use) {
    HMODULE oleacc = LoadLibraryW(L"oleacc.dll");
    if (oleacc == nullptr) {
        return false;
    }
    using Fn = HRESULT(WINAPI*)(HWND, DWORD, REFIID, void**);
    auto fromWindow =
        reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(oleacc, "AccessibleObjectFromWindow")));
    IAccessible* acc = nullptr;
    bool ok = false;
    if (fromWindow != nullptr &&
        SUCCEEDED(fromWindow(hWnd, DWORD(OBJID_CLIENT), kIidAccessible, reinterpret_cast<void**>(&acc))) &&
        acc != nullptr) {
        ok = use(*acc);
        acc->Release();
    }
    FreeLibrary(oleacc);
    return ok;
}

inline VARIANT SelfId() {
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    return self;
}

// The name, role, state and default action of the window's client object.
inline CAccessibleFacts AskAccessible(HWND hWnd) {
    CAccessibleFacts facts;
    WithAccessible(hWnd, [&](IAccessible& acc) {
        BSTR name = nullptr, action = nullptr;
        VARIANT role{}, state{};
        if (SUCCEEDED(acc.get_accName(SelfId(), &name)) && SUCCEEDED(acc.get_accRole(SelfId(), &role))) {
            facts.ok = true;
            facts.name = name != nullptr ? std::wstring(name, SysStringLen(name)) : L"";
            facts.role = role.vt == VT_I4 ? role.lVal : -1;
        }
        if (SUCCEEDED(acc.get_accState(SelfId(), &state)) && state.vt == VT_I4) {
            facts.state = state.lVal;
        }
        if (SUCCEEDED(acc.get_accDefaultAction(SelfId(), &action)) && action != nullptr) {
            facts.defaultAction.assign(action, SysStringLen(action));
        }
        SysFreeString(name);
        SysFreeString(action);
        VariantClear(&role);
        VariantClear(&state);
        return facts.ok;
    });
    return facts;
}

// What accDoDefaultAction of the window's client object answers; E_FAIL without an object.
inline HRESULT DoDefaultAction(HWND hWnd) {
    HRESULT hr = E_FAIL;
    WithAccessible(hWnd, [&](IAccessible& acc) {
        hr = acc.accDoDefaultAction(SelfId());
        return true;
    });
    return hr;
}

} // namespace tavoro::test
