// Checks the WebBrowser stand-in itself, with a small container of its own, before any test
// relies on what it reports: that it hosts, navigates, fires its events with well-formed (and
// the intended malformed) arguments, tries out a UI handler, and that its log says what really
// happened, including a reference left behind. The DLL is loaded directly, so nothing is
// registered anywhere.
#include <windows.h>
#include <exdisp.h>
#include <mshtmhst.h>
#include <ocidl.h>
#include <olectl.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Guids.h"

using namespace fakebrowser;

namespace {

int g_nPassed = 0;
int g_nFailed = 0;

void Check(bool ok, const std::string& what) {
    if (ok) {
        ++g_nPassed;
    } else {
        ++g_nFailed;
        std::printf("FAIL: %s\n", what.c_str());
        std::fflush(stdout);
    }
}

std::string Narrow(const std::wstring& s) {
    return std::string(s.begin(), s.end());
}

void Pump(DWORD ms) {
    DWORD until = GetTickCount() + ms;
    MSG msg;
    while (int(until - GetTickCount()) > 0) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(5);
    }
}

template <class F> bool PumpUntil(F done, DWORD ms) {
    DWORD until = GetTickCount() + ms;
    MSG msg;
    while (!done()) {
        if (int(until - GetTickCount()) <= 0) {
            return false;
        }
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(5);
    }
    return true;
}

// Counts without freeing: these objects live on the stack of the test.
class CCounted {
  public:
    ULONG Add() { return ULONG(++m_nRefs); }
    ULONG Drop() { return ULONG(--m_nRefs); }
    LONG m_nRefs = 0;
};

class CHostSite : public IOleClientSite, public IOleInPlaceSite, public IOleInPlaceFrame, public CCounted {
  public:
    HWND m_hWnd = nullptr;
    RECT m_rcPos{};
    std::vector<std::string> m_calls;
    IOleInPlaceActiveObject* m_pActive = nullptr;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        *ppv = nullptr;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleClientSite)) {
            *ppv = static_cast<IOleClientSite*>(this);
        } else if (IsEqualIID(riid, IID_IOleInPlaceSite) || IsEqualIID(riid, IID_IOleWindow)) {
            *ppv = static_cast<IOleInPlaceSite*>(this);
        } else if (IsEqualIID(riid, IID_IOleInPlaceFrame) || IsEqualIID(riid, IID_IOleInPlaceUIWindow)) {
            *ppv = static_cast<IOleInPlaceFrame*>(this);
        } else {
            return E_NOINTERFACE;
        }
        Add();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return Add(); }
    STDMETHODIMP_(ULONG) Release() override { return Drop(); }

    STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** ppmk) override {
        *ppmk = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetContainer(IOleContainer** ppContainer) override {
        *ppContainer = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

    STDMETHODIMP GetWindow(HWND* phwnd) override {
        *phwnd = m_hWnd;
        return S_OK;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP CanInPlaceActivate() override {
        m_calls.push_back("CanInPlaceActivate");
        return S_OK;
    }
    STDMETHODIMP OnInPlaceActivate() override {
        m_calls.push_back("OnInPlaceActivate");
        return S_OK;
    }
    STDMETHODIMP OnUIActivate() override {
        m_calls.push_back("OnUIActivate");
        return S_OK;
    }
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc, LPRECT lprcPosRect,
                                  LPRECT lprcClipRect, LPOLEINPLACEFRAMEINFO lpFrameInfo) override {
        m_calls.push_back("GetWindowContext");
        *ppFrame = static_cast<IOleInPlaceFrame*>(this);
        AddRef();
        *ppDoc = nullptr;
        *lprcPosRect = m_rcPos;
        *lprcClipRect = m_rcPos;
        lpFrameInfo->fMDIApp = FALSE;
        lpFrameInfo->hwndFrame = m_hWnd;
        lpFrameInfo->haccel = nullptr;
        lpFrameInfo->cAccelEntries = 0;
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override {
        m_calls.push_back("OnUIDeactivate");
        return S_OK;
    }
    STDMETHODIMP OnInPlaceDeactivate() override {
        m_calls.push_back("OnInPlaceDeactivate");
        return S_OK;
    }
    STDMETHODIMP DiscardUndoState() override { return E_NOTIMPL; }
    STDMETHODIMP DeactivateAndUndo() override { return E_NOTIMPL; }
    STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

    STDMETHODIMP GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject* pActiveObject, LPCOLESTR) override {
        m_calls.push_back(pActiveObject ? "SetActiveObject" : "SetActiveObject(null)");
        if (pActiveObject != nullptr) {
            pActiveObject->AddRef();
        }
        if (m_pActive != nullptr) {
            m_pActive->Release();
        }
        m_pActive = pActiveObject;
        return S_OK;
    }
    STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
    STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    STDMETHODIMP RemoveMenus(HMENU) override { return E_NOTIMPL; }
    STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
    STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

    bool Saw(const std::string& call) const {
        for (const auto& c : m_calls) {
            if (c == call) {
                return true;
            }
        }
        return false;
    }
};

// A UI handler that adds 0xC to the host flags, claims the context menu, and (when asked)
// writes an out-parameter it should leave alone, so the log's "written" can be seen too.
class CHandler : public IDocHostUIHandler, public CCounted {
  public:
    bool m_bWriteExternal = false;
    std::vector<DOCHOSTUIINFO> m_infos; // as received, before this handler changed them

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        *ppv = nullptr;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, kIidDocHostUIHandler)) {
            *ppv = static_cast<IDocHostUIHandler*>(this);
            Add();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return Add(); }
    STDMETHODIMP_(ULONG) Release() override { return Drop(); }

    STDMETHODIMP ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override { return S_OK; }
    STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* pInfo) override {
        m_infos.push_back(*pInfo);
        pInfo->dwFlags |= DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO;
        return S_OK;
    }
    STDMETHODIMP ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                        IOleInPlaceUIWindow*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP HideUI() override { return E_NOTIMPL; }
    STDMETHODIMP UpdateUI() override { return E_NOTIMPL; }
    STDMETHODIMP EnableModeless(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP OnDocWindowActivate(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP OnFrameWindowActivate(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP TranslateAccelerator(LPMSG, const GUID*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetOptionKeyPath(LPOLESTR*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetDropTarget(IDropTarget*, IDropTarget**) override { return E_NOTIMPL; }
    STDMETHODIMP GetExternal(IDispatch** ppDispatch) override {
        if (m_bWriteExternal) {
            *ppDispatch = nullptr;
        }
        return E_NOTIMPL;
    }
    STDMETHODIMP TranslateUrl(DWORD, LPWSTR, LPWSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP FilterDataObject(IDataObject*, IDataObject**) override { return E_NOTIMPL; }
};

struct CEvent {
    DISPID dispid;
    UINT cArgs;
    std::vector<VARTYPE> types;    // rgvarg order
    IUnknown* pIdentity = nullptr; // of rgvarg[1] when it is a dispatch pointer (not held)
    std::wstring url;
    bool bDuringInvoke = false;
};

// The event sink: records each event, attaches the handler on a well-formed NavigateComplete2
// (as the program does) and refuses malformed ones with E_INVALIDARG.
class CSink : public IDispatch, public CCounted {
  public:
    std::vector<CEvent> m_events;
    CHandler* m_pHandler = nullptr;
    bool m_bInInvoke = false; // set by the test around its own Invoke calls

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        *ppv = nullptr;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
            IsEqualIID(riid, kDiidWebBrowserEvents2)) {
            *ppv = static_cast<IDispatch*>(this);
            Add();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return Add(); }
    STDMETHODIMP_(ULONG) Release() override { return Drop(); }
    STDMETHODIMP GetTypeInfoCount(UINT* p) override {
        *p = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*,
                        UINT*) override {
        CEvent e{dispid, p->cArgs, {}, nullptr, {}, m_bInInvoke};
        for (UINT i = 0; i < p->cArgs; ++i) {
            e.types.push_back(V_VT(&p->rgvarg[i]));
        }
        UINT urlIndex = dispid == 250 ? 5 : 0;
        if (p->cArgs > urlIndex && V_VT(&p->rgvarg[urlIndex]) == (VT_VARIANT | VT_BYREF) &&
            V_VT(V_VARIANTREF(&p->rgvarg[urlIndex])) == VT_BSTR) {
            e.url = V_BSTR(V_VARIANTREF(&p->rgvarg[urlIndex]));
        }
        UINT dispIndex = dispid == 250 ? 6 : 1;
        bool bWellFormed = p->cArgs > dispIndex && V_VT(&p->rgvarg[dispIndex]) == VT_DISPATCH;
        if (bWellFormed) {
            V_DISPATCH(&p->rgvarg[dispIndex])
                ->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&e.pIdentity));
            e.pIdentity->Release();
        }
        m_events.push_back(e);
        if (dispid == 252 && !bWellFormed) {
            return E_INVALIDARG;
        }
        if (dispid == 252 && m_pHandler != nullptr) {
            IWebBrowser2* pBrowser = nullptr;
            V_DISPATCH(&p->rgvarg[1])->QueryInterface(kIidWebBrowser2, reinterpret_cast<void**>(&pBrowser));
            IDispatch* pDoc = nullptr;
            if (pBrowser != nullptr && SUCCEEDED(pBrowser->get_Document(&pDoc)) && pDoc != nullptr) {
                ICustomDoc* pCustom = nullptr;
                if (SUCCEEDED(pDoc->QueryInterface(kIidCustomDoc, reinterpret_cast<void**>(&pCustom)))) {
                    pCustom->SetUIHandler(m_pHandler);
                    pCustom->Release();
                }
                pDoc->Release();
            }
            if (pBrowser != nullptr) {
                pBrowser->Release();
            }
        }
        return S_OK;
    }

    int Count(DISPID dispid) const {
        int n = 0;
        for (const auto& e : m_events) {
            n += e.dispid == dispid;
        }
        return n;
    }
};

HRESULT InvokeNavigate(IDispatch* pDisp, const wchar_t* url) {
    VARIANTARG args[5];
    V_VT(&args[4]) = VT_BSTR;
    V_BSTR(&args[4]) = SysAllocString(url);
    for (int i = 0; i < 4; ++i) {
        V_VT(&args[i]) = VT_VARIANT | VT_BYREF;
        V_VARIANTREF(&args[i]) = nullptr;
    }
    DISPPARAMS dp{args, nullptr, 5, 0};
    HRESULT hr =
        pDisp->Invoke(104, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &dp, nullptr, nullptr, nullptr);
    SysFreeString(V_BSTR(&args[4]));
    return hr;
}

HRESULT PutSilent(IDispatch* pDisp, bool bNamed) {
    VARIANTARG arg;
    V_VT(&arg) = VT_BOOL;
    V_BOOL(&arg) = VARIANT_TRUE;
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS dp{&arg, bNamed ? &named : nullptr, 1, bNamed ? 1u : 0u};
    return pDisp->Invoke(551, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &dp, nullptr, nullptr,
                         nullptr);
}

std::vector<std::string> ReadLines(const std::wstring& path) {
    std::vector<std::string> lines;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return lines;
    }
    std::string data;
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) {
        data.append(buf, got);
    }
    CloseHandle(h);
    std::istringstream in(data);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The index of the first line at or after `from` that holds every one of the parts; -1 if none.
int FindLine(const std::vector<std::string>& lines, std::initializer_list<const char*> parts, int from = 0) {
    for (int i = from < 0 ? 0 : from; i < int(lines.size()); ++i) {
        bool all = true;
        for (const char* part : parts) {
            all = all && lines[i].find(part) != std::string::npos;
        }
        if (all) {
            return i;
        }
    }
    return -1;
}

int CountLines(const std::vector<std::string>& lines, std::initializer_list<const char*> parts) {
    int n = 0;
    for (int i = FindLine(lines, parts); i >= 0; i = FindLine(lines, parts, i + 1)) {
        ++n;
    }
    return n;
}

using GetClassObjectFn = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
using CanUnloadFn = HRESULT(WINAPI*)();

} // namespace

int wmain(int argc, wchar_t** argv) {
    // The DLL beside this program unless another is named.
    std::wstring dllPath;
    if (argc > 1) {
        dllPath = argv[1];
    } else {
        wchar_t self[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        dllPath = self;
        dllPath = dllPath.substr(0, dllPath.find_last_of(L"\\/") + 1) + L"fakebrowser.dll";
    }
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    std::wstring logPath =
        std::wstring(temp) + L"fakebrowser-selftest-" + std::to_wstring(GetCurrentProcessId()) + L".log";
    DeleteFileW(logPath.c_str());
    SetEnvironmentVariableW(L"TAVORO_FAKE_BROWSER_LOG", logPath.c_str());
    // F6 stands for a shortcut the page takes itself.
    SetEnvironmentVariableW(L"TAVORO_FAKE_BROWSER_ACCEPT_KEY", L"0x75");

    HMODULE hDll = LoadLibraryW(dllPath.c_str());
    Check(hDll != nullptr, "the DLL loads: " + Narrow(dllPath));
    if (hDll == nullptr) {
        return 1;
    }
    auto getClassObject = reinterpret_cast<GetClassObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(hDll, "DllGetClassObject")));
    auto canUnload =
        reinterpret_cast<CanUnloadFn>(reinterpret_cast<void*>(GetProcAddress(hDll, "DllCanUnloadNow")));
    Check(getClassObject != nullptr && canUnload != nullptr,
          "both entry points are exported by their plain names");
    if (getClassObject == nullptr || canUnload == nullptr) {
        return 1;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    IClassFactory* pFactory = nullptr;
    Check(getClassObject(IID_IDispatch, IID_IClassFactory, reinterpret_cast<void**>(&pFactory)) ==
              CLASS_E_CLASSNOTAVAILABLE,
          "another CLSID is refused");
    Check(
        SUCCEEDED(getClassObject(kClsidWebBrowser, IID_IClassFactory, reinterpret_cast<void**>(&pFactory))) &&
            pFactory != nullptr,
        "the control's CLSID has a class factory");
    if (pFactory == nullptr) {
        return 1;
    }
    IOleObject* pObject = nullptr;
    Check(SUCCEEDED(pFactory->CreateInstance(nullptr, IID_IOleObject, reinterpret_cast<void**>(&pObject))) &&
              pObject,
          "CreateInstance gives IOleObject");
    pFactory->Release();
    if (pObject == nullptr) {
        return 1;
    }

    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"FakeBrowserSelfTestHost";
    RegisterClassW(&wc);
    HWND hHost = CreateWindowExW(0, wc.lpszClassName, L"host", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 10, 10,
                                 500, 400, nullptr, nullptr, wc.hInstance, nullptr);
    ShowWindow(hHost, SW_SHOW);
    Pump(100);

    CHostSite site;
    site.m_hWnd = hHost;
    site.m_rcPos = {10, 20, 310, 220};
    CSink sink;
    CHandler handler;
    sink.m_pHandler = &handler;

    Check(SUCCEEDED(pObject->SetClientSite(&site)), "SetClientSite");
    IPersistStreamInit* pPersist = nullptr;
    pObject->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&pPersist));
    Check(pPersist && pPersist->InitNew() == S_OK, "InitNew");
    Check(pPersist && pPersist->InitNew() == E_UNEXPECTED, "a second InitNew is refused");
    if (pPersist) {
        pPersist->Release();
    }

    // In-place activation builds the window in the site's window at the site's rectangle.
    Check(pObject->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, hHost, &site.m_rcPos) == S_OK,
          "DoVerb(INPLACEACTIVATE)");
    Check(site.Saw("CanInPlaceActivate") && site.Saw("OnInPlaceActivate") && site.Saw("GetWindowContext"),
          "activation asks the in-place site");
    HWND hEmbedding = FindWindowExW(hHost, nullptr, L"Shell Embedding", nullptr);
    HWND hView = hEmbedding ? FindWindowExW(hEmbedding, nullptr, L"Shell DocObject View", nullptr) : nullptr;
    HWND hPage = hView ? FindWindowExW(hView, nullptr, L"Internet Explorer_Server", nullptr) : nullptr;
    Check(hPage != nullptr,
          "Shell Embedding > Shell DocObject View > Internet Explorer_Server in the host window");
    auto childRect = [&](HWND h) {
        RECT rc{};
        GetWindowRect(h, &rc);
        MapWindowPoints(nullptr, hHost, reinterpret_cast<POINT*>(&rc), 2);
        return rc;
    };
    RECT rc = childRect(hEmbedding);
    Check(EqualRect(&rc, &site.m_rcPos), "the control's window sits at the position rectangle");
    IOleInPlaceObject* pInPlace = nullptr;
    pObject->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&pInPlace));
    RECT rcNew{5, 6, 405, 306};
    Check(pInPlace && pInPlace->SetObjectRects(&rcNew, &rcNew) == S_OK, "SetObjectRects");
    rc = childRect(hEmbedding);
    Check(EqualRect(&rc, &rcNew), "SetObjectRects moves the window");
    RECT rcPage{};
    GetClientRect(hPage, &rcPage);
    Check(rcPage.right == 400 && rcPage.bottom == 300, "the page fills the control");

    // Events.
    IConnectionPointContainer* pContainer = nullptr;
    pObject->QueryInterface(kIidConnectionPointContainer, reinterpret_cast<void**>(&pContainer));
    IConnectionPoint* pPoint = nullptr;
    Check(pContainer &&
              pContainer->FindConnectionPoint(IID_IPropertyNotifySink, &pPoint) == CONNECT_E_NOCONNECTION,
          "no connection point for other interfaces");
    Check(pContainer && SUCCEEDED(pContainer->FindConnectionPoint(kDiidWebBrowserEvents2, &pPoint)) && pPoint,
          "a DWebBrowserEvents2 connection point");
    DWORD dwCookie = 0;
    Check(pPoint && pPoint->Advise(static_cast<IDispatch*>(&sink), &dwCookie) == S_OK && dwCookie != 0,
          "Advise");

    IDispatch* pDisp = nullptr;
    pObject->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&pDisp));
    IUnknown* pIdentity = nullptr;
    pObject->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pIdentity));
    Check(PutSilent(pDisp, false) == DISP_E_PARAMNOTFOUND,
          "Silent put without DISPID_PROPERTYPUT is refused");
    Check(PutSilent(pDisp, true) == S_OK, "Silent put");
    {
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        VARIANT v;
        VariantInit(&v);
        HRESULT hr = pDisp->Invoke(551, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr);
        Check(hr == S_OK && V_VT(&v) == VT_BOOL && V_BOOL(&v) == VARIANT_TRUE, "Silent reads back true");
    }

    const wchar_t* kFirst = L"http://127.0.0.1:9/first page";
    sink.m_bInInvoke = true;
    Check(InvokeNavigate(pDisp, kFirst) == S_OK, "Navigate (104)");
    sink.m_bInInvoke = false;
    Check(sink.m_events.size() == 1 && sink.m_events[0].dispid == 250 && sink.m_events[0].bDuringInvoke,
          "BeforeNavigate2 comes during the Navigate call, and nothing else yet");
    if (!sink.m_events.empty()) {
        const CEvent& e = sink.m_events[0];
        Check(e.cArgs == 7 && e.types[6] == VT_DISPATCH && e.types[5] == (VT_VARIANT | VT_BYREF) &&
                  e.types[0] == (VT_BOOL | VT_BYREF) && e.pIdentity == pIdentity && e.url == kFirst,
              "BeforeNavigate2's arguments: the browser, the URL by reference, Cancel last");
    }
    Check(PumpUntil([&] { return sink.Count(259) >= 2; }, 5000), "the navigation completes");
    std::vector<const CEvent*> complete;
    for (const auto& e : sink.m_events) {
        if (e.dispid == 252) {
            complete.push_back(&e);
        }
    }
    Check(complete.size() == 4, "NavigateComplete2 four times: top, frame, two malformed (" +
                                    std::to_string(complete.size()) + ")");
    if (complete.size() == 4) {
        Check(complete[0]->cArgs == 2 && complete[0]->types[1] == VT_DISPATCH &&
                  complete[0]->types[0] == (VT_VARIANT | VT_BYREF) && complete[0]->pIdentity == pIdentity &&
                  complete[0]->url == kFirst,
              "the top frame's NavigateComplete2: the browser and the URL by reference");
        Check(complete[1]->cArgs == 2 && complete[1]->types[1] == VT_DISPATCH &&
                  complete[1]->pIdentity != nullptr && complete[1]->pIdentity != pIdentity,
              "the sub-frame's NavigateComplete2 names another browser object");
        Check(complete[2]->cArgs == 1, "a NavigateComplete2 with one argument");
        Check(complete[3]->cArgs == 2 && complete[3]->types[1] != VT_DISPATCH,
              "a NavigateComplete2 whose first argument is not a dispatch pointer");
    }
    Check(handler.m_infos.size() == 2, "the handler is tried on both documents");
    for (const auto& info : handler.m_infos) {
        Check(info.cbSize == sizeof info && info.dwFlags == 0x40003 && info.pchHostCss != nullptr,
              "GetHostInfo gets a filled DOCHOSTUIINFO");
    }

    // A second navigation, with a handler that now writes an out-parameter it should not.
    handler.m_bWriteExternal = true;
    size_t before = sink.m_events.size();
    Check(InvokeNavigate(pDisp, L"about:second") == S_OK, "a second Navigate");
    Check(PumpUntil([&] { return sink.Count(259) >= 4; }, 5000), "the second navigation completes");
    Check(sink.m_events.size() - before == 5, "no malformed events the second time");

    // Focus into the page makes the control UI-active; keys are logged where they arrive.
    SetForegroundWindow(hHost);
    SetFocus(hPage);
    Pump(50);
    Check(site.Saw("OnUIActivate") && site.m_pActive != nullptr,
          "focus in the page UI-activates the control");
    MSG key{hPage, WM_KEYDOWN, VK_RETURN, 0x001C0001, 0, {}};
    Check(site.m_pActive && site.m_pActive->TranslateAccelerator(&key) == S_FALSE,
          "TranslateAccelerator is S_FALSE");
    MSG taken{hPage, WM_KEYDOWN, VK_F6, 0x00400001, 0, {}};
    Check(site.m_pActive && site.m_pActive->TranslateAccelerator(&taken) == S_OK,
          "TranslateAccelerator takes the chosen key's press (S_OK)");
    MSG keyUp{hPage, WM_KEYUP, VK_F6, LPARAM(0xC0400001), 0, {}};
    Check(site.m_pActive && site.m_pActive->TranslateAccelerator(&keyUp) == S_FALSE,
          "TranslateAccelerator leaves the chosen key's release (S_FALSE)");
    PostMessageW(hPage, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    Pump(50);

    // Events on request, sent to the page window as a test does (an atom naming the request).
    auto requestEvent = [&](const wchar_t* text) {
        const ATOM atom = GlobalAddAtomW(text);
        const LRESULT answer = SendMessageW(hPage, WM_APP + 2, 0, atom);
        GlobalDeleteAtom(atom);
        return answer;
    };
    const std::size_t nBeforeRequests = sink.m_events.size();
    Check(requestEvent(L"NewWindow3 0x2 http://example.test/new") == 1, "NewWindow3 on request");
    Check(requestEvent(L"NavigateError 0x800c0005 http://example.test/down") == 1, "NavigateError on request");
    Check(requestEvent(L"Bogus request") == 0, "a request it does not know is answered 0");
    Check(sink.m_events.size() - nBeforeRequests == 2 && sink.m_events[nBeforeRequests].dispid == 273 &&
              sink.m_events[nBeforeRequests].types.size() == 5 &&
              sink.m_events[nBeforeRequests].types[4] == (VT_DISPATCH | VT_BYREF) &&
              sink.m_events[nBeforeRequests + 1].dispid == 271 &&
              sink.m_events[nBeforeRequests + 1].types.size() == 5 &&
              sink.m_events[nBeforeRequests + 1].types[0] == (VT_BOOL | VT_BYREF),
          "the requested events reach the sink with their arguments");

    // A document reference kept past the end must show in the log's summary.
    IWebBrowser2* pBrowser = nullptr;
    pObject->QueryInterface(kIidWebBrowser2, reinterpret_cast<void**>(&pBrowser));
    IDispatch* pKeptDoc = nullptr;
    Check(pBrowser && pBrowser->get_Document(&pKeptDoc) == S_OK && pKeptDoc, "get_Document");
    if (pBrowser) {
        pBrowser->Release();
    }

    // Tear-down, in the order a container does it.
    Check(pPoint && pPoint->Unadvise(dwCookie) == S_OK, "Unadvise");
    Check(pPoint && pPoint->Unadvise(dwCookie) == CONNECT_E_NOCONNECTION, "a second Unadvise is refused");
    if (pPoint) {
        pPoint->Release();
    }
    if (pContainer) {
        pContainer->Release();
    }
    Check(pInPlace && pInPlace->InPlaceDeactivate() == S_OK, "InPlaceDeactivate");
    Check(!IsWindow(hEmbedding), "deactivation destroys the control's window");
    Check(site.Saw("SetActiveObject(null)") && site.Saw("OnUIDeactivate") && site.Saw("OnInPlaceDeactivate"),
          "deactivation tells the frame and the site");
    if (pInPlace) {
        pInPlace->Release();
    }
    Check(pObject->Close(OLECLOSE_NOSAVE) == S_OK, "Close");
    Check(pObject->SetClientSite(nullptr) == S_OK, "SetClientSite(null)");
    pDisp->Release();
    pIdentity->Release();
    Check(pObject->Release() == 0, "the last reference ends the control");
    Check(canUnload() == S_FALSE, "a document still held keeps the DLL loaded");
    if (pKeptDoc) {
        pKeptDoc->Release();
    }
    Check(canUnload() == S_OK, "nothing held: the DLL may unload");
    Check(site.m_nRefs == 0 && sink.m_nRefs == 0 && handler.m_nRefs == 0,
          "the control let go of the site, the sink and the handler (" + std::to_string(site.m_nRefs) + ", " +
              std::to_string(sink.m_nRefs) + ", " + std::to_string(handler.m_nRefs) + ")");

    // What the log says about all this.
    std::vector<std::string> log = ReadLines(logPath);
    Check(log.size() > 20, "the log has lines (" + std::to_string(log.size()) + ")");
    int verb = FindLine(log, {" browser IOleObject::DoVerb ", "verb=-5", "name=INPLACEACTIVATE"});
    Check(verb >= 0, "log: DoVerb");
    Check(FindLine(log, {" browser IDispatch::Invoke ", "dispid=551", "name=Silent put", "value=none",
                         "hr=0x80020004"}) >= 0,
          "log: the refused Silent put");
    Check(FindLine(log, {" browser IDispatch::Invoke ", "dispid=551", "named=1", "namedids=-3", "vt=b",
                         "value=-1", "hr=0x00000000"}) >= 0,
          "log: Silent put true");
    int nav =
        FindLine(log, {" browser IDispatch::Invoke ", "dispid=104", "args=5", "vt=8,400c,400c,400c,400c",
                       "url=http://127.0.0.1:9/first%20page", "hr=0x00000000"});
    Check(nav > verb, "log: Navigate with its URL, escaped");
    Check(FindLine(log, {" events event ", "name=BeforeNavigate2", "cookie=1", "hr=0x00000000"}, nav) > nav,
          "log: BeforeNavigate2 and the sink's result");
    Check(FindLine(log, {" events event ", "name=NavigateComplete2", "target=browser", "args=1",
                         "hr=0x80070057"}) >= 0,
          "log: the one-argument NavigateComplete2 and the sink's E_INVALIDARG");
    Check(FindLine(log,
                   {" events event ", "name=NavigateComplete2", "pdisp=not-dispatch", "hr=0x80070057"}) >= 0,
          "log: the not-a-dispatch NavigateComplete2 and the sink's E_INVALIDARG");
    Check(CountLines(log, {" ICustomDoc::SetUIHandler ", "frame=browser"}) == 2 &&
              CountLines(log, {" ICustomDoc::SetUIHandler ", "frame=subframe"}) == 2,
          "log: the handler set on the top and the frame document, each navigation");
    Check(CountLines(log, {">IDocHostUIHandler::GetHostInfo", "before=0x40003", "after=0x4000f", "added=0xc",
                           "removed=0x0", "others=kept"}) == 4,
          "log: GetHostInfo flags before and after");
    Check(CountLines(log, {">IDocHostUIHandler::ShowContextMenu", "hr=0x00000000"}) == 4,
          "log: ShowContextMenu S_OK");
    Check(CountLines(log, {">IDocHostUIHandler::GetExternal", "out=untouched"}) == 2 &&
              CountLines(log, {">IDocHostUIHandler::GetExternal", "out=written"}) == 2,
          "log: GetExternal's out-parameter, left alone and then written");
    Check(CountLines(
              log, {">IDocHostUIHandler::QueryInterface", "iid=IUnknown", "hr=0x00000000", "same=1"}) == 4 &&
              CountLines(log, {">IDocHostUIHandler::QueryInterface", "iid=IDispatch", "hr=0x80004002"}) == 4,
          "log: the handler's identity and its missing IDispatch");
    int accel = FindLine(log, {" browser IOleInPlaceActiveObject::TranslateAccelerator ", "msg=WM_KEYDOWN",
                               "vk=0xd", "target=page", "hr=0x00000001"});
    Check(accel >= 0, "log: TranslateAccelerator with the key and its target");
    Check(FindLine(log, {" page WM_KEYDOWN ", "vk=0x1b"}, accel) > accel, "log: the page's own WM_KEYDOWN");
    Check(FindLine(log, {" browser created ", "accept=0x75"}) >= 0, "log: the chosen key");
    Check(FindLine(log, {" browser created ", "emulation="}) >= 0, "log: the document mode found at creation");
    Check(FindLine(log, {" browser answer ", "name=NewWindow3", "cancel=0"}) >= 0 &&
              FindLine(log, {" browser newwindow ", "result=opened-by-the-control"}) >= 0,
          "log: a new window nobody cancelled");
    Check(FindLine(log, {" browser navigateerror ", "result=control-error-page", "target=browser"}) >= 0,
          "log: a failure nobody cancelled");
    Check(FindLine(log, {" browser IOleInPlaceActiveObject::TranslateAccelerator ", "msg=WM_KEYDOWN",
                         "vk=0x75", "hr=0x00000000"}) >= 0,
          "log: the chosen key's press taken");
    Check(FindLine(log, {" page WM_SETFOCUS "}) >= 0, "log: the page's WM_SETFOCUS");
    int unadvise = FindLine(log, {" events IConnectionPoint::Unadvise ", "cookie=1", "hr=0x00000000"});
    int deactivate = FindLine(log, {" browser IOleInPlaceObject::InPlaceDeactivate ", "inplace=1"});
    int close = FindLine(log, {" browser IOleObject::Close ", "inplace=0"});
    int released = FindLine(log, {" module summary ", "when=browser-released"});
    Check(unadvise >= 0 && unadvise < deactivate && deactivate < close && close < released,
          "log: tear-down in order (" + std::to_string(unadvise) + ", " + std::to_string(deactivate) + ", " +
              std::to_string(close) + ", " + std::to_string(released) + ")");
    Check(released >= 0 && log[released].find("objects=1 held=1") != std::string::npos &&
              FindLine(log, {" module outstanding ", "when=browser-released", "refs=1"}) >= 0 &&
              FindLine(log,
                       {" module held ", "when=browser-released", "what=IDocHostUIHandler", "count=1"}) >= 0,
          "log: the kept document and the handler it holds are reported when the browser goes");
    Check(FindLine(log, {" DllCanUnloadNow ", "objects=0", "hr=0x00000000"}) >= 0,
          "log: free to unload at the end");

    DestroyWindow(hHost);
    CoUninitialize();
    FreeLibrary(hDll);
    DeleteFileW(logPath.c_str());
    std::printf("fakebrowser self-test: %d checks passed, %d failed\n", g_nPassed, g_nFailed);
    return g_nFailed == 0 ? 0 : 1;
}
