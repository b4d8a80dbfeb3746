#include "FakeBrowser.h"

#include "Guids.h"

namespace fakebrowser {

CFakeConnectionPoint::CFakeConnectionPoint(IConnectionPointContainer* pContainer)
    : CTracked("events"), m_pContainer(pContainer) {}

CFakeConnectionPoint::~CFakeConnectionPoint() {
    for (const CSink& sink : m_sinks) {
        Log(Name(), "dropped", "cookie=" + Dec(sink.dwCookie) + " reason=never-unadvised");
    }
    m_sinks.clear();
}

STDMETHODIMP CFakeConnectionPoint::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) {
        return E_POINTER;
    }
    *ppv = nullptr;
    HRESULT hr = E_NOINTERFACE;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IConnectionPoint)) {
        *ppv = static_cast<IConnectionPoint*>(this);
        AddRef();
        hr = S_OK;
    }
    Log(Name(), "QueryInterface", "iid=" + IidName(riid) + " hr=" + Hr(hr));
    return hr;
}

STDMETHODIMP CFakeConnectionPoint::GetConnectionInterface(IID* pIID) {
    Log(Name(), "IConnectionPoint::GetConnectionInterface");
    if (pIID == nullptr) {
        return E_POINTER;
    }
    *pIID = kDiidWebBrowserEvents2;
    return S_OK;
}

STDMETHODIMP CFakeConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** ppCPC) {
    Log(Name(), "IConnectionPoint::GetConnectionPointContainer");
    if (ppCPC == nullptr) {
        return E_POINTER;
    }
    *ppCPC = m_pContainer;
    if (m_pContainer == nullptr) {
        return E_UNEXPECTED;
    }
    m_pContainer->AddRef();
    return S_OK;
}

STDMETHODIMP CFakeConnectionPoint::Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
    if (pUnkSink == nullptr || pdwCookie == nullptr) {
        Log(Name(), "IConnectionPoint::Advise", "hr=" + Hr(E_POINTER));
        return E_POINTER;
    }
    *pdwCookie = 0;
    // As a browser does: the sink must answer the events interface, or at least IDispatch.
    IDispatch* pDisp = nullptr;
    const char* how = "DWebBrowserEvents2";
    HRESULT hrQuery = pUnkSink->QueryInterface(kDiidWebBrowserEvents2, reinterpret_cast<void**>(&pDisp));
    if (FAILED(hrQuery) || pDisp == nullptr) {
        how = "IDispatch";
        hrQuery = pUnkSink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&pDisp));
    }
    if (FAILED(hrQuery) || pDisp == nullptr) {
        Log(Name(), "IConnectionPoint::Advise", "hr=" + Hr(CONNECT_E_CANNOTCONNECT));
        return CONNECT_E_CANNOTCONNECT;
    }
    CSink sink{m_dwNextCookie++, std::make_unique<CHostRef<IDispatch>>("sink")};
    sink.pSink->Attach(pDisp);
    *pdwCookie = sink.dwCookie;
    Log(Name(), "IConnectionPoint::Advise",
        "cookie=" + Dec(sink.dwCookie) + " as=" + how + " sink=" + Handle(pUnkSink) + " hr=0x00000000");
    m_sinks.push_back(std::move(sink));
    return S_OK;
}

STDMETHODIMP CFakeConnectionPoint::Unadvise(DWORD dwCookie) {
    for (auto it = m_sinks.begin(); it != m_sinks.end(); ++it) {
        if (it->dwCookie == dwCookie) {
            Log(Name(), "IConnectionPoint::Unadvise", "cookie=" + Dec(dwCookie) + " hr=0x00000000");
            CSink gone = std::move(*it);
            m_sinks.erase(it);
            return S_OK;
        }
    }
    Log(Name(), "IConnectionPoint::Unadvise",
        "cookie=" + Dec(dwCookie) + " hr=" + Hr(CONNECT_E_NOCONNECTION));
    return CONNECT_E_NOCONNECTION;
}

STDMETHODIMP CFakeConnectionPoint::EnumConnections(IEnumConnections** ppEnum) {
    Log(Name(), "IConnectionPoint::EnumConnections", "hr=" + Hr(E_NOTIMPL));
    if (ppEnum != nullptr) {
        *ppEnum = nullptr;
    }
    return E_NOTIMPL;
}

void CFakeConnectionPoint::Fire(const char* name, DISPID dispid, DISPPARAMS* pParams,
                                const std::string& details) {
    // A sink may unadvise from inside its handler: call a snapshot, each held for the call.
    std::vector<std::pair<DWORD, IDispatch*>> targets;
    for (const CSink& sink : m_sinks) {
        targets.emplace_back(sink.dwCookie, sink.pSink->Get());
        sink.pSink->Get()->AddRef();
    }
    if (targets.empty()) {
        Log(Name(), "event",
            std::string("name=") + name + " dispid=" + Dec(dispid) + " " + details + " sinks=0");
    }
    for (auto [dwCookie, pSink] : targets) {
        Log(Name(), "fire",
            std::string("name=") + name + " dispid=" + Dec(dispid) + " cookie=" + Dec(dwCookie));
        UINT argErr = 0;
        HRESULT hr = pSink->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, pParams, nullptr,
                                   nullptr, &argErr);
        Log(Name(), "event",
            std::string("name=") + name + " dispid=" + Dec(dispid) + " " + details +
                " cookie=" + Dec(dwCookie) + " hr=" + Hr(hr));
        pSink->Release();
    }
}

} // namespace fakebrowser
