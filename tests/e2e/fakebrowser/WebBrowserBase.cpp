#include "FakeBrowser.h"

#include "Guids.h"

namespace fakebrowser {

CWebBrowserBase::CWebBrowserBase(std::string strName) : CTracked(std::move(strName)) {}

CWebBrowserBase::~CWebBrowserBase() {
    DropDocument();
}

HRESULT CWebBrowserBase::NotImplemented(const char* method) {
    Log(Name(), std::string("IWebBrowser2::") + method, "hr=" + Hr(E_NOTIMPL));
    return E_NOTIMPL;
}

bool CWebBrowserBase::QueryBrowserInterface(REFIID riid, void** ppv) {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
        IsEqualIID(riid, kIidWebBrowser) || IsEqualIID(riid, kIidWebBrowserApp) ||
        IsEqualIID(riid, kIidWebBrowser2)) {
        *ppv = static_cast<IWebBrowser2*>(this);
        return true;
    }
    return false;
}

CFakeDocument* CWebBrowserBase::NewDocument(const std::wstring& strUrl) {
    static int s_nDocuments = 0;
    DropDocument();
    m_pDoc = new CFakeDocument("doc" + std::to_string(++s_nDocuments), Name(), strUrl);
    Log(Name(), "document", "doc=" + m_pDoc->Name() + " url=" + Text(strUrl));
    return m_pDoc;
}

void CWebBrowserBase::DropDocument() {
    if (m_pDoc != nullptr) {
        CFakeDocument* p = m_pDoc;
        m_pDoc = nullptr;
        p->Release();
    }
}

STDMETHODIMP CWebBrowserBase::GetTypeInfoCount(UINT* pctinfo) {
    Log(Name(), "IDispatch::GetTypeInfoCount");
    if (pctinfo == nullptr) {
        return E_POINTER;
    }
    *pctinfo = 0;
    return S_OK;
}

STDMETHODIMP CWebBrowserBase::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
    Log(Name(), "IDispatch::GetTypeInfo", "hr=" + Hr(E_NOTIMPL));
    if (ppTInfo != nullptr) {
        *ppTInfo = nullptr;
    }
    return E_NOTIMPL;
}

STDMETHODIMP CWebBrowserBase::GetIDsOfNames(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID,
                                            DISPID* rgDispId) {
    Log(Name(), "IDispatch::GetIDsOfNames",
        "name=" + Text(cNames > 0 && rgszNames != nullptr ? rgszNames[0] : nullptr) +
            " hr=" + Hr(DISP_E_UNKNOWNNAME));
    for (UINT i = 0; rgDispId != nullptr && i < cNames; ++i) {
        rgDispId[i] = DISPID_UNKNOWN;
    }
    return DISP_E_UNKNOWNNAME;
}

STDMETHODIMP CWebBrowserBase::Invoke(DISPID dispIdMember, REFIID, LCID, WORD wFlags, DISPPARAMS*, VARIANT*,
                                     EXCEPINFO*, UINT*) {
    Log(Name(), "IDispatch::Invoke",
        "dispid=" + Dec(dispIdMember) + " flags=" + Hex(wFlags) + " hr=" + Hr(DISP_E_MEMBERNOTFOUND));
    return DISP_E_MEMBERNOTFOUND;
}

STDMETHODIMP CWebBrowserBase::get_Document(IDispatch** ppDisp) {
    if (ppDisp == nullptr) {
        Log(Name(), "IWebBrowser2::get_Document", "hr=" + Hr(E_POINTER));
        return E_POINTER;
    }
    *ppDisp = nullptr;
    if (m_pDoc != nullptr) {
        *ppDisp = m_pDoc->AsDispatch();
        m_pDoc->AddRef();
    }
    Log(Name(), "IWebBrowser2::get_Document",
        "doc=" + (m_pDoc ? m_pDoc->Name() : std::string("none")) + " hr=0x00000000");
    return S_OK;
}

STDMETHODIMP CWebBrowserBase::GoBack() {
    return NotImplemented("GoBack");
}

STDMETHODIMP CWebBrowserBase::GoForward() {
    return NotImplemented("GoForward");
}

STDMETHODIMP CWebBrowserBase::GoHome() {
    return NotImplemented("GoHome");
}

STDMETHODIMP CWebBrowserBase::GoSearch() {
    return NotImplemented("GoSearch");
}

STDMETHODIMP CWebBrowserBase::Navigate(BSTR, VARIANT*, VARIANT*, VARIANT*, VARIANT*) {
    return NotImplemented("Navigate");
}

STDMETHODIMP CWebBrowserBase::Refresh() {
    return NotImplemented("Refresh");
}

STDMETHODIMP CWebBrowserBase::Refresh2(VARIANT*) {
    return NotImplemented("Refresh2");
}

STDMETHODIMP CWebBrowserBase::Stop() {
    return NotImplemented("Stop");
}

STDMETHODIMP CWebBrowserBase::get_Application(IDispatch**) {
    return NotImplemented("get_Application");
}

STDMETHODIMP CWebBrowserBase::get_Parent(IDispatch**) {
    return NotImplemented("get_Parent");
}

STDMETHODIMP CWebBrowserBase::get_Container(IDispatch**) {
    return NotImplemented("get_Container");
}

STDMETHODIMP CWebBrowserBase::get_TopLevelContainer(VARIANT_BOOL*) {
    return NotImplemented("get_TopLevelContainer");
}

STDMETHODIMP CWebBrowserBase::get_Type(BSTR*) {
    return NotImplemented("get_Type");
}

STDMETHODIMP CWebBrowserBase::get_Left(LONG*) {
    return NotImplemented("get_Left");
}

STDMETHODIMP CWebBrowserBase::put_Left(LONG) {
    return NotImplemented("put_Left");
}

STDMETHODIMP CWebBrowserBase::get_Top(LONG*) {
    return NotImplemented("get_Top");
}

STDMETHODIMP CWebBrowserBase::put_Top(LONG) {
    return NotImplemented("put_Top");
}

STDMETHODIMP CWebBrowserBase::get_Width(LONG*) {
    return NotImplemented("get_Width");
}

STDMETHODIMP CWebBrowserBase::put_Width(LONG) {
    return NotImplemented("put_Width");
}

STDMETHODIMP CWebBrowserBase::get_Height(LONG*) {
    return NotImplemented("get_Height");
}

STDMETHODIMP CWebBrowserBase::put_Height(LONG) {
    return NotImplemented("put_Height");
}

STDMETHODIMP CWebBrowserBase::get_LocationName(BSTR*) {
    return NotImplemented("get_LocationName");
}

STDMETHODIMP CWebBrowserBase::get_LocationURL(BSTR*) {
    return NotImplemented("get_LocationURL");
}

STDMETHODIMP CWebBrowserBase::get_Busy(VARIANT_BOOL*) {
    return NotImplemented("get_Busy");
}

STDMETHODIMP CWebBrowserBase::Quit() {
    return NotImplemented("Quit");
}

STDMETHODIMP CWebBrowserBase::ClientToWindow(int*, int*) {
    return NotImplemented("ClientToWindow");
}

STDMETHODIMP CWebBrowserBase::PutProperty(BSTR, VARIANT) {
    return NotImplemented("PutProperty");
}

STDMETHODIMP CWebBrowserBase::GetProperty(BSTR, VARIANT*) {
    return NotImplemented("GetProperty");
}

STDMETHODIMP CWebBrowserBase::get_Name(BSTR*) {
    return NotImplemented("get_Name");
}

STDMETHODIMP CWebBrowserBase::get_HWND(SHANDLE_PTR*) {
    return NotImplemented("get_HWND");
}

STDMETHODIMP CWebBrowserBase::get_FullName(BSTR*) {
    return NotImplemented("get_FullName");
}

STDMETHODIMP CWebBrowserBase::get_Path(BSTR*) {
    return NotImplemented("get_Path");
}

STDMETHODIMP CWebBrowserBase::get_Visible(VARIANT_BOOL*) {
    return NotImplemented("get_Visible");
}

STDMETHODIMP CWebBrowserBase::put_Visible(VARIANT_BOOL) {
    return NotImplemented("put_Visible");
}

STDMETHODIMP CWebBrowserBase::get_StatusBar(VARIANT_BOOL*) {
    return NotImplemented("get_StatusBar");
}

STDMETHODIMP CWebBrowserBase::put_StatusBar(VARIANT_BOOL) {
    return NotImplemented("put_StatusBar");
}

STDMETHODIMP CWebBrowserBase::get_StatusText(BSTR*) {
    return NotImplemented("get_StatusText");
}

STDMETHODIMP CWebBrowserBase::put_StatusText(BSTR) {
    return NotImplemented("put_StatusText");
}

STDMETHODIMP CWebBrowserBase::get_ToolBar(int*) {
    return NotImplemented("get_ToolBar");
}

STDMETHODIMP CWebBrowserBase::put_ToolBar(int) {
    return NotImplemented("put_ToolBar");
}

STDMETHODIMP CWebBrowserBase::get_MenuBar(VARIANT_BOOL*) {
    return NotImplemented("get_MenuBar");
}

STDMETHODIMP CWebBrowserBase::put_MenuBar(VARIANT_BOOL) {
    return NotImplemented("put_MenuBar");
}

STDMETHODIMP CWebBrowserBase::get_FullScreen(VARIANT_BOOL*) {
    return NotImplemented("get_FullScreen");
}

STDMETHODIMP CWebBrowserBase::put_FullScreen(VARIANT_BOOL) {
    return NotImplemented("put_FullScreen");
}

STDMETHODIMP CWebBrowserBase::Navigate2(VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*) {
    return NotImplemented("Navigate2");
}

STDMETHODIMP CWebBrowserBase::QueryStatusWB(OLECMDID, OLECMDF*) {
    return NotImplemented("QueryStatusWB");
}

STDMETHODIMP CWebBrowserBase::ExecWB(OLECMDID, OLECMDEXECOPT, VARIANT*, VARIANT*) {
    return NotImplemented("ExecWB");
}

STDMETHODIMP CWebBrowserBase::ShowBrowserBar(VARIANT*, VARIANT*, VARIANT*) {
    return NotImplemented("ShowBrowserBar");
}

STDMETHODIMP CWebBrowserBase::get_ReadyState(READYSTATE*) {
    return NotImplemented("get_ReadyState");
}

STDMETHODIMP CWebBrowserBase::get_Offline(VARIANT_BOOL*) {
    return NotImplemented("get_Offline");
}

STDMETHODIMP CWebBrowserBase::put_Offline(VARIANT_BOOL) {
    return NotImplemented("put_Offline");
}

STDMETHODIMP CWebBrowserBase::get_Silent(VARIANT_BOOL*) {
    return NotImplemented("get_Silent");
}

STDMETHODIMP CWebBrowserBase::put_Silent(VARIANT_BOOL) {
    return NotImplemented("put_Silent");
}

STDMETHODIMP CWebBrowserBase::get_RegisterAsBrowser(VARIANT_BOOL*) {
    return NotImplemented("get_RegisterAsBrowser");
}

STDMETHODIMP CWebBrowserBase::put_RegisterAsBrowser(VARIANT_BOOL) {
    return NotImplemented("put_RegisterAsBrowser");
}

STDMETHODIMP CWebBrowserBase::get_RegisterAsDropTarget(VARIANT_BOOL*) {
    return NotImplemented("get_RegisterAsDropTarget");
}

STDMETHODIMP CWebBrowserBase::put_RegisterAsDropTarget(VARIANT_BOOL) {
    return NotImplemented("put_RegisterAsDropTarget");
}

STDMETHODIMP CWebBrowserBase::get_TheaterMode(VARIANT_BOOL*) {
    return NotImplemented("get_TheaterMode");
}

STDMETHODIMP CWebBrowserBase::put_TheaterMode(VARIANT_BOOL) {
    return NotImplemented("put_TheaterMode");
}

STDMETHODIMP CWebBrowserBase::get_AddressBar(VARIANT_BOOL*) {
    return NotImplemented("get_AddressBar");
}

STDMETHODIMP CWebBrowserBase::put_AddressBar(VARIANT_BOOL) {
    return NotImplemented("put_AddressBar");
}

STDMETHODIMP CWebBrowserBase::get_Resizable(VARIANT_BOOL*) {
    return NotImplemented("get_Resizable");
}

STDMETHODIMP CWebBrowserBase::put_Resizable(VARIANT_BOOL) {
    return NotImplemented("put_Resizable");
}

CFakeFrameBrowser::CFakeFrameBrowser() : CWebBrowserBase("subframe") {}

STDMETHODIMP CFakeFrameBrowser::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) {
        return E_POINTER;
    }
    *ppv = nullptr;
    HRESULT hr = E_NOINTERFACE;
    if (QueryBrowserInterface(riid, ppv)) {
        AddRef();
        hr = S_OK;
    }
    Log(Name(), "QueryInterface", "iid=" + IidName(riid) + " hr=" + Hr(hr));
    return hr;
}

} // namespace fakebrowser
