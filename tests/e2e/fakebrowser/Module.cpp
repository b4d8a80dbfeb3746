// The DLL's entry points: a class factory for the WebBrowser control's CLSID only.
#include "FakeBrowser.h"

#include "Guids.h"

namespace fakebrowser {

namespace {

LONG g_nLocks = 0;

class CClassFactory : public IClassFactory {
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) {
            return E_POINTER;
        }
        *ppv = nullptr;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    // A static object: the counts only keep the DLL loaded.
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&g_nLocks)); }
    STDMETHODIMP_(ULONG) Release() override { return ULONG(InterlockedDecrement(&g_nLocks)); }

    STDMETHODIMP CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override {
        if (ppv == nullptr) {
            return E_POINTER;
        }
        *ppv = nullptr;
        if (pUnkOuter != nullptr) {
            Log("factory", "IClassFactory::CreateInstance",
                "iid=" + IidName(riid) + " hr=" + Hr(CLASS_E_NOAGGREGATION));
            return CLASS_E_NOAGGREGATION;
        }
        Log("factory", "IClassFactory::CreateInstance", "iid=" + IidName(riid));
        CFakeBrowser* pBrowser = new CFakeBrowser;
        HRESULT hr = pBrowser->QueryInterface(riid, ppv);
        pBrowser->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL fLock) override {
        Log("factory", "IClassFactory::LockServer", "lock=" + Dec(fLock));
        if (fLock) {
            InterlockedIncrement(&g_nLocks);
        } else {
            InterlockedDecrement(&g_nLocks);
        }
        return S_OK;
    }
};

CClassFactory g_factory;

} // namespace

} // namespace fakebrowser

using namespace fakebrowser;

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID pReserved) {
    if (dwReason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(hInstance);
        wchar_t exe[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, exe, MAX_PATH);
        Log("module", "attach", "exe=" + Text(exe));
    } else if (dwReason == DLL_PROCESS_DETACH) {
        // pReserved is null when the DLL is freed (COM unloading it), non-null at process exit.
        Log("module", "detach", std::string("how=") + (pReserved ? "process-exit" : "unload"));
        LogOutstanding("detach");
        if (pReserved == nullptr) {
            UnregisterWindowClasses(hInstance);
        }
    }
    return TRUE;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (ppv == nullptr) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (!IsEqualCLSID(rclsid, kClsidWebBrowser)) {
        Log("module", "DllGetClassObject",
            "clsid=" + IidName(rclsid) + " hr=" + Hr(CLASS_E_CLASSNOTAVAILABLE));
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    HRESULT hr = g_factory.QueryInterface(riid, ppv);
    Log("module", "DllGetClassObject", "iid=" + IidName(riid) + " hr=" + Hr(hr));
    return hr;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DllCanUnloadNow() {
    HRESULT hr = (LiveObjects() == 0 && g_nLocks == 0) ? S_OK : S_FALSE;
    Log("module", "DllCanUnloadNow",
        "objects=" + Dec(LiveObjects()) + " locks=" + Dec(g_nLocks) + " hr=" + Hr(hr));
    return hr;
}
