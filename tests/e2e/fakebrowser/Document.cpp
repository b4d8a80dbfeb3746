#include "FakeBrowser.h"

#include "Guids.h"

namespace fakebrowser {

namespace {

// What a browser asks for before its host has a say: the test sees these bits kept.
constexpr DWORD kBrowserFlags = DOCHOSTUIFLAG_DIALOG | DOCHOSTUIFLAG_DISABLE_HELP_MENU | DOCHOSTUIFLAG_THEME;

// Out-parameter sentinels: a method that must not write its out-parameter leaves these.
wchar_t s_szHostCss[] = L"fake-host-css";
wchar_t s_szHostNs[] = L"fake-host-ns";
char s_sentinels[8];

template <class T> T* Sentinel(int i) {
    return reinterpret_cast<T*>(&s_sentinels[i]);
}

std::string OutState(bool untouched) {
    return untouched ? "untouched" : "written";
}

} // namespace

CFakeDocument::CFakeDocument(std::string strName, std::string strFrame, std::wstring strUrl)
    : CTracked(std::move(strName)), m_strFrame(std::move(strFrame)), m_strUrl(std::move(strUrl)),
      m_pHandler("IDocHostUIHandler") {}

CFakeDocument::~CFakeDocument() {
    Log(Name(), "destroyed", "frame=" + m_strFrame + " handler=" + (m_pHandler ? "held" : "none"));
}

STDMETHODIMP CFakeDocument::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
        *ppv = static_cast<IDispatch*>(this);
    } else if (IsEqualIID(riid, kIidCustomDoc)) {
        *ppv = static_cast<ICustomDoc*>(this);
    }
    HRESULT hr = *ppv != nullptr ? S_OK : E_NOINTERFACE;
    if (hr == S_OK) {
        AddRef();
    }
    Log(Name(), "QueryInterface", "iid=" + IidName(riid) + " hr=" + Hr(hr));
    return hr;
}

STDMETHODIMP CFakeDocument::SetUIHandler(IDocHostUIHandler* pUIHandler) {
    Log(Name(), "ICustomDoc::SetUIHandler",
        "frame=" + m_strFrame + " handler=" + (pUIHandler ? Handle(pUIHandler) : std::string("null")) +
            " url=" + Text(m_strUrl));
    m_pHandler.Reset(pUIHandler);
    if (pUIHandler != nullptr) {
        TryHandler(pUIHandler);
    }
    return S_OK;
}

void CFakeDocument::TryHandler(IDocHostUIHandler* pHandler) {
    const std::string who = "frame=" + m_strFrame;

    DOCHOSTUIINFO info{};
    info.cbSize = sizeof info;
    info.dwFlags = kBrowserFlags;
    info.dwDoubleClick = DOCHOSTUIDBLCLK_SHOWCODE;
    info.pchHostCss = s_szHostCss;
    info.pchHostNS = s_szHostNs;
    HRESULT hr = pHandler->GetHostInfo(&info);
    bool bOthersKept = info.cbSize == sizeof info && info.dwDoubleClick == DOCHOSTUIDBLCLK_SHOWCODE &&
                       info.pchHostCss == s_szHostCss && info.pchHostNS == s_szHostNs;
    Log(Name(), ">IDocHostUIHandler::GetHostInfo",
        who + " hr=" + Hr(hr) + " before=" + Hex(kBrowserFlags) + " after=" + Hex(info.dwFlags) + " added=" +
            Hex(info.dwFlags & ~kBrowserFlags) + " removed=" + Hex(kBrowserFlags & ~info.dwFlags) +
            " others=" + (bOthersKept ? "kept" : "changed"));

    POINT pt{20, 20};
    hr = pHandler->ShowContextMenu(CONTEXT_MENU_DEFAULT, &pt, nullptr, nullptr);
    Log(Name(), ">IDocHostUIHandler::ShowContextMenu", who + " hr=" + Hr(hr));

    MSG msg{};
    msg.message = WM_KEYDOWN;
    msg.wParam = VK_F5;
    hr = pHandler->TranslateAccelerator(&msg, nullptr, 0);
    Log(Name(), ">IDocHostUIHandler::TranslateAccelerator", who + " vk=" + Hex(VK_F5) + " hr=" + Hr(hr));

    IDispatch* pExternal = Sentinel<IDispatch>(0);
    hr = pHandler->GetExternal(&pExternal);
    Log(Name(), ">IDocHostUIHandler::GetExternal",
        who + " hr=" + Hr(hr) + " out=" + OutState(pExternal == Sentinel<IDispatch>(0)));
    if (SUCCEEDED(hr) && pExternal != nullptr && pExternal != Sentinel<IDispatch>(0)) {
        pExternal->Release();
    }

    LPOLESTR pszKey = Sentinel<OLECHAR>(1);
    hr = pHandler->GetOptionKeyPath(&pszKey, 0);
    Log(Name(), ">IDocHostUIHandler::GetOptionKeyPath",
        who + " hr=" + Hr(hr) + " out=" + OutState(pszKey == Sentinel<OLECHAR>(1)));
    if (SUCCEEDED(hr) && pszKey != nullptr && pszKey != Sentinel<OLECHAR>(1)) {
        CoTaskMemFree(pszKey);
    }

    IDropTarget* pDrop = Sentinel<IDropTarget>(2);
    hr = pHandler->GetDropTarget(nullptr, &pDrop);
    Log(Name(), ">IDocHostUIHandler::GetDropTarget",
        who + " hr=" + Hr(hr) + " out=" + OutState(pDrop == Sentinel<IDropTarget>(2)));
    if (SUCCEEDED(hr) && pDrop != nullptr && pDrop != Sentinel<IDropTarget>(2)) {
        pDrop->Release();
    }

    wchar_t szUrl[] = L"http://example.invalid/";
    LPWSTR pszOut = Sentinel<wchar_t>(3);
    hr = pHandler->TranslateUrl(0, szUrl, &pszOut);
    Log(Name(), ">IDocHostUIHandler::TranslateUrl",
        who + " hr=" + Hr(hr) + " out=" + OutState(pszOut == Sentinel<wchar_t>(3)));
    if (SUCCEEDED(hr) && pszOut != nullptr && pszOut != Sentinel<wchar_t>(3)) {
        CoTaskMemFree(pszOut);
    }

    IDataObject* pData = Sentinel<IDataObject>(4);
    hr = pHandler->FilterDataObject(nullptr, &pData);
    Log(Name(), ">IDocHostUIHandler::FilterDataObject",
        who + " hr=" + Hr(hr) + " out=" + OutState(pData == Sentinel<IDataObject>(4)));
    if (SUCCEEDED(hr) && pData != nullptr && pData != Sentinel<IDataObject>(4)) {
        pData->Release();
    }

    // Identity: IUnknown must be the handler pointer itself; IDispatch is the other face.
    IUnknown* pUnk = nullptr;
    hr = pHandler->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pUnk));
    Log(Name(), ">IDocHostUIHandler::QueryInterface",
        who + " iid=IUnknown hr=" + Hr(hr) + " same=" + (pUnk == pHandler ? "1" : "0"));
    IDispatch* pDisp = nullptr;
    HRESULT hrDisp = pHandler->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&pDisp));
    IDispatch* pEvents = nullptr;
    HRESULT hrEvents = pHandler->QueryInterface(kDiidWebBrowserEvents2, reinterpret_cast<void**>(&pEvents));
    Log(Name(), ">IDocHostUIHandler::QueryInterface",
        who + " iid=IDispatch hr=" + Hr(hrDisp) + " same=" +
            (pDisp != nullptr && static_cast<void*>(pDisp) == static_cast<void*>(pHandler) ? "1" : "0") +
            " events-hr=" + Hr(hrEvents) +
            " events-same=" + (pDisp != nullptr && pDisp == pEvents ? "1" : "0"));
    // Asked by its real identifier, as the control asks a handler it was given.
    IDocHostUIHandler* pSelf = nullptr;
    hr = pHandler->QueryInterface(kIidDocHostUIHandler, reinterpret_cast<void**>(&pSelf));
    Log(Name(), ">IDocHostUIHandler::QueryInterface",
        who + " iid=IDocHostUIHandler hr=" + Hr(hr) + " same=" + (pSelf == pHandler ? "1" : "0"));
    if (SUCCEEDED(hr) && pSelf != nullptr) {
        pSelf->Release();
    }
    void* pOther = Sentinel<void>(5);
    hr = pHandler->QueryInterface(IID_IOleCommandTarget, &pOther);
    Log(Name(), ">IDocHostUIHandler::QueryInterface",
        who + " iid=IOleCommandTarget hr=" + Hr(hr) + " out=" + (pOther == nullptr ? "null" : "set"));
    if (SUCCEEDED(hr) && pOther != nullptr && pOther != Sentinel<void>(5)) {
        static_cast<IUnknown*>(pOther)->Release();
    }
    for (IUnknown* p : {pUnk, static_cast<IUnknown*>(pDisp), static_cast<IUnknown*>(pEvents)}) {
        if (p != nullptr) {
            p->Release();
        }
    }
}

STDMETHODIMP CFakeDocument::GetTypeInfoCount(UINT* pctinfo) {
    if (pctinfo == nullptr) {
        return E_POINTER;
    }
    *pctinfo = 0;
    return S_OK;
}

STDMETHODIMP CFakeDocument::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
    if (ppTInfo != nullptr) {
        *ppTInfo = nullptr;
    }
    return E_NOTIMPL;
}

STDMETHODIMP CFakeDocument::GetIDsOfNames(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID*) {
    Log(Name(), "IDispatch::GetIDsOfNames", "name=" + Text(cNames > 0 && rgszNames ? rgszNames[0] : nullptr));
    return DISP_E_UNKNOWNNAME;
}

STDMETHODIMP CFakeDocument::Invoke(DISPID dispIdMember, REFIID, LCID, WORD wFlags, DISPPARAMS*, VARIANT*,
                                   EXCEPINFO*, UINT*) {
    Log(Name(), "IDispatch::Invoke", "dispid=" + Dec(dispIdMember) + " flags=" + Hex(wFlags));
    return DISP_E_MEMBERNOTFOUND;
}

} // namespace fakebrowser
