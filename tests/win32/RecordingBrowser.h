// A browser control that records what the window asks of it, registered for the control's
// class id in this process while a CRecordedNavigations lives.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>
#include <ole2.h>

#include <string>
#include <vector>

#include "TestText.h"
#include "browser/BrowserIds.h"
#include "browser/OleInit.h"

namespace tavoro::test {

// Stands in for the WebBrowser control while registered for its class id in this process: a
// control the window can create, site and activate, which keeps the URL of every Navigate.
class CRecordingBrowser final : public IOleObject, public IDispatch {
  public:
    std::vector<std::wstring> m_urls;
    // Set false to keep only the count and the last URL (a soak's thousands of requests).
    bool m_bKeepAll = true;
    int m_nNavigations = 0;
    std::wstring m_last;

    // IUnknown: the object lives on the test's stack.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) {
            return E_POINTER;
        }
        *ppv = nullptr;
        if (SameGuid(riid, kIidUnknown) || SameGuid(riid, IID_IOleObject)) {
            *ppv = static_cast<IOleObject*>(this);
        } else if (SameGuid(riid, kIidDispatch)) {
            *ppv = static_cast<IDispatch*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_nRefs; }
    STDMETHODIMP_(ULONG) Release() override { return --m_nRefs; }

    // IOleObject: enough for the window to host it.
    STDMETHODIMP SetClientSite(IOleClientSite*) override { return S_OK; }
    STDMETHODIMP GetClientSite(IOleClientSite** pp) override { return Nothing(pp); }
    STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    STDMETHODIMP Close(DWORD) override { return S_OK; }
    STDMETHODIMP SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** pp) override { return Nothing(pp); }
    STDMETHODIMP InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetClipboardData(DWORD, IDataObject** pp) override { return Nothing(pp); }
    STDMETHODIMP DoVerb(LONG, LPMSG, IOleClientSite*, LONG, HWND, LPCRECT) override { return S_OK; }
    STDMETHODIMP EnumVerbs(IEnumOLEVERB** pp) override { return Nothing(pp); }
    STDMETHODIMP Update() override { return S_OK; }
    STDMETHODIMP IsUpToDate() override { return S_OK; }
    STDMETHODIMP GetUserClassID(CLSID* p) override {
        *p = kClsidWebBrowser;
        return S_OK;
    }
    STDMETHODIMP GetUserType(DWORD, LPOLESTR* pp) override { return Nothing(pp); }
    STDMETHODIMP SetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
    STDMETHODIMP GetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
    STDMETHODIMP Advise(IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP Unadvise(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP EnumAdvise(IEnumSTATDATA** pp) override { return Nothing(pp); }
    STDMETHODIMP GetMiscStatus(DWORD, DWORD* p) override {
        *p = 0;
        return S_OK;
    }
    STDMETHODIMP SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

    // IDispatch: Navigate (104) is recorded with its URL, in whatever form it came.
    STDMETHODIMP GetTypeInfoCount(UINT* p) override {
        *p = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** pp) override { return Nothing(pp); }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* p, VARIANT*, EXCEPINFO*,
                        UINT*) override {
        if (id != kDispidNavigate) {
            return S_OK;
        }
        ++m_nNavigations;
        if ((flags & DISPATCH_METHOD) == 0 || p == nullptr || p->cArgs == 0) {
            m_last = L"<no URL argument>";
        } else {
            const VARIANT& url = p->rgvarg[p->cArgs - 1];
            m_last = url.vt != VT_BSTR        ? L"<type " + std::to_wstring(url.vt) + L">"
                     : url.bstrVal == nullptr ? L""
                                              : std::wstring(url.bstrVal, SysStringLen(url.bstrVal));
        }
        if (m_bKeepAll) {
            m_urls.push_back(m_last);
        }
        return m_last == L"<no URL argument>" ? DISP_E_BADPARAMCOUNT : S_OK;
    }

  private:
    template <class T> static HRESULT Nothing(T** pp) {
        *pp = nullptr;
        return E_NOTIMPL;
    }
    ULONG m_nRefs = 1;
};

class CRecordingBrowserFactory final : public IClassFactory {
  public:
    explicit CRecordingBrowserFactory(CRecordingBrowser& browser) : m_browser(browser) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (SameGuid(riid, kIidUnknown) || SameGuid(riid, IID_IClassFactory)) {
            *ppv = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv) override {
        ++m_nCreated;
        return pOuter != nullptr ? CLASS_E_NOAGGREGATION : m_browser.QueryInterface(riid, ppv);
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

    int m_nCreated = 0;

  private:
    CRecordingBrowser& m_browser;
};

// OLE on this thread and the recording control registered for the browser's class id, for as
// long as it lives: the main windows made meanwhile host it instead of the real control.
class CRecordedNavigations {
  public:
    // keepAll false: only the count and the last URL are kept.
    explicit CRecordedNavigations(bool keepAll = true) {
        m_browser.m_bKeepAll = keepAll;
        EXPECT_TRUE(m_ole.Succeeded());
        EXPECT_EQ(CoRegisterClassObject(kClsidWebBrowser, &m_factory, CLSCTX_INPROC_SERVER,
                                        REGCLS_MULTIPLEUSE, &m_dwCookie),
                  S_OK);
    }
    ~CRecordedNavigations() {
        if (m_dwCookie != 0) {
            CoRevokeClassObject(m_dwCookie);
        }
    }
    CRecordedNavigations(const CRecordedNavigations&) = delete;
    CRecordedNavigations& operator=(const CRecordedNavigations&) = delete;

    int Count() const { return m_browser.m_nNavigations; }
    std::wstring Last() const { return m_browser.m_last; }

    // The URLs asked for so far, in order; a failure when no window hosted the recorder.
    std::vector<std::string> Urls() const {
        EXPECT_GT(m_factory.m_nCreated, 0) << "the window did not host the recording control";
        std::vector<std::string> out;
        for (const std::wstring& url : m_browser.m_urls) {
            out.push_back(Narrow(url));
        }
        return out;
    }

  private:
    COleInitializer m_ole;
    CRecordingBrowser m_browser;
    CRecordingBrowserFactory m_factory{m_browser};
    DWORD m_dwCookie = 0;
};

} // namespace tavoro::test
