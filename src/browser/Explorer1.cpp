#include "browser/Explorer1.h"

#include <oleauto.h>

#include "browser/BrowserHost.h"
#include "browser/BrowserIds.h"

namespace tavoro {

namespace {

// A failed call is the control's business: nothing here reports it.
HRESULT InvokeControl(IUnknown* pControl, DISPID dispid, WORD wFlags, DISPPARAMS* pParams) {
    if (pControl == nullptr) {
        return S_FALSE;
    }
    IDispatch* pDispatch = nullptr;
    if (FAILED(pControl->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&pDispatch))) ||
        pDispatch == nullptr) {
        return E_NOINTERFACE;
    }
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = pDispatch->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, wFlags, pParams, &result, nullptr,
                                         nullptr);
    VariantClear(&result);
    pDispatch->Release();
    return hr;
}

} // namespace

IUnknown* CExplorer1::GetControlUnknown() const {
    auto* pHost = m_hWnd != nullptr ? CWnd::FromHandleOf<CBrowserHost>(m_hWnd) : nullptr;
    return pHost != nullptr ? pHost->GetControlUnknown() : nullptr;
}

void CExplorer1::Navigate(const std::wstring& strUrl, VARIANT* pFlags, VARIANT* pTargetFrameName,
                          VARIANT* pPostData, VARIANT* pHeaders) {
    IUnknown* pControl = GetControlUnknown();
    if (pControl == nullptr) {
        return;
    }
    BSTR bstrUrl = SysAllocStringLen(strUrl.data(), UINT(strUrl.size()));
    if (bstrUrl == nullptr && !strUrl.empty()) {
        return;
    }
    // Arguments go last first; an absent optional argument is a null reference.
    VARIANT* const given[4] = {pFlags, pTargetFrameName, pPostData, pHeaders};
    VARIANT args[5];
    for (int i = 0; i < 4; ++i) {
        VariantInit(&args[3 - i]);
        args[3 - i].vt = VT_VARIANT | VT_BYREF;
        args[3 - i].pvarVal = given[i];
    }
    VariantInit(&args[4]);
    args[4].vt = VT_BSTR;
    args[4].bstrVal = bstrUrl;
    DISPPARAMS params{args, nullptr, 5, 0};
    InvokeControl(pControl, kDispidNavigate, DISPATCH_METHOD, &params);
    SysFreeString(bstrUrl);
}

void CExplorer1::SetSilent(BOOL bSilent) {
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_BOOL;
    arg.boolVal = bSilent ? VARIANT_TRUE : VARIANT_FALSE;
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&arg, &named, 1, 1};
    InvokeControl(GetControlUnknown(), kDispidSilent, DISPATCH_PROPERTYPUT, &params);
}

void CExplorer1::CloseControl() {
    if (auto* pHost = m_hWnd != nullptr ? CWnd::FromHandleOf<CBrowserHost>(m_hWnd) : nullptr) {
        pHost->CloseControl();
    }
}

} // namespace tavoro
