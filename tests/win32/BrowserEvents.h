// Browser events as the control fires them, built by hand for a sink's Invoke.
#pragma once

#include <windows.h>
#include <oleauto.h>

namespace tavoro::test {

// The request's flags: NWMF_USERINITIATED and NWMF_FIRST.
constexpr DWORD kUserInitiated = 0x2;
constexpr DWORD kFirstOfPage = 0x4;

// NewWindow3(ppDisp, Cancel, dwFlags, bstrUrlContext, bstrUrl), arguments last first.
struct CNewWindow3 {
    IDispatch* pNew = nullptr;
    VARIANT_BOOL cancel = VARIANT_FALSE;
    BSTR url;
    BSTR context;
    VARIANT args[5];
    DISPPARAMS params{args, nullptr, 5, 0};
    CNewWindow3(const wchar_t* pszUrl, DWORD flags, const wchar_t* pszContext = L"https://tv.tavoro.example/list")
        : url(SysAllocString(pszUrl)), context(SysAllocString(pszContext)) {
        for (VARIANT& v : args) {
            VariantInit(&v);
        }
        args[4].vt = VT_DISPATCH | VT_BYREF;
        args[4].ppdispVal = &pNew;
        args[3].vt = VT_BOOL | VT_BYREF;
        args[3].pboolVal = &cancel;
        args[2].vt = VT_UI4;
        args[2].ulVal = flags;
        args[1].vt = VT_BSTR;
        args[1].bstrVal = context;
        args[0].vt = VT_BSTR;
        args[0].bstrVal = url;
    }
    ~CNewWindow3() {
        SysFreeString(url);
        SysFreeString(context);
    }
};

} // namespace tavoro::test
