// A stand-in for the WebBrowser control, served in process for the control's CLSID: enough of
// an ActiveX control to be hosted, activated, navigated and torn down, with documents that take
// a UI handler, and a record of every call made on it (CallLog.h).
#pragma once

#include <windows.h>
#include <exdisp.h>
#include <mshtmhst.h>
#include <ocidl.h>
#include <oleidl.h>
#include <olectl.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "CallLog.h"

namespace fakebrowser {

class CFakeDocument;

// IWebBrowser2 whose every member is logged and answers E_NOTIMPL, except the document, which
// each browser object has. The browsers below override what really works.
class CWebBrowserBase : public IWebBrowser2, public CTracked {
  public:
    explicit CWebBrowserBase(std::string strName);
    ~CWebBrowserBase() override;

    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override;
    STDMETHODIMP GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                               DISPID* rgDispId) override;
    STDMETHODIMP Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                        VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

    STDMETHODIMP GoBack() override;
    STDMETHODIMP GoForward() override;
    STDMETHODIMP GoHome() override;
    STDMETHODIMP GoSearch() override;
    STDMETHODIMP Navigate(BSTR URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData,
                          VARIANT* Headers) override;
    STDMETHODIMP Refresh() override;
    STDMETHODIMP Refresh2(VARIANT* Level) override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP get_Application(IDispatch** ppDisp) override;
    STDMETHODIMP get_Parent(IDispatch** ppDisp) override;
    STDMETHODIMP get_Container(IDispatch** ppDisp) override;
    STDMETHODIMP get_Document(IDispatch** ppDisp) override;
    STDMETHODIMP get_TopLevelContainer(VARIANT_BOOL* pBool) override;
    STDMETHODIMP get_Type(BSTR* Type) override;
    STDMETHODIMP get_Left(LONG* pl) override;
    STDMETHODIMP put_Left(LONG Left) override;
    STDMETHODIMP get_Top(LONG* pl) override;
    STDMETHODIMP put_Top(LONG Top) override;
    STDMETHODIMP get_Width(LONG* pl) override;
    STDMETHODIMP put_Width(LONG Width) override;
    STDMETHODIMP get_Height(LONG* pl) override;
    STDMETHODIMP put_Height(LONG Height) override;
    STDMETHODIMP get_LocationName(BSTR* LocationName) override;
    STDMETHODIMP get_LocationURL(BSTR* LocationURL) override;
    STDMETHODIMP get_Busy(VARIANT_BOOL* pBool) override;

    STDMETHODIMP Quit() override;
    STDMETHODIMP ClientToWindow(int* pcx, int* pcy) override;
    STDMETHODIMP PutProperty(BSTR Property, VARIANT vtValue) override;
    STDMETHODIMP GetProperty(BSTR Property, VARIANT* pvtValue) override;
    STDMETHODIMP get_Name(BSTR* Name) override;
    STDMETHODIMP get_HWND(SHANDLE_PTR* pHWND) override;
    STDMETHODIMP get_FullName(BSTR* FullName) override;
    STDMETHODIMP get_Path(BSTR* Path) override;
    STDMETHODIMP get_Visible(VARIANT_BOOL* pBool) override;
    STDMETHODIMP put_Visible(VARIANT_BOOL Value) override;
    STDMETHODIMP get_StatusBar(VARIANT_BOOL* pBool) override;
    STDMETHODIMP put_StatusBar(VARIANT_BOOL Value) override;
    STDMETHODIMP get_StatusText(BSTR* StatusText) override;
    STDMETHODIMP put_StatusText(BSTR StatusText) override;
    STDMETHODIMP get_ToolBar(int* Value) override;
    STDMETHODIMP put_ToolBar(int Value) override;
    STDMETHODIMP get_MenuBar(VARIANT_BOOL* Value) override;
    STDMETHODIMP put_MenuBar(VARIANT_BOOL Value) override;
    STDMETHODIMP get_FullScreen(VARIANT_BOOL* pbFullScreen) override;
    STDMETHODIMP put_FullScreen(VARIANT_BOOL bFullScreen) override;

    STDMETHODIMP Navigate2(VARIANT* URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData,
                           VARIANT* Headers) override;
    STDMETHODIMP QueryStatusWB(OLECMDID cmdID, OLECMDF* pcmdf) override;
    STDMETHODIMP ExecWB(OLECMDID cmdID, OLECMDEXECOPT cmdexecopt, VARIANT* pvaIn, VARIANT* pvaOut) override;
    STDMETHODIMP ShowBrowserBar(VARIANT* pvaClsid, VARIANT* pvarShow, VARIANT* pvarSize) override;
    STDMETHODIMP get_ReadyState(READYSTATE* plReadyState) override;
    STDMETHODIMP get_Offline(VARIANT_BOOL* pbOffline) override;
    STDMETHODIMP put_Offline(VARIANT_BOOL bOffline) override;
    STDMETHODIMP get_Silent(VARIANT_BOOL* pbSilent) override;
    STDMETHODIMP put_Silent(VARIANT_BOOL bSilent) override;
    STDMETHODIMP get_RegisterAsBrowser(VARIANT_BOOL* pbRegister) override;
    STDMETHODIMP put_RegisterAsBrowser(VARIANT_BOOL bRegister) override;
    STDMETHODIMP get_RegisterAsDropTarget(VARIANT_BOOL* pbRegister) override;
    STDMETHODIMP put_RegisterAsDropTarget(VARIANT_BOOL bRegister) override;
    STDMETHODIMP get_TheaterMode(VARIANT_BOOL* pbRegister) override;
    STDMETHODIMP put_TheaterMode(VARIANT_BOOL bRegister) override;
    STDMETHODIMP get_AddressBar(VARIANT_BOOL* Value) override;
    STDMETHODIMP put_AddressBar(VARIANT_BOOL Value) override;
    STDMETHODIMP get_Resizable(VARIANT_BOOL* Value) override;
    STDMETHODIMP put_Resizable(VARIANT_BOOL Value) override;

    // Replaces the shown document with a new one for url (documents are numbered per process).
    CFakeDocument* NewDocument(const std::wstring& strUrl);
    void DropDocument();
    IDispatch* AsDispatch() { return static_cast<IWebBrowser2*>(this); }

  protected:
    HRESULT NotImplemented(const char* method);
    // Answers the browser interfaces and IUnknown; false for any other.
    bool QueryBrowserInterface(REFIID riid, void** ppv);

    CFakeDocument* m_pDoc = nullptr; // one reference, owned
};

// The browser object of a sub-frame: it only has a document.
class CFakeFrameBrowser : public CWebBrowserBase {
  public:
    CFakeFrameBrowser();

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return TrackedAddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return TrackedRelease(); }
};

// A loaded page: answers ICustomDoc, and tries out every UI handler it is given (CallLog lines
// "doc<N> ICustomDoc::SetUIHandler" and the ">IDocHostUIHandler::..." calls after it).
class CFakeDocument : public ICustomDoc, public IDispatch, public CTracked {
  public:
    CFakeDocument(std::string strName, std::string strFrame, std::wstring strUrl);
    ~CFakeDocument() override;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return TrackedAddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return TrackedRelease(); }

    STDMETHODIMP SetUIHandler(IDocHostUIHandler* pUIHandler) override;

    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override;
    STDMETHODIMP GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                               DISPID* rgDispId) override;
    STDMETHODIMP Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                        VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

    IDispatch* AsDispatch() { return static_cast<IDispatch*>(this); }
    // The UI handler the host installed, or null. No reference is added.
    IDocHostUIHandler* Handler() const { return m_pHandler.Get(); }

  private:
    void TryHandler(IDocHostUIHandler* pHandler);

    std::string m_strFrame;
    std::wstring m_strUrl;
    CHostRef<IDocHostUIHandler> m_pHandler;
};

// The DWebBrowserEvents2 connection point; cookies count up from 1.
class CFakeConnectionPoint : public IConnectionPoint, public CTracked {
  public:
    explicit CFakeConnectionPoint(IConnectionPointContainer* pContainer);
    ~CFakeConnectionPoint() override;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return TrackedAddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return TrackedRelease(); }

    STDMETHODIMP GetConnectionInterface(IID* pIID) override;
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
    STDMETHODIMP Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
    STDMETHODIMP Unadvise(DWORD dwCookie) override;
    STDMETHODIMP EnumConnections(IEnumConnections** ppEnum) override;

    // The container is going away; GetConnectionPointContainer fails from now on.
    void Detach() { m_pContainer = nullptr; }
    // Calls Invoke on every connected sink and logs each result: "event name=... cookie=... hr=...".
    void Fire(const char* name, DISPID dispid, DISPPARAMS* pParams, const std::string& details);
    size_t Connections() const { return m_sinks.size(); }

  private:
    struct CSink {
        DWORD dwCookie;
        std::unique_ptr<CHostRef<IDispatch>> pSink;
    };
    IConnectionPointContainer* m_pContainer; // not counted: the container owns this object
    std::vector<CSink> m_sinks;
    DWORD m_dwNextCookie = 1;
};

// The control itself.
class CFakeBrowser : public CWebBrowserBase,
                     public IOleObject,
                     public IOleInPlaceObject,
                     public IOleInPlaceActiveObject,
                     public IPersistStreamInit,
                     public IConnectionPointContainer,
                     public IOleControl {
  public:
    CFakeBrowser();
    ~CFakeBrowser() override;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return TrackedAddRef(); }
    STDMETHODIMP_(ULONG) Release() override;

    // IDispatch: Navigate (104) and Silent (551, put and get) work, Document (203) can be read.
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                               DISPID* rgDispId) override;
    STDMETHODIMP Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                        VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

    // IOleObject
    STDMETHODIMP SetClientSite(IOleClientSite* pClientSite) override;
    STDMETHODIMP GetClientSite(IOleClientSite** ppClientSite) override;
    STDMETHODIMP SetHostNames(LPCOLESTR szContainerApp, LPCOLESTR szContainerObj) override;
    STDMETHODIMP Close(DWORD dwSaveOption) override;
    STDMETHODIMP SetMoniker(DWORD dwWhichMoniker, IMoniker* pmk) override;
    STDMETHODIMP GetMoniker(DWORD dwAssign, DWORD dwWhichMoniker, IMoniker** ppmk) override;
    STDMETHODIMP InitFromData(IDataObject* pDataObject, BOOL fCreation, DWORD dwReserved) override;
    STDMETHODIMP GetClipboardData(DWORD dwReserved, IDataObject** ppDataObject) override;
    STDMETHODIMP DoVerb(LONG iVerb, LPMSG lpmsg, IOleClientSite* pActiveSite, LONG lindex, HWND hwndParent,
                        LPCRECT lprcPosRect) override;
    STDMETHODIMP EnumVerbs(IEnumOLEVERB** ppEnumOleVerb) override;
    STDMETHODIMP Update() override;
    STDMETHODIMP IsUpToDate() override;
    STDMETHODIMP GetUserClassID(CLSID* pClsid) override;
    STDMETHODIMP GetUserType(DWORD dwFormOfType, LPOLESTR* pszUserType) override;
    STDMETHODIMP SetExtent(DWORD dwDrawAspect, SIZEL* psizel) override;
    STDMETHODIMP GetExtent(DWORD dwDrawAspect, SIZEL* psizel) override;
    STDMETHODIMP Advise(IAdviseSink* pAdvSink, DWORD* pdwConnection) override;
    STDMETHODIMP Unadvise(DWORD dwConnection) override;
    STDMETHODIMP EnumAdvise(IEnumSTATDATA** ppenumAdvise) override;
    STDMETHODIMP GetMiscStatus(DWORD dwAspect, DWORD* pdwStatus) override;
    STDMETHODIMP SetColorScheme(LOGPALETTE* pLogpal) override;

    // IOleWindow, for both in-place interfaces
    STDMETHODIMP GetWindow(HWND* phwnd) override;
    STDMETHODIMP ContextSensitiveHelp(BOOL fEnterMode) override;
    // IOleInPlaceObject
    STDMETHODIMP InPlaceDeactivate() override;
    STDMETHODIMP UIDeactivate() override;
    STDMETHODIMP SetObjectRects(LPCRECT lprcPosRect, LPCRECT lprcClipRect) override;
    STDMETHODIMP ReactivateAndUndo() override;
    // IOleInPlaceActiveObject
    STDMETHODIMP TranslateAccelerator(LPMSG lpmsg) override;
    STDMETHODIMP OnFrameWindowActivate(BOOL fActivate) override;
    STDMETHODIMP OnDocWindowActivate(BOOL fActivate) override;
    STDMETHODIMP ResizeBorder(LPCRECT prcBorder, IOleInPlaceUIWindow* pUIWindow, BOOL fFrameWindow) override;
    STDMETHODIMP EnableModeless(BOOL fEnable) override;

    // IPersistStreamInit
    STDMETHODIMP GetClassID(CLSID* pClassID) override;
    STDMETHODIMP IsDirty() override;
    STDMETHODIMP Load(LPSTREAM pStm) override;
    STDMETHODIMP Save(LPSTREAM pStm, BOOL fClearDirty) override;
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* pCbSize) override;
    STDMETHODIMP InitNew() override;

    // IConnectionPointContainer
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
    STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

    // IOleControl
    STDMETHODIMP GetControlInfo(CONTROLINFO* pCI) override;
    STDMETHODIMP OnMnemonic(MSG* pMsg) override;
    STDMETHODIMP OnAmbientPropertyChange(DISPID dispID) override;
    STDMETHODIMP FreezeEvents(BOOL bFreeze) override;

    // Called by the windows.
    void OnPageFocus();
    void OnNavigationDone();
    // Runs one request a test sent to the page window (kFireMessage, with a global atom naming
    // it): fires an event as a page would make the control fire it, or follows a link. True
    // when the request was understood.
    bool FireOnRequest(const std::wstring& strRequest);
    // Which of the double's windows h is: "page", "view", "embedding" or "other".
    const char* WindowRole(HWND h) const;
    const std::wstring& Location() const { return m_strLocation; }

  private:
    HRESULT ActivateInPlace(IOleClientSite* pSite, const char* reason);
    HRESULT ActivateUI(const char* reason);
    void DeactivateUI(const char* reason);
    void DeactivateInPlace(const char* reason);
    void StartNavigation(const std::wstring& strUrl);
    // Fires an event whose arguments are (pDisp, URL), as NavigateComplete2 and DocumentComplete.
    // cArgs below 2, or bDispatch false (pDisp passed as a number), makes it malformed on purpose.
    void FireFrameEvent(const char* name, DISPID dispid, IDispatch* pDisp, const char* target,
                        const std::wstring& strUrl, UINT cArgs = 2, bool bDispatch = true);
    void AskAmbientUserMode();
    // Fires a DISPPARAMS of the given arguments (parameter order) and reports the Cancel slot.
    bool FireWithCancel(const char* name, DISPID dispid, std::vector<VARIANT>& args, const std::string& details);

    CHostRef<IOleClientSite> m_pClientSite{"IOleClientSite"};
    CHostRef<IOleInPlaceSite> m_pInPlaceSite{"IOleInPlaceSite"};
    CHostRef<IOleInPlaceFrame> m_pFrame{"IOleInPlaceFrame"};
    CHostRef<IOleInPlaceUIWindow> m_pUIWindow{"IOleInPlaceUIWindow"};
    struct CAdvise {
        DWORD dwCookie;
        std::unique_ptr<CHostRef<IAdviseSink>> pSink;
    };
    std::vector<CAdvise> m_advises;
    DWORD m_dwNextAdvise = 1;

    CFakeConnectionPoint* m_pEvents = nullptr; // one reference, owned
    CFakeFrameBrowser* m_pSubFrame = nullptr;  // one reference, owned
    HWND m_hWndNotify = nullptr;               // message-only window: finishes navigations later
    HWND m_hWndEmbedding = nullptr;
    HWND m_hWndView = nullptr;
    HWND m_hWndPage = nullptr;
    bool m_bInPlaceActive = false;
    bool m_bUIActive = false;
    bool m_bInitialised = false;
    bool m_bClosed = false;
    bool m_bMalformedSent = false;
    VARIANT_BOOL m_bSilent = VARIANT_FALSE;
    // The one key whose WM_KEYDOWN TranslateAccelerator takes as the page's own accelerator
    // (S_OK), chosen by TAVORO_FAKE_BROWSER_ACCEPT_KEY; 0: every key goes back to the host.
    UINT m_nAcceptVk = 0;
    SIZEL m_sizeExtent{5000, 4000};
    std::deque<std::wstring> m_pending; // navigations whose completion is still to come
    std::wstring m_strLocation;
};

// Registers the double's window classes once per process.
bool RegisterWindowClasses(HINSTANCE hInstance);
void UnregisterWindowClasses(HINSTANCE hInstance);
HINSTANCE ModuleInstance();

} // namespace fakebrowser
