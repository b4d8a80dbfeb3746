// The browser's event sink and the document host UI handler in one object: it takes away the
// page's context menu, 3-D border and scroll bars, so pages look part of the skinned window.
#pragma once

#include <windows.h>
#include <exdisp.h>
#include <mshtmhst.h>

#include <functional>
#include <string>
#include <vector>

#include "fw/ComPtr.h"

namespace tavoro {

class CWebUIController : public DWebBrowserEvents2, public IDocHostUIHandler {
  public:
    // Holds a controller made on the heap. Documents the control releases late may still hold
    // the controller as their UI handler when its owner (the dialog) goes; so the owner lets go
    // of the browser and of its share, and the controller is deleted once the last reference
    // is given back too: no document ever calls into freed memory.
    class COwner {
      public:
        COwner();
        ~COwner();
        COwner(const COwner&) = delete;
        COwner& operator=(const COwner&) = delete;
        CWebUIController* operator->() const { return m_p; }
        CWebUIController& operator*() const { return *m_p; }

      private:
        CWebUIController* m_p;
    };

    CWebUIController();
    CWebUIController(const CWebUIController&) = delete;
    CWebUIController& operator=(const CWebUIController&) = delete;
    // A browser still attached is let go here.
    virtual ~CWebUIController();

    // Controllers alive in this process, for tests that check none is left behind.
    static LONG LiveCount();

    // Connects the events of pBrowser to this object, after letting go of a browser attached
    // before; null only lets go. The result is the connection's.
    HRESULT SetBrowser(IWebBrowser2* pBrowser);

    // IUnknown, shared by both interfaces. The count never frees the object.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IDispatch of the events: only NavigateComplete2 does anything.
    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override;
    STDMETHODIMP GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                               DISPID* rgDispId) override;
    STDMETHODIMP Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                        VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

    // IDocHostUIHandler.
    STDMETHODIMP ShowContextMenu(DWORD dwID, POINT* ppt, IUnknown* pcmdtReserved,
                                 IDispatch* pdispReserved) override;
    STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* pInfo) override;
    STDMETHODIMP ShowUI(DWORD dwID, IOleInPlaceActiveObject* pActiveObject, IOleCommandTarget* pCommandTarget,
                        IOleInPlaceFrame* pFrame, IOleInPlaceUIWindow* pDoc) override;
    STDMETHODIMP HideUI() override;
    STDMETHODIMP UpdateUI() override;
    STDMETHODIMP EnableModeless(BOOL fEnable) override;
    STDMETHODIMP OnDocWindowActivate(BOOL fActivate) override;
    STDMETHODIMP OnFrameWindowActivate(BOOL fActivate) override;
    STDMETHODIMP ResizeBorder(LPCRECT prcBorder, IOleInPlaceUIWindow* pUIWindow, BOOL fRameWindow) override;
    STDMETHODIMP TranslateAccelerator(LPMSG lpMsg, const GUID* pguidCmdGroup, DWORD nCmdID) override;
    STDMETHODIMP GetOptionKeyPath(LPOLESTR* pchKey, DWORD dw) override;
    STDMETHODIMP GetDropTarget(IDropTarget* pDropTarget, IDropTarget** ppDropTarget) override;
    STDMETHODIMP GetExternal(IDispatch** ppDispatch) override;
    STDMETHODIMP TranslateUrl(DWORD dwTranslate, LPWSTR pchURLIn, LPWSTR* ppchURLOut) override;
    STDMETHODIMP FilterDataObject(IDataObject* pDO, IDataObject** ppDORet) override;

    ULONG m_refCount = 0;
    CComPtr<IWebBrowser2> m_pBrowser;
    DWORD m_dwCookie = 0;
    // A page's request for a new window (NewWindow3) never makes the control's own window: a
    // page of the service's own site (that of one of m_ownPages, the skin's pages) goes to
    // m_openInWindow, another web page to m_openInDefaultBrowser, a pop-up nowhere.
    std::vector<std::u16string> m_ownPages;
    std::function<void(const std::wstring&)> m_openInWindow;
    std::function<void(const std::wstring&)> m_openInDefaultBrowser;
    // The top frame's navigations (sub-frames are left to the control): before one starts,
    // when one fails and when one has completed, with its URL. The first two answer whether
    // to cancel what the control would do next (the navigation; its own error page).
    std::function<bool(const std::wstring&)> m_onBeforeNavigate;
    std::function<bool(const std::wstring&)> m_onNavigateError;
    std::function<void(const std::wstring&)> m_onNavigateComplete;
    // FALSE asks every document for no 3-D border / no scroll bars.
    BOOL m_bShowBorder = TRUE;
    BOOL m_bShowScrollBars = TRUE;

  private:
    // Sets the VARIANT_BOOL that rgvarg[index] points to (a Cancel argument) when the event has
    // at least nArgs arguments; E_INVALIDARG for a malformed one.
    static HRESULT CancelBy(DISPPARAMS& params, UINT index, UINT nArgs);
    HRESULT OnNewWindow3(DISPPARAMS& params);
    // BeforeNavigate2 and NavigateError: the browser argument at pDispIndex, the URL at
    // urlIndex, Cancel at 0, told to handler when the browser is the top frame's.
    HRESULT OnTopFrameEvent(DISPPARAMS& params, UINT nArgs, UINT pDispIndex, UINT urlIndex,
                            const std::function<bool(const std::wstring&)>& handler);
    // Whether v is the top frame's browser (the one SetBrowser connected), by COM identity.
    bool IsTopFrame(const VARIANT& v) const;

    // Set by COwner when it lets go: the count reaching zero then deletes the object.
    bool m_bOwnerGone = false;
};

// Advises pSink on the DWebBrowserEvents2 connection point of pSource; the last call's result.
HRESULT ConnectEvents(IUnknown* pSource, IUnknown* pSink, DWORD* pCookie);
// Unadvises dwCookie on the same connection point; the last call's result.
HRESULT DisconnectEvents(IUnknown* pSource, DWORD dwCookie);
// Installs pController as the UI handler of the document that the browser object pDisp shows.
void AttachUIHandler(IDispatch* pDisp, CWebUIController* pController);

} // namespace tavoro
