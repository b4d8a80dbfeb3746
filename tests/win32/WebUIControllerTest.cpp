// The browser's event sink and UI handler against hand-built events and fake browsers that
// count their references and record what was asked of them.
#include <gtest/gtest.h>

#include <windows.h>
#include <exdisp.h>
#include <mshtmhst.h>
#include <ocidl.h>
#include <olectl.h>

#include <cstring>
#include <string>
#include <vector>

#include "BrowserEvents.h"
#include "browser/BrowserIds.h"
#include "browser/WebUIController.h"

using namespace tavoro;
using tavoro::test::CNewWindow3;
using tavoro::test::kFirstOfPage;
using tavoro::test::kUserInitiated;

namespace {

// A document that takes a UI handler when it answers ICustomDoc.
class CFakeDocument final : public IDispatch, public ICustomDoc {
  public:
    bool m_bCustomDoc = true;
    LONG m_nRefs = 1;
    IDocHostUIHandler* m_pHandler = nullptr;
    int m_nSetCalls = 0;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        *ppv = nullptr;
        if (SameGuid(riid, kIidUnknown) || SameGuid(riid, kIidDispatch)) {
            *ppv = static_cast<IDispatch*>(this);
        } else if (m_bCustomDoc && SameGuid(riid, kIidCustomDoc)) {
            *ppv = static_cast<ICustomDoc*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++m_nRefs); }
    STDMETHODIMP_(ULONG) Release() override { return ULONG(--m_nRefs); }
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP SetUIHandler(IDocHostUIHandler* pHandler) override {
        ++m_nSetCalls;
        m_pHandler = pHandler;
        return S_OK;
    }
};

#define TAVORO_NOT_USED(name, ...)                                                                                     \
    STDMETHODIMP name(__VA_ARGS__) override {                                                                          \
        ++m_nUnexpected;                                                                                               \
        return E_NOTIMPL;                                                                                              \
    }

// A browser object with a DWebBrowserEvents2 connection point and a document.
class CFakeBrowser final : public IWebBrowser2, public IConnectionPointContainer, public IConnectionPoint {
  public:
    bool m_bConnectionPoints = true;
    HRESULT m_hrAdvise = S_OK;
    IDispatch* m_pDocument = nullptr;
    LONG m_nRefs = 1;
    int m_nUnexpected = 0;
    std::vector<IUnknown*> m_sinks;
    std::vector<DWORD> m_unadvised;
    DWORD m_dwNextCookie = 41;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        *ppv = nullptr;
        if (SameGuid(riid, kIidUnknown) || SameGuid(riid, kIidDispatch) || SameGuid(riid, kIidWebBrowser2)) {
            *ppv = static_cast<IWebBrowser2*>(this);
        } else if (m_bConnectionPoints && SameGuid(riid, kIidConnectionPointContainer)) {
            *ppv = static_cast<IConnectionPointContainer*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++m_nRefs); }
    STDMETHODIMP_(ULONG) Release() override { return ULONG(--m_nRefs); }

    STDMETHODIMP get_Document(IDispatch** ppDisp) override {
        *ppDisp = m_pDocument;
        if (m_pDocument != nullptr) {
            m_pDocument->AddRef();
        }
        return S_OK;
    }

    // IConnectionPointContainer
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override {
        *ppCP = nullptr;
        if (!SameGuid(riid, kIidDWebBrowserEvents2)) {
            return CONNECT_E_NOCONNECTION;
        }
        *ppCP = this;
        AddRef();
        return S_OK;
    }
    // IConnectionPoint
    STDMETHODIMP GetConnectionInterface(IID*) override { return E_NOTIMPL; }
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer**) override { return E_NOTIMPL; }
    STDMETHODIMP Advise(IUnknown* pSink, DWORD* pdwCookie) override {
        m_sinks.push_back(pSink);
        if (FAILED(m_hrAdvise)) {
            return m_hrAdvise;
        }
        *pdwCookie = ++m_dwNextCookie;
        return m_hrAdvise;
    }
    STDMETHODIMP Unadvise(DWORD dwCookie) override {
        m_unadvised.push_back(dwCookie);
        return S_OK;
    }
    STDMETHODIMP EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

    // Nothing else may be called.
    TAVORO_NOT_USED(GetTypeInfoCount, UINT*)
    TAVORO_NOT_USED(GetTypeInfo, UINT, LCID, ITypeInfo**)
    TAVORO_NOT_USED(GetIDsOfNames, REFIID, LPOLESTR*, UINT, LCID, DISPID*)
    TAVORO_NOT_USED(Invoke, DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*)
    TAVORO_NOT_USED(GoBack)
    TAVORO_NOT_USED(GoForward)
    TAVORO_NOT_USED(GoHome)
    TAVORO_NOT_USED(GoSearch)
    TAVORO_NOT_USED(Navigate, BSTR, VARIANT*, VARIANT*, VARIANT*, VARIANT*)
    TAVORO_NOT_USED(Refresh)
    TAVORO_NOT_USED(Refresh2, VARIANT*)
    TAVORO_NOT_USED(Stop)
    TAVORO_NOT_USED(get_Application, IDispatch**)
    TAVORO_NOT_USED(get_Parent, IDispatch**)
    TAVORO_NOT_USED(get_Container, IDispatch**)
    TAVORO_NOT_USED(get_TopLevelContainer, VARIANT_BOOL*)
    TAVORO_NOT_USED(get_Type, BSTR*)
    TAVORO_NOT_USED(get_Left, LONG*)
    TAVORO_NOT_USED(put_Left, LONG)
    TAVORO_NOT_USED(get_Top, LONG*)
    TAVORO_NOT_USED(put_Top, LONG)
    TAVORO_NOT_USED(get_Width, LONG*)
    TAVORO_NOT_USED(put_Width, LONG)
    TAVORO_NOT_USED(get_Height, LONG*)
    TAVORO_NOT_USED(put_Height, LONG)
    TAVORO_NOT_USED(get_LocationName, BSTR*)
    TAVORO_NOT_USED(get_LocationURL, BSTR*)
    TAVORO_NOT_USED(get_Busy, VARIANT_BOOL*)
    TAVORO_NOT_USED(Quit)
    TAVORO_NOT_USED(ClientToWindow, int*, int*)
    TAVORO_NOT_USED(PutProperty, BSTR, VARIANT)
    TAVORO_NOT_USED(GetProperty, BSTR, VARIANT*)
    TAVORO_NOT_USED(get_Name, BSTR*)
    TAVORO_NOT_USED(get_HWND, SHANDLE_PTR*)
    TAVORO_NOT_USED(get_FullName, BSTR*)
    TAVORO_NOT_USED(get_Path, BSTR*)
    TAVORO_NOT_USED(get_Visible, VARIANT_BOOL*)
    TAVORO_NOT_USED(put_Visible, VARIANT_BOOL)
    TAVORO_NOT_USED(get_StatusBar, VARIANT_BOOL*)
    TAVORO_NOT_USED(put_StatusBar, VARIANT_BOOL)
    TAVORO_NOT_USED(get_StatusText, BSTR*)
    TAVORO_NOT_USED(put_StatusText, BSTR)
    TAVORO_NOT_USED(get_ToolBar, int*)
    TAVORO_NOT_USED(put_ToolBar, int)
    TAVORO_NOT_USED(get_MenuBar, VARIANT_BOOL*)
    TAVORO_NOT_USED(put_MenuBar, VARIANT_BOOL)
    TAVORO_NOT_USED(get_FullScreen, VARIANT_BOOL*)
    TAVORO_NOT_USED(put_FullScreen, VARIANT_BOOL)
    TAVORO_NOT_USED(Navigate2, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*)
    TAVORO_NOT_USED(QueryStatusWB, OLECMDID, OLECMDF*)
    TAVORO_NOT_USED(ExecWB, OLECMDID, OLECMDEXECOPT, VARIANT*, VARIANT*)
    TAVORO_NOT_USED(ShowBrowserBar, VARIANT*, VARIANT*, VARIANT*)
    TAVORO_NOT_USED(get_ReadyState, READYSTATE*)
    TAVORO_NOT_USED(get_Offline, VARIANT_BOOL*)
    TAVORO_NOT_USED(put_Offline, VARIANT_BOOL)
    TAVORO_NOT_USED(get_Silent, VARIANT_BOOL*)
    TAVORO_NOT_USED(put_Silent, VARIANT_BOOL)
    TAVORO_NOT_USED(get_RegisterAsBrowser, VARIANT_BOOL*)
    TAVORO_NOT_USED(put_RegisterAsBrowser, VARIANT_BOOL)
    TAVORO_NOT_USED(get_RegisterAsDropTarget, VARIANT_BOOL*)
    TAVORO_NOT_USED(put_RegisterAsDropTarget, VARIANT_BOOL)
    TAVORO_NOT_USED(get_TheaterMode, VARIANT_BOOL*)
    TAVORO_NOT_USED(put_TheaterMode, VARIANT_BOOL)
    TAVORO_NOT_USED(get_AddressBar, VARIANT_BOOL*)
    TAVORO_NOT_USED(put_AddressBar, VARIANT_BOOL)
    TAVORO_NOT_USED(get_Resizable, VARIANT_BOOL*)
    TAVORO_NOT_USED(put_Resizable, VARIANT_BOOL)
};

#undef TAVORO_NOT_USED

// NavigateComplete2(pDisp, URL) as the browser sends it: arguments last first.
struct CNavigateComplete {
    VARIANT url;
    VARIANT args[2];
    DISPPARAMS params{args, nullptr, 2, 0};
    explicit CNavigateComplete(IDispatch* pDisp) {
        VariantInit(&url);
        VariantInit(&args[0]);
        args[0].vt = VT_VARIANT | VT_BYREF;
        args[0].pvarVal = &url;
        VariantInit(&args[1]);
        args[1].vt = VT_DISPATCH;
        args[1].pdispVal = pDisp;
    }
};

HRESULT Fire(CWebUIController& c, DISPID id, DISPPARAMS* p) {
    return static_cast<DWebBrowserEvents2&>(c).Invoke(id, IID_NULL, 0, DISPATCH_METHOD, p, nullptr, nullptr, nullptr);
}

IDocHostUIHandler* Handler(CWebUIController& c) {
    return static_cast<IDocHostUIHandler*>(&c);
}

IDispatch* Events(CWebUIController& c) {
    return static_cast<DWebBrowserEvents2*>(&c);
}

} // namespace

TEST(WebUIController, AnswersItsFourInterfacesWithTheHandlerAsIdentity) {
    CWebUIController c;
    const GUID kOther = {0x00000112, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}; // IOleObject
    struct Row {
        const GUID* iid;
        void* expected;
    };
    const Row rows[] = {
        {&kIidUnknown, Handler(c)},
        {&kIidDocHostUIHandler, Handler(c)},
        {&kIidDispatch, Events(c)},
        {&kIidDWebBrowserEvents2, Events(c)},
        {&kOther, nullptr},
        {&kIidWebBrowser2, nullptr},
    };
    for (IUnknown* pAskedThrough : {static_cast<IUnknown*>(Handler(c)), static_cast<IUnknown*>(Events(c))}) {
        for (const Row& row : rows) {
            void* p = reinterpret_cast<void*>(1);
            const ULONG before = c.m_refCount;
            const HRESULT hr = pAskedThrough->QueryInterface(*row.iid, &p);
            EXPECT_EQ(p, row.expected);
            EXPECT_EQ(hr, row.expected != nullptr ? S_OK : E_NOINTERFACE);
            EXPECT_EQ(c.m_refCount, before + (row.expected != nullptr ? 1 : 0));
            if (p != nullptr) {
                static_cast<IUnknown*>(p)->Release();
            }
        }
    }
    EXPECT_EQ(c.m_refCount, 0u);
    // The events interface sits at the start of the object, the handler after it.
    EXPECT_EQ(static_cast<void*>(Events(c)), static_cast<void*>(&c));
    EXPECT_NE(static_cast<void*>(Handler(c)), static_cast<void*>(&c));
}

TEST(WebUIController, CountsNeverFreeTheObject) {
    CWebUIController c;
    EXPECT_EQ(Handler(c)->AddRef(), 1u);
    EXPECT_EQ(Events(c)->AddRef(), 2u);
    EXPECT_EQ(Handler(c)->Release(), 1u);
    EXPECT_EQ(Events(c)->Release(), 0u);
    // Still usable after the count reached zero.
    DOCHOSTUIINFO info{};
    EXPECT_EQ(Handler(c)->GetHostInfo(&info), S_OK);
    EXPECT_EQ(Handler(c)->AddRef(), 1u);
    Handler(c)->Release();
}

TEST(WebUIController, MalformedEventsAreRefusedAndOthersIgnored) {
    CWebUIController c;
    CFakeDocument doc;
    CFakeBrowser browser;
    browser.m_pDocument = &doc;

    EXPECT_EQ(Fire(c, 252, nullptr), E_INVALIDARG);
    EXPECT_EQ(Fire(c, 250, nullptr), E_INVALIDARG);
    EXPECT_EQ(Fire(c, 0, nullptr), E_INVALIDARG);

    CNavigateComplete oneArg(&browser);
    oneArg.params.cArgs = 1;
    EXPECT_EQ(Fire(c, 252, &oneArg.params), E_INVALIDARG);

    for (VARTYPE vt : {VARTYPE(VT_UNKNOWN), VARTYPE(VT_EMPTY), VARTYPE(VT_DISPATCH | VT_BYREF), VARTYPE(VT_I4)}) {
        CNavigateComplete wrongType(&browser);
        wrongType.args[1].vt = vt;
        EXPECT_EQ(Fire(c, 252, &wrongType.params), E_INVALIDARG) << "vt " << vt;
    }
    // BeforeNavigate2 and NavigateError with the arguments of NavigateComplete2: too few.
    CNavigateComplete tooFew(&browser);
    for (DISPID id : {250, 271}) {
        EXPECT_EQ(Fire(c, id, &tooFew.params), E_INVALIDARG) << "dispid " << id;
    }
    // Every other event is accepted and does nothing, whatever it carries.
    CNavigateComplete other(&browser);
    for (DISPID id : {259, 253, -1}) {
        EXPECT_EQ(Fire(c, id, &other.params), S_OK) << "dispid " << id;
    }
    EXPECT_EQ(doc.m_nSetCalls, 0);
    EXPECT_EQ(browser.m_nRefs, 1);
    EXPECT_EQ(doc.m_nRefs, 1);
}

TEST(WebUIController, NavigateCompleteInstallsTheHandlerOnThatFramesDocument) {
    CWebUIController c;
    CFakeDocument topDoc, frameDoc;
    CFakeBrowser top, frame;
    top.m_pDocument = &topDoc;
    frame.m_pDocument = &frameDoc;
    for (int round = 0; round < 2; ++round) {
        CNavigateComplete eTop(&top), eFrame(&frame);
        EXPECT_EQ(Fire(c, 252, &eTop.params), S_OK);
        EXPECT_EQ(Fire(c, 252, &eFrame.params), S_OK);
    }
    EXPECT_EQ(topDoc.m_nSetCalls, 2);
    EXPECT_EQ(frameDoc.m_nSetCalls, 2);
    EXPECT_EQ(topDoc.m_pHandler, Handler(c));
    EXPECT_EQ(frameDoc.m_pHandler, Handler(c));
    // Every reference taken on the way was given back.
    EXPECT_EQ(top.m_nRefs, 1);
    EXPECT_EQ(frame.m_nRefs, 1);
    EXPECT_EQ(topDoc.m_nRefs, 1);
    EXPECT_EQ(frameDoc.m_nRefs, 1);
    EXPECT_EQ(top.m_nUnexpected + frame.m_nUnexpected, 0);
}

TEST(WebUIController, AttachUIHandlerStopsQuietlyWhereThePathEnds) {
    CWebUIController c;
    AttachUIHandler(nullptr, &c);

    CFakeBrowser noDocument; // get_Document succeeds with null
    AttachUIHandler(&noDocument, &c);
    EXPECT_EQ(noDocument.m_nRefs, 1);

    CFakeDocument plainDoc;
    plainDoc.m_bCustomDoc = false;
    CFakeBrowser plain;
    plain.m_pDocument = &plainDoc;
    AttachUIHandler(&plain, &c);
    EXPECT_EQ(plainDoc.m_nSetCalls, 0);
    EXPECT_EQ(plainDoc.m_nRefs, 1);
    EXPECT_EQ(plain.m_nRefs, 1);

    // A null controller installs no handler (takes the browser's own back).
    CFakeDocument doc;
    doc.m_pHandler = Handler(c);
    CFakeBrowser browser;
    browser.m_pDocument = &doc;
    AttachUIHandler(&browser, nullptr);
    EXPECT_EQ(doc.m_nSetCalls, 1);
    EXPECT_EQ(doc.m_pHandler, nullptr);
    EXPECT_EQ(c.m_refCount, 0u);
}

TEST(WebUIController, GetHostInfoAddsOnlyTheFlagsAskedForAndDpiAwareness) {
    struct Row {
        BOOL bBorder, bScrollBars;
        DWORD added;
    };
    for (const Row& row : {Row{TRUE, TRUE, 0}, Row{FALSE, TRUE, 0x4}, Row{TRUE, FALSE, 0x8}, Row{FALSE, FALSE, 0xC}}) {
        for (DWORD before : {DWORD(0), DWORD(0x40000), DWORD(0xC), DWORD(0xFFFFFFF3)}) {
            CWebUIController c;
            c.m_bShowBorder = row.bBorder;
            c.m_bShowScrollBars = row.bScrollBars;
            DOCHOSTUIINFO info;
            std::memset(&info, 0xA5, sizeof info);
            info.dwFlags = before;
            DOCHOSTUIINFO expected = info;
            expected.dwFlags = before | row.added | DWORD(DOCHOSTUIFLAG_DPI_AWARE);
            EXPECT_EQ(Handler(c)->GetHostInfo(&info), S_OK);
            EXPECT_EQ(std::memcmp(&info, &expected, sizeof info), 0)
                << "flags " << std::hex << before << " -> " << info.dwFlags;
        }
    }
    CWebUIController c;
    EXPECT_EQ(Handler(c)->GetHostInfo(nullptr), S_OK);
}

TEST(WebUIController, ContextMenuIsSwallowedAndTheRestLeftToTheBrowser) {
    CWebUIController c;
    IDocHostUIHandler* h = Handler(c);
    POINT pt{1, 2};
    EXPECT_EQ(h->ShowContextMenu(0, &pt, nullptr, nullptr), S_OK);
    EXPECT_EQ(h->ShowContextMenu(5, nullptr, nullptr, nullptr), S_OK);

    // Out-parameters keep what the caller put there.
    auto* const sentinel = reinterpret_cast<IDispatch*>(0x1234);
    IDispatch* pExternal = sentinel;
    EXPECT_EQ(h->GetExternal(&pExternal), E_NOTIMPL);
    EXPECT_EQ(pExternal, sentinel);
    IDropTarget* pTarget = reinterpret_cast<IDropTarget*>(0x5678);
    EXPECT_EQ(h->GetDropTarget(nullptr, &pTarget), E_NOTIMPL);
    EXPECT_EQ(pTarget, reinterpret_cast<IDropTarget*>(0x5678));
    LPOLESTR key = reinterpret_cast<LPOLESTR>(0x9abc);
    EXPECT_EQ(h->GetOptionKeyPath(&key, 0), E_NOTIMPL);
    EXPECT_EQ(key, reinterpret_cast<LPOLESTR>(0x9abc));
    wchar_t in[] = L"http://a/";
    LPWSTR out = reinterpret_cast<LPWSTR>(0xdef0);
    EXPECT_EQ(h->TranslateUrl(0, in, &out), E_NOTIMPL);
    EXPECT_EQ(out, reinterpret_cast<LPWSTR>(0xdef0));
    IDataObject* pData = reinterpret_cast<IDataObject*>(0x1357);
    EXPECT_EQ(h->FilterDataObject(nullptr, &pData), E_NOTIMPL);
    EXPECT_EQ(pData, reinterpret_cast<IDataObject*>(0x1357));
    MSG msg{};
    EXPECT_EQ(h->TranslateAccelerator(&msg, nullptr, 0), E_NOTIMPL);
    EXPECT_EQ(h->ShowUI(0, nullptr, nullptr, nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(h->HideUI(), E_NOTIMPL);
    EXPECT_EQ(h->UpdateUI(), E_NOTIMPL);
    EXPECT_EQ(h->EnableModeless(TRUE), E_NOTIMPL);
    EXPECT_EQ(h->OnDocWindowActivate(TRUE), E_NOTIMPL);
    EXPECT_EQ(h->OnFrameWindowActivate(TRUE), E_NOTIMPL);
    EXPECT_EQ(h->ResizeBorder(nullptr, nullptr, FALSE), E_NOTIMPL);
    UINT n = 77;
    EXPECT_EQ(Events(c)->GetTypeInfoCount(&n), E_NOTIMPL);
    EXPECT_EQ(n, 77u);
}

TEST(WebUIController, TheControlsKeysThatOpenWindowsOutsideTheProgramAreTaken) {
    CWebUIController c;
    IDocHostUIHandler* h = Handler(c);
    BYTE saved[256] = {};
    ASSERT_TRUE(GetKeyboardState(saved));
    auto press = [&](bool ctrl, bool alt, UINT message, WPARAM vk) {
        BYTE state[256] = {};
        std::memcpy(state, saved, sizeof state);
        state[VK_CONTROL] = ctrl ? 0x80 : 0;
        state[VK_MENU] = alt ? 0x80 : 0;
        SetKeyboardState(state);
        MSG msg{nullptr, message, vk, 0, 0, {}};
        return h->TranslateAccelerator(&msg, nullptr, 0);
    };
    EXPECT_EQ(press(true, false, WM_KEYDOWN, 'N'), S_OK) << "Ctrl+N: a new browser window";
    EXPECT_EQ(press(true, false, WM_KEYDOWN, 'O'), S_OK) << "Ctrl+O: the open-location dialog";
    EXPECT_EQ(press(true, false, WM_KEYDOWN, 'L'), S_OK) << "Ctrl+L: the open-location dialog";
    EXPECT_EQ(press(false, false, WM_KEYDOWN, 'N'), E_NOTIMPL);
    EXPECT_EQ(press(true, true, WM_KEYDOWN, 'N'), E_NOTIMPL);
    EXPECT_EQ(press(true, false, WM_KEYDOWN, 'F'), E_NOTIMPL) << "Ctrl+F stays the page's";
    EXPECT_EQ(press(true, false, WM_KEYUP, 'N'), E_NOTIMPL);
    EXPECT_EQ(press(false, false, WM_KEYDOWN, VK_F5), E_NOTIMPL);
    SetKeyboardState(saved);
}

TEST(WebUIController, SetBrowserConnectsAndLetsGo) {
    CWebUIController c;
    CFakeBrowser first, second;
    EXPECT_EQ(c.SetBrowser(&first), S_OK);
    ASSERT_EQ(first.m_sinks.size(), 1u);
    EXPECT_EQ(first.m_sinks[0], static_cast<IUnknown*>(Events(c)));
    EXPECT_EQ(c.m_dwCookie, 42u);
    EXPECT_EQ(first.m_nRefs, 2); // the controller's one reference

    // Another browser: the first is unadvised and released before the second is taken.
    second.m_dwNextCookie = 6;
    EXPECT_EQ(c.SetBrowser(&second), S_OK);
    EXPECT_EQ(first.m_unadvised, std::vector<DWORD>{42});
    EXPECT_EQ(first.m_nRefs, 1);
    EXPECT_EQ(c.m_dwCookie, 7u);

    EXPECT_EQ(c.SetBrowser(nullptr), S_OK);
    EXPECT_EQ(second.m_unadvised, std::vector<DWORD>{7});
    EXPECT_EQ(second.m_nRefs, 1);
    EXPECT_EQ(c.m_dwCookie, 0u);
    EXPECT_EQ(c.m_pBrowser.Get(), nullptr);
    EXPECT_EQ(first.m_nUnexpected + second.m_nUnexpected, 0);
}

TEST(WebUIController, SetBrowserReturnsTheConnectionsFailure) {
    CWebUIController c;
    CFakeBrowser noPoints;
    noPoints.m_bConnectionPoints = false;
    EXPECT_EQ(c.SetBrowser(&noPoints), E_NOINTERFACE);
    // Attached all the same: letting go releases it and unadvises nothing it could find.
    EXPECT_EQ(noPoints.m_nRefs, 2);
    c.SetBrowser(nullptr);
    EXPECT_EQ(noPoints.m_nRefs, 1);

    CFakeBrowser refusing;
    refusing.m_hrAdvise = CONNECT_E_ADVISELIMIT;
    EXPECT_EQ(c.SetBrowser(&refusing), CONNECT_E_ADVISELIMIT);
    c.SetBrowser(nullptr);
    EXPECT_EQ(refusing.m_nRefs, 1);
}

TEST(WebUIController, ADocumentHoldingTheHandlerAfterTheOwnerWentIsAnsweredUntilItLetsGo) {
    const LONG before = CWebUIController::LiveCount();
    CFakeDocument doc;
    CFakeBrowser browser;
    browser.m_pDocument = &doc;
    IDocHostUIHandler* kept = nullptr;
    {
        CWebUIController::COwner owner;
        owner->m_bShowBorder = FALSE;
        owner->SetBrowser(&browser);
        AttachUIHandler(&browser, &*owner);
        kept = doc.m_pHandler;
        ASSERT_EQ(kept, Handler(*owner));
        kept->AddRef(); // the document keeps its handler, as the control's documents do
        EXPECT_EQ(CWebUIController::LiveCount(), before + 1);
    }
    // The owner (the dialog) is gone: its browser was let go, and the object lives on for the
    // document, answering as before.
    EXPECT_EQ(browser.m_unadvised, std::vector<DWORD>{42});
    EXPECT_EQ(browser.m_nRefs, 1);
    EXPECT_EQ(CWebUIController::LiveCount(), before + 1);
    DOCHOSTUIINFO info{};
    EXPECT_EQ(kept->GetHostInfo(&info), S_OK);
    EXPECT_EQ(info.dwFlags, DWORD(DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_DPI_AWARE));
    // Its last reference frees it.
    EXPECT_EQ(kept->Release(), 0u);
    EXPECT_EQ(CWebUIController::LiveCount(), before);

    // Without a reference left, the owner's going frees it at once.
    {
        CWebUIController::COwner owner;
        EXPECT_EQ(CWebUIController::LiveCount(), before + 1);
    }
    EXPECT_EQ(CWebUIController::LiveCount(), before);
}

TEST(WebUIController, ANewWindowIsNeverTheControlsOwnAndGoesWhereTheSiteRuleSays) {
    CWebUIController c;
    c.m_ownPages = {u"https://tv.tavoro.example/home", u"", u"RIVI"};
    std::vector<std::wstring> here, elsewhere;
    c.m_openInWindow = [&](const std::wstring& url) { here.push_back(url); };
    c.m_openInDefaultBrowser = [&](const std::wstring& url) { elsewhere.push_back(url); };
    const struct {
        const wchar_t* url;
        DWORD flags;
        const char* where; // "here", "elsewhere" or "nowhere"
    } cases[] = {
        {L"https://tv.tavoro.example/show/1", kUserInitiated, "here"},
        {L"http://WWW.TAVORO.EXAMPLE/a", kUserInitiated | kFirstOfPage, "here"},
        {L"https://elsewhere.example/", kUserInitiated, "elsewhere"},
        {L"https://tv.tavoro.example/popup", 0, "nowhere"},
        {L"https://elsewhere.example/ad", kFirstOfPage, "nowhere"},
        {L"javascript:alert(1)", kUserInitiated, "nowhere"},
        {L"file:///C:/windows/win.ini", kUserInitiated, "nowhere"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << row.url << " flags " << row.flags);
        here.clear();
        elsewhere.clear();
        CNewWindow3 e(row.url, row.flags);
        EXPECT_EQ(Fire(c, 273, &e.params), S_OK);
        EXPECT_EQ(e.cancel, VARIANT_TRUE) << "the control's own window was let through";
        EXPECT_EQ(e.pNew, nullptr);
        const std::vector<std::wstring> opened{row.url};
        EXPECT_EQ(here, std::string(row.where) == "here" ? opened : std::vector<std::wstring>{});
        EXPECT_EQ(elsewhere, std::string(row.where) == "elsewhere" ? opened : std::vector<std::wstring>{});
    }
    // The flags also come as a signed number.
    CNewWindow3 signedFlags(L"https://tv.tavoro.example/2", kUserInitiated);
    signedFlags.args[2].vt = VT_I4;
    here.clear();
    EXPECT_EQ(Fire(c, 273, &signedFlags.params), S_OK);
    EXPECT_EQ(here.size(), 1u);
    // A malformed event is refused and opens nothing.
    CNewWindow3 shortEvent(L"https://tv.tavoro.example/3", kUserInitiated);
    shortEvent.params.cArgs = 4;
    here.clear();
    EXPECT_EQ(Fire(c, 273, &shortEvent.params), E_INVALIDARG);
    CNewWindow3 noUrl(L"https://tv.tavoro.example/4", kUserInitiated);
    noUrl.args[0].vt = VT_I4;
    EXPECT_EQ(Fire(c, 273, &noUrl.params), E_INVALIDARG);
    EXPECT_EQ(noUrl.cancel, VARIANT_TRUE) << "cancelled even when the rest cannot be read";
    EXPECT_TRUE(here.empty());
}

TEST(WebUIController, NewWindow2AndAPageClosingItselfAreCancelled) {
    CWebUIController c;
    bool opened = false;
    c.m_openInWindow = c.m_openInDefaultBrowser = [&](const std::wstring&) { opened = true; };
    IDispatch* pNew = nullptr;
    VARIANT_BOOL cancel = VARIANT_FALSE;
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    args[0].vt = VT_BOOL | VT_BYREF;
    args[0].pboolVal = &cancel;
    args[1].vt = VT_DISPATCH | VT_BYREF; // NewWindow2(ppDisp, Cancel)
    args[1].ppdispVal = &pNew;
    DISPPARAMS params{args, nullptr, 2, 0};
    EXPECT_EQ(Fire(c, 251, &params), S_OK);
    EXPECT_EQ(cancel, VARIANT_TRUE);
    EXPECT_FALSE(opened);

    cancel = VARIANT_FALSE;
    args[1].vt = VT_BOOL; // WindowClosing(IsChildWindow, Cancel)
    args[1].boolVal = VARIANT_FALSE;
    EXPECT_EQ(Fire(c, 263, &params), S_OK);
    EXPECT_EQ(cancel, VARIANT_TRUE) << "a page's window.close() was let through";

    args[0].vt = VT_BOOL; // no reference to a Cancel flag
    EXPECT_EQ(Fire(c, 263, &params), E_INVALIDARG);
    params.cArgs = 1;
    EXPECT_EQ(Fire(c, 251, &params), E_INVALIDARG);
}

TEST(WebUIController, DestructionLetsGoOfAnAttachedBrowser) {
    CFakeBrowser browser;
    {
        CWebUIController c;
        c.SetBrowser(&browser);
        EXPECT_EQ(browser.m_nRefs, 2);
    }
    EXPECT_EQ(browser.m_nRefs, 1);
    EXPECT_EQ(browser.m_unadvised, std::vector<DWORD>{42});
}

// BeforeNavigate2 and NavigateError reach the owner only for the top frame, with the URL in the
// forms the control passes it, and the owner's answer decides the Cancel flag.
TEST(WebUIController, TheTopFramesNavigationsAreToldToTheOwnerWhoMayCancelThem) {
    CFakeBrowser top, frame;
    CWebUIController c;
    ASSERT_EQ(c.SetBrowser(&top), S_OK);
    std::vector<std::wstring> before, failed, completed;
    bool answer = false;
    c.m_onBeforeNavigate = [&](const std::wstring& url) { return before.push_back(url), answer; };
    c.m_onNavigateError = [&](const std::wstring& url) { return failed.push_back(url), answer; };
    c.m_onNavigateComplete = [&](const std::wstring& url) { completed.push_back(url); };

    struct Event {
        DISPID id;
        UINT nArgs, pDispIndex, urlIndex;
    };
    const Event events[] = {{250, 7, 6, 5}, {271, 5, 4, 3}};
    for (const Event& e : events) {
        for (bool cancel : {false, true}) {
            for (IWebBrowser2* pFrame : {static_cast<IWebBrowser2*>(&top), static_cast<IWebBrowser2*>(&frame)}) {
                SCOPED_TRACE(testing::Message() << "dispid " << e.id << " cancel " << cancel << " top "
                                                << (pFrame == &top));
                before.clear();
                failed.clear();
                answer = cancel;
                BSTR text = SysAllocString(L"http://127.0.0.1:9/page");
                VARIANT url;
                VariantInit(&url);
                url.vt = VT_BSTR;
                url.bstrVal = text;
                VARIANT_BOOL flag = VARIANT_FALSE;
                std::vector<VARIANT> args(e.nArgs);
                for (VARIANT& v : args) {
                    VariantInit(&v);
                }
                args[e.pDispIndex].vt = VT_DISPATCH;
                args[e.pDispIndex].pdispVal = pFrame;
                args[e.urlIndex].vt = VT_VARIANT | VT_BYREF;
                args[e.urlIndex].pvarVal = &url;
                args[0].vt = VT_BOOL | VT_BYREF;
                args[0].pboolVal = &flag;
                DISPPARAMS params{args.data(), nullptr, e.nArgs, 0};
                EXPECT_EQ(Fire(c, e.id, &params), S_OK);
                const std::vector<std::wstring>& told = e.id == 250 ? before : failed;
                const bool isTop = pFrame == &top;
                EXPECT_EQ(told, isTop ? std::vector<std::wstring>{L"http://127.0.0.1:9/page"}
                                      : std::vector<std::wstring>{});
                EXPECT_EQ(flag, isTop && cancel ? VARIANT_TRUE : VARIANT_FALSE);
                // Too few arguments: refused, nobody told.
                params.cArgs = e.nArgs - 1;
                before.clear();
                failed.clear();
                EXPECT_EQ(Fire(c, e.id, &params), E_INVALIDARG);
                EXPECT_TRUE(before.empty() && failed.empty());
                SysFreeString(text);
            }
        }
    }
    // A completed navigation: the top frame's is told, a sub-frame's is not.
    CFakeDocument topDoc, frameDoc;
    top.m_pDocument = &topDoc;
    frame.m_pDocument = &frameDoc;
    for (IWebBrowser2* pFrame : {static_cast<IWebBrowser2*>(&top), static_cast<IWebBrowser2*>(&frame)}) {
        CNavigateComplete done(pFrame);
        done.url.vt = VT_BSTR;
        done.url.bstrVal = SysAllocString(pFrame == &top ? L"http://127.0.0.1:9/top" : L"about:blank#frame");
        EXPECT_EQ(Fire(c, 252, &done.params), S_OK);
        VariantClear(&done.url);
    }
    EXPECT_EQ(completed, std::vector<std::wstring>{L"http://127.0.0.1:9/top"});
    c.SetBrowser(nullptr);
    EXPECT_EQ(top.m_nRefs, 1);
    EXPECT_EQ(frame.m_nRefs, 1);
}
