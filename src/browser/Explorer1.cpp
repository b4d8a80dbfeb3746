#include "browser/Explorer1.h"

#include <oleauto.h>

#include "browser/BrowserHost.h"
#include "browser/BrowserIds.h"
#include "fw/ComPtr.h"
#include "fw/DroppedResult.h"

namespace tavoro {

namespace {

// A failed call is the control's business; the debugger output says what it was.
HRESULT InvokeControl(IUnknown* pControl, DISPID dispid, WORD wFlags, DISPPARAMS* pParams, const char* pszName) {
    if (pControl == nullptr) {
        return S_FALSE;
    }
    CComPtr<IDispatch> dispatch;
    if (const HRESULT hr = dispatch.QueryFrom(pControl, kIidDispatch); !dispatch) {
        return LogIfFailed(pszName, FAILED(hr) ? hr : E_NOINTERFACE);
    }
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr =
        dispatch->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, wFlags, pParams, &result, nullptr, nullptr);
    VariantClear(&result);
    return LogIfFailed(pszName, hr);
}

} // namespace

bool CExplorer1::BindDlgItem(UINT nID, HWND hParent) {
    m_hWnd = hParent != nullptr ? GetDlgItem(hParent, int(nID)) : nullptr;
    return m_hWnd != nullptr;
}

CBrowserHost* CExplorer1::Host() const {
    return m_hWnd != nullptr ? CWnd::FromHandleOf<CBrowserHost>(m_hWnd) : nullptr;
}

IUnknown* CExplorer1::GetControlUnknown() const {
    const CBrowserHost* pHost = Host();
    return pHost != nullptr ? pHost->GetControlUnknown() : nullptr;
}

HRESULT CExplorer1::CreationResult() const {
    const CBrowserHost* pHost = Host();
    return pHost != nullptr ? pHost->CreationResult() : E_HANDLE;
}

void CExplorer1::Navigate(const std::wstring& strUrl, VARIANT* pFlags, VARIANT* pTargetFrameName,
                          VARIANT* pPostData, VARIANT* pHeaders) {
    IUnknown* pControl = GetControlUnknown();
    if (pControl == nullptr) {
        return;
    }
    BSTR bstrUrl = SysAllocStringLen(strUrl.data(), UINT(strUrl.size()));
    if (bstrUrl == nullptr && !strUrl.empty()) {
        LogIfFailed("Navigate: SysAllocStringLen", E_OUTOFMEMORY);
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
    InvokeControl(pControl, kDispidNavigate, DISPATCH_METHOD, &params, "IWebBrowser2::Navigate");
    SysFreeString(bstrUrl);
}

void CExplorer1::SetSilent(BOOL bSilent) {
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_BOOL;
    arg.boolVal = bSilent ? VARIANT_TRUE : VARIANT_FALSE;
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&arg, &named, 1, 1};
    InvokeControl(GetControlUnknown(), kDispidSilent, DISPATCH_PROPERTYPUT, &params, "IWebBrowser2::put_Silent");
}

void CExplorer1::CloseControl() {
    if (CBrowserHost* pHost = Host()) {
        pHost->CloseControl();
    }
}

} // namespace tavoro
