#include "FakeBrowser.h"

#include <exdispid.h>
#include <olectl.h>

#include <cwchar>
#include <iterator>
#include <utility>
#include <vector>

#include "Guids.h"

namespace fakebrowser {

namespace {

constexpr wchar_t kEmbeddingClass[] = L"Shell Embedding";
constexpr wchar_t kViewClass[] = L"Shell DocObject View";
constexpr wchar_t kPageClass[] = L"Internet Explorer_Server";
constexpr wchar_t kNotifyClass[] = L"TavoroFakeBrowserNotify";
constexpr UINT WM_NAVIGATION_DONE = WM_APP + 1;
// Sent to the page window by a test: lParam is a global atom naming the request, such as
// "NewWindow3 0x2 http://host/page" (see CFakeBrowser::FireOnRequest). The answer is 1 when the
// request was understood.
constexpr UINT kFireMessage = WM_APP + 2;
constexpr DISPID kDispidNavigate = 104;
constexpr DISPID kDispidDocument = 203;
constexpr DISPID kDispidSilent = 551;

// The sub-frame's page, reported for it in every navigation.
constexpr wchar_t kSubFrameUrl[] = L"about:blank#subframe";

CFakeBrowser* BrowserOf(HWND h) {
    return reinterpret_cast<CFakeBrowser*>(GetWindowLongPtrW(h, GWLP_USERDATA));
}

bool KeyDown(int vk) {
    return (GetKeyState(vk) & 0x8000) != 0;
}

std::string Modifiers() {
    return std::string(" ctrl=") + (KeyDown(VK_CONTROL) ? "1" : "0") +
           " shift=" + (KeyDown(VK_SHIFT) ? "1" : "0") + " alt=" + (KeyDown(VK_MENU) ? "1" : "0");
}

void FillChild(HWND hWnd, HWND hChild) {
    RECT rc{};
    GetClientRect(hWnd, &rc);
    if (hChild != nullptr) {
        MoveWindow(hChild, 0, 0, rc.right, rc.bottom, TRUE);
    }
}

LRESULT CALLBACK FrameWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_NCCREATE:
        SetWindowLongPtrW(
            hWnd, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        break;
    case WM_SIZE:
        FillChild(hWnd, GetWindow(hWnd, GW_CHILD));
        return 0;
    case WM_SETFOCUS: {
        // The control's outer windows pass the focus on to the page, as the real one does.
        CFakeBrowser* pBrowser = BrowserOf(hWnd);
        Log(pBrowser ? pBrowser->WindowRole(hWnd) : "window", "WM_SETFOCUS",
            "hwnd=" + Handle(hWnd) + " from=" + ClassOf(reinterpret_cast<HWND>(wParam)));
        HWND hPage = FindWindowExW(hWnd, nullptr, kPageClass, nullptr);
        if (hPage == nullptr) {
            HWND hView = FindWindowExW(hWnd, nullptr, kViewClass, nullptr);
            hPage = hView ? FindWindowExW(hView, nullptr, kPageClass, nullptr) : nullptr;
        }
        if (hPage != nullptr) {
            SetFocus(hPage);
        }
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(hWnd, msg, wParam, lParam);
}

LRESULT CALLBACK PageWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_NCCREATE:
        SetWindowLongPtrW(
            hWnd, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        break;
    case WM_SETFOCUS:
        Log("page", "WM_SETFOCUS",
            "hwnd=" + Handle(hWnd) + " from=" + ClassOf(reinterpret_cast<HWND>(wParam)));
        if (CFakeBrowser* pBrowser = BrowserOf(hWnd)) {
            pBrowser->OnPageFocus();
        }
        return 0;
    case WM_KILLFOCUS:
        Log("page", "WM_KILLFOCUS",
            "hwnd=" + Handle(hWnd) + " to=" + ClassOf(reinterpret_cast<HWND>(wParam)));
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        Log("page", MessageName(msg), "vk=" + Hex(wParam) + Modifiers());
        return 0;
    case WM_CHAR:
    case WM_SYSCHAR:
        Log("page", MessageName(msg), "code=" + Hex(wParam));
        return 0;
    case WM_GETDLGCODE: {
        // Answered as the default does (nothing wanted); logged so a test can see that a key
        // went through the dialog manager.
        const MSG* pMsg = reinterpret_cast<const MSG*>(lParam);
        if (pMsg != nullptr) {
            Log("page", "WM_GETDLGCODE", "msg=" + MessageName(pMsg->message) + " vk=" + Hex(pMsg->wParam));
        }
        break;
    }
    case kFireMessage: {
        wchar_t text[512] = {};
        const UINT n = GlobalGetAtomNameW(ATOM(LOWORD(lParam)), text, int(std::size(text)));
        CFakeBrowser* pBrowser = BrowserOf(hWnd);
        return pBrowser != nullptr && n > 0 && pBrowser->FireOnRequest(std::wstring(text, n)) ? 1 : 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        Log("page", msg == WM_LBUTTONDOWN ? "WM_LBUTTONDOWN" : "WM_RBUTTONDOWN",
            "x=" + Dec(short(LOWORD(lParam))) + " y=" + Dec(short(HIWORD(lParam))));
        SetFocus(hWnd);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hWnd, &ps);
        RECT rc{};
        GetClientRect(hWnd, &rc);
        HBRUSH hBrush = CreateSolidBrush(RGB(0xE8, 0xF0, 0xFF));
        FillRect(hdc, &rc, hBrush);
        DeleteObject(hBrush);
        std::wstring text = L"test page";
        if (CFakeBrowser* pBrowser = BrowserOf(hWnd)) {
            text += L": " + pBrowser->Location();
        }
        SetBkMode(hdc, TRANSPARENT);
        DrawTextW(hdc, text.c_str(), int(text.size()), &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        EndPaint(hWnd, &ps);
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(hWnd, msg, wParam, lParam);
}

LRESULT CALLBACK NotifyWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        SetWindowLongPtrW(
            hWnd, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    } else if (msg == WM_NAVIGATION_DONE) {
        if (CFakeBrowser* pBrowser = BrowserOf(hWnd)) {
            pBrowser->OnNavigationDone();
        }
        return 0;
    }
    return DefWindowProcW(hWnd, msg, wParam, lParam);
}

const char* VerbName(LONG iVerb) {
    switch (iVerb) {
    case OLEIVERB_PRIMARY:
        return "PRIMARY";
    case OLEIVERB_SHOW:
        return "SHOW";
    case OLEIVERB_OPEN:
        return "OPEN";
    case OLEIVERB_HIDE:
        return "HIDE";
    case OLEIVERB_UIACTIVATE:
        return "UIACTIVATE";
    case OLEIVERB_INPLACEACTIVATE:
        return "INPLACEACTIVATE";
    case OLEIVERB_DISCARDUNDOSTATE:
        return "DISCARDUNDOSTATE";
    default:
        return "other";
    }
}

// "args=N named=N vt=a,b,..." with the types in parameter order (DISPPARAMS holds them last first).
std::string DescribeParams(const DISPPARAMS* p) {
    if (p == nullptr) {
        return "params=null";
    }
    std::string s = "args=" + Dec(p->cArgs) + " named=" + Dec(p->cNamedArgs);
    if (p->cNamedArgs > 0 && p->rgdispidNamedArgs != nullptr) {
        s += " namedids=";
        for (UINT i = 0; i < p->cNamedArgs; ++i) {
            s += (i ? "," : "") + Dec(p->rgdispidNamedArgs[i]);
        }
    }
    if (p->cArgs > 0 && p->rgvarg != nullptr) {
        s += " vt=";
        for (UINT i = p->cArgs; i-- > 0;) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "%x", unsigned(V_VT(&p->rgvarg[i])));
            s += std::string(i + 1 == p->cArgs ? "" : ",") + buf;
        }
    }
    return s;
}

// The URL argument as a script or a class library would pass it: a string, a string by
// reference, or a variant by reference holding a string.
bool ReadUrl(const VARIANT& v, std::wstring& url) {
    const VARIANT* p = &v;
    if (V_VT(p) == (VT_VARIANT | VT_BYREF)) {
        p = V_VARIANTREF(p);
        if (p == nullptr) {
            return false;
        }
    }
    if (V_VT(p) == VT_BSTR) {
        url = V_BSTR(p) ? V_BSTR(p) : L"";
        return true;
    }
    if (V_VT(p) == (VT_BSTR | VT_BYREF) && V_BSTRREF(p) != nullptr) {
        url = *V_BSTRREF(p) ? *V_BSTRREF(p) : L"";
        return true;
    }
    return false;
}

// The virtual key TAVORO_FAKE_BROWSER_ACCEPT_KEY names ("0x41" or "65"), or 0.
UINT AcceptedKey() {
    wchar_t text[32] = {};
    DWORD n = GetEnvironmentVariableW(L"TAVORO_FAKE_BROWSER_ACCEPT_KEY", text, DWORD(std::size(text)));
    if (n == 0 || n >= std::size(text)) {
        return 0;
    }
    wchar_t* end = nullptr;
    unsigned long vk = std::wcstoul(text, &end, 0);
    return end != text && *end == L'\0' && vk < 256 ? UINT(vk) : 0;
}

// The document mode the control would take for this process, read where the real control reads
// it when it is created: the value named by the executable's file name under
// FEATURE_BROWSER_EMULATION, the user's before the machine's. "none" when neither has one.
std::string EmulationValue() {
    wchar_t path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, DWORD(std::size(path)));
    std::wstring name(path, n);
    const std::size_t slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos) {
        name.erase(0, slash + 1);
    }
    const wchar_t* key = L"Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION";
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        DWORD value = 0, size = sizeof value, type = 0;
        if (RegGetValueW(root, key, name.c_str(), RRF_RT_ANY, &type, &value, &size) == ERROR_SUCCESS) {
            return type == REG_DWORD ? Dec(LONG(value)) : "not-a-dword";
        }
    }
    return "none";
}

// The words of a request: blank-separated, the last one taking the rest of the text.
std::vector<std::wstring> Words(const std::wstring& text, std::size_t nMax) {
    std::vector<std::wstring> words;
    std::size_t i = 0;
    while (i < text.size() && words.size() + 1 < nMax) {
        const std::size_t end = text.find(L' ', i);
        if (end == std::wstring::npos) {
            break;
        }
        words.push_back(text.substr(i, end - i));
        i = end + 1;
    }
    if (i < text.size()) {
        words.push_back(text.substr(i));
    }
    return words;
}

VARIANT BstrVariant(const std::wstring& text) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = SysAllocStringLen(text.data(), UINT(text.size()));
    return v;
}

} // namespace

HINSTANCE ModuleInstance() {
    HMODULE h = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ModuleInstance), &h);
    return h;
}

bool RegisterWindowClasses(HINSTANCE hInstance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.hInstance = hInstance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    bool ok = true;
    for (const wchar_t* name : {kEmbeddingClass, kViewClass}) {
        wc.lpszClassName = name;
        wc.lpfnWndProc = FrameWindowProc;
        ok = (RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS) && ok;
    }
    wc.lpszClassName = kPageClass;
    wc.lpfnWndProc = PageWindowProc;
    wc.style = CS_DBLCLKS;
    ok = (RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS) && ok;
    wc.style = 0;
    wc.lpszClassName = kNotifyClass;
    wc.lpfnWndProc = NotifyWindowProc;
    ok = (RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS) && ok;
    return ok;
}

void UnregisterWindowClasses(HINSTANCE hInstance) {
    for (const wchar_t* name : {kEmbeddingClass, kViewClass, kPageClass, kNotifyClass}) {
        UnregisterClassW(name, hInstance);
    }
}

CFakeBrowser::CFakeBrowser() : CWebBrowserBase("browser"), m_nAcceptVk(AcceptedKey()) {
    RegisterWindowClasses(ModuleInstance());
    m_pEvents = new CFakeConnectionPoint(static_cast<IConnectionPointContainer*>(this));
    m_pSubFrame = new CFakeFrameBrowser;
    m_hWndNotify =
        CreateWindowExW(0, kNotifyClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ModuleInstance(), this);
    Log(Name(), "created",
        "thread=" + Dec(GetCurrentThreadId()) + " accept=" + Hex(m_nAcceptVk) + " emulation=" + EmulationValue());
}

CFakeBrowser::~CFakeBrowser() {
    Log(Name(), "destroying",
        std::string("inplace=") + (m_bInPlaceActive ? "1" : "0") + " closed=" + (m_bClosed ? "1" : "0") +
            " site=" + (m_pClientSite ? "held" : "none") + " advises=" + Dec(LONG(m_advises.size())) +
            " connections=" + Dec(LONG(m_pEvents->Connections())));
    DeactivateInPlace("destroyed");
    if (m_hWndNotify != nullptr) {
        SetWindowLongPtrW(m_hWndNotify, GWLP_USERDATA, 0);
        DestroyWindow(m_hWndNotify);
    }
    m_advises.clear();
    m_pClientSite.Reset();
    DropDocument();
    m_pSubFrame->Release();
    m_pEvents->Detach();
    m_pEvents->Release();
}

STDMETHODIMP_(ULONG) CFakeBrowser::Release() {
    ULONG n = TrackedRelease();
    if (n == 0) {
        // What the host still holds of the double, and the double of the host, once it has let
        // the control go.
        LogOutstanding("browser-released");
    }
    return n;
}

STDMETHODIMP CFakeBrowser::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (QueryBrowserInterface(riid, ppv)) {
    } else if (IsEqualIID(riid, IID_IOleObject)) {
        *ppv = static_cast<IOleObject*>(this);
    } else if (IsEqualIID(riid, IID_IOleWindow) || IsEqualIID(riid, IID_IOleInPlaceObject)) {
        *ppv = static_cast<IOleInPlaceObject*>(this);
    } else if (IsEqualIID(riid, IID_IOleInPlaceActiveObject)) {
        *ppv = static_cast<IOleInPlaceActiveObject*>(this);
    } else if (IsEqualIID(riid, IID_IPersist) || IsEqualIID(riid, IID_IPersistStreamInit)) {
        *ppv = static_cast<IPersistStreamInit*>(this);
    } else if (IsEqualIID(riid, kIidConnectionPointContainer)) {
        *ppv = static_cast<IConnectionPointContainer*>(this);
    } else if (IsEqualIID(riid, IID_IOleControl)) {
        *ppv = static_cast<IOleControl*>(this);
    }
    HRESULT hr = *ppv != nullptr ? S_OK : E_NOINTERFACE;
    if (hr == S_OK) {
        AddRef();
    }
    Log(Name(), "QueryInterface", "iid=" + IidName(riid) + " hr=" + Hr(hr));
    return hr;
}

const char* CFakeBrowser::WindowRole(HWND h) const {
    if (h == nullptr) {
        return "none";
    }
    if (h == m_hWndPage) {
        return "page";
    }
    if (h == m_hWndView) {
        return "view";
    }
    if (h == m_hWndEmbedding) {
        return "embedding";
    }
    return "other";
}

// ---- IDispatch -------------------------------------------------------------------------

STDMETHODIMP CFakeBrowser::GetIDsOfNames(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) {
    if (rgszNames == nullptr || rgDispId == nullptr || cNames == 0) {
        return E_INVALIDARG;
    }
    static const struct {
        const wchar_t* name;
        DISPID id;
    } names[] = {{L"Navigate", kDispidNavigate}, {L"Silent", kDispidSilent}, {L"Document", kDispidDocument}};
    HRESULT hr = DISP_E_UNKNOWNNAME;
    rgDispId[0] = DISPID_UNKNOWN;
    for (const auto& n : names) {
        if (lstrcmpiW(rgszNames[0], n.name) == 0) {
            rgDispId[0] = n.id;
            hr = cNames == 1 ? S_OK : DISP_E_UNKNOWNNAME;
        }
    }
    for (UINT i = 1; i < cNames; ++i) {
        rgDispId[i] = DISPID_UNKNOWN;
    }
    Log(Name(), "IDispatch::GetIDsOfNames",
        "name=" + Text(rgszNames[0]) + " dispid=" + Dec(rgDispId[0]) + " hr=" + Hr(hr));
    return hr;
}

STDMETHODIMP CFakeBrowser::Invoke(DISPID dispIdMember, REFIID, LCID, WORD wFlags, DISPPARAMS* pDispParams,
                                  VARIANT* pVarResult, EXCEPINFO*, UINT*) {
    const std::string head =
        "dispid=" + Dec(dispIdMember) + " flags=" + Hex(wFlags) + " " + DescribeParams(pDispParams);
    if (pVarResult != nullptr) {
        VariantInit(pVarResult);
    }
    if (dispIdMember == kDispidNavigate) {
        std::wstring url;
        HRESULT hr = S_OK;
        if (pDispParams == nullptr) {
            hr = E_INVALIDARG;
        } else if ((wFlags & DISPATCH_METHOD) == 0) {
            hr = DISP_E_MEMBERNOTFOUND;
        } else if (pDispParams->cNamedArgs != 0) {
            hr = DISP_E_NONAMEDARGS;
        } else if (pDispParams->cArgs < 1 || pDispParams->cArgs > 5) {
            hr = DISP_E_BADPARAMCOUNT;
        } else if (!ReadUrl(pDispParams->rgvarg[pDispParams->cArgs - 1], url)) {
            hr = DISP_E_TYPEMISMATCH;
        }
        Log(Name(), "IDispatch::Invoke", head + " name=Navigate url=" + Text(url) + " hr=" + Hr(hr));
        if (SUCCEEDED(hr)) {
            StartNavigation(url);
        }
        return hr;
    }
    if (dispIdMember == kDispidSilent) {
        HRESULT hr = S_OK;
        if ((wFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0) {
            // A property put names its value DISPID_PROPERTYPUT, or the browser does not take it.
            VARIANT value;
            VariantInit(&value);
            if (pDispParams == nullptr || pDispParams->cArgs != 1 || pDispParams->cNamedArgs != 1 ||
                pDispParams->rgdispidNamedArgs == nullptr ||
                pDispParams->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) {
                hr = DISP_E_PARAMNOTFOUND;
            } else if (FAILED(VariantChangeType(&value, &pDispParams->rgvarg[0], 0, VT_BOOL))) {
                hr = DISP_E_TYPEMISMATCH;
            } else {
                m_bSilent = V_BOOL(&value);
            }
            Log(Name(), "IDispatch::Invoke",
                head + " name=Silent put value=" + (SUCCEEDED(hr) ? Dec(m_bSilent) : std::string("none")) +
                    " hr=" + Hr(hr));
            return hr;
        }
        if ((wFlags & DISPATCH_PROPERTYGET) != 0 && pVarResult != nullptr) {
            V_VT(pVarResult) = VT_BOOL;
            V_BOOL(pVarResult) = m_bSilent;
            Log(Name(), "IDispatch::Invoke",
                head + " name=Silent get value=" + Dec(m_bSilent) + " hr=0x00000000");
            return S_OK;
        }
        Log(Name(), "IDispatch::Invoke", head + " name=Silent hr=" + Hr(DISP_E_MEMBERNOTFOUND));
        return DISP_E_MEMBERNOTFOUND;
    }
    if (dispIdMember == kDispidDocument && (wFlags & DISPATCH_PROPERTYGET) != 0 && pVarResult != nullptr) {
        Log(Name(), "IDispatch::Invoke", head + " name=Document get");
        IDispatch* pDoc = nullptr;
        HRESULT hr = get_Document(&pDoc);
        V_VT(pVarResult) = VT_DISPATCH;
        V_DISPATCH(pVarResult) = pDoc;
        return hr;
    }
    Log(Name(), "IDispatch::Invoke", head + " hr=" + Hr(DISP_E_MEMBERNOTFOUND));
    return DISP_E_MEMBERNOTFOUND;
}

// ---- navigation ------------------------------------------------------------------------

void CFakeBrowser::StartNavigation(const std::wstring& strUrl) {
    if (m_bClosed) {
        Log(Name(), "navigation", "url=" + Text(strUrl) + " result=refused-closed");
        return;
    }
    // BeforeNavigate2(pDisp, URL, Flags, TargetFrameName, PostData, Headers, Cancel), last first.
    VARIANT vUrl, vFlags, vTarget, vPostData, vHeaders;
    for (VARIANT* v : {&vUrl, &vFlags, &vTarget, &vPostData, &vHeaders}) {
        VariantInit(v);
    }
    V_VT(&vUrl) = VT_BSTR;
    V_BSTR(&vUrl) = SysAllocString(strUrl.c_str());
    V_VT(&vFlags) = VT_I4;
    V_I4(&vFlags) = 0;
    V_VT(&vTarget) = VT_BSTR;
    V_BSTR(&vTarget) = SysAllocString(L"");
    V_VT(&vHeaders) = VT_BSTR;
    V_BSTR(&vHeaders) = SysAllocString(L"");
    VARIANT_BOOL bCancel = VARIANT_FALSE;
    VARIANTARG args[7];
    V_VT(&args[6]) = VT_DISPATCH;
    V_DISPATCH(&args[6]) = AsDispatch();
    VARIANT* refs[] = {&vUrl, &vFlags, &vTarget, &vPostData, &vHeaders};
    for (int i = 0; i < 5; ++i) {
        V_VT(&args[5 - i]) = VT_VARIANT | VT_BYREF;
        V_VARIANTREF(&args[5 - i]) = refs[i];
    }
    V_VT(&args[0]) = VT_BOOL | VT_BYREF;
    V_BOOLREF(&args[0]) = &bCancel;
    DISPPARAMS params{args, nullptr, 7, 0};
    AddRef(); // a sink may let the control go from inside its handler
    m_pEvents->Fire("BeforeNavigate2", DISPID_BEFORENAVIGATE2, &params, "target=browser url=" + Text(strUrl));
    for (VARIANT* v : refs) {
        VariantClear(v);
    }
    if (bCancel != VARIANT_FALSE) {
        Log(Name(), "navigation", "url=" + Text(strUrl) + " result=cancelled");
    } else {
        m_pending.push_back(strUrl);
        PostMessageW(m_hWndNotify, WM_NAVIGATION_DONE, 0, 0);
        Log(Name(), "navigation", "url=" + Text(strUrl) + " result=started");
    }
    Release();
}

void CFakeBrowser::FireFrameEvent(const char* name, DISPID dispid, IDispatch* pDisp, const char* target,
                                  const std::wstring& strUrl, UINT cArgs, bool bDispatch) {
    VARIANT vUrl;
    VariantInit(&vUrl);
    V_VT(&vUrl) = VT_BSTR;
    V_BSTR(&vUrl) = SysAllocString(strUrl.c_str());
    // Both slots are filled even when cArgs says one: a sink that reads past cArgs finds the
    // browser there and acts on it, which the log then shows.
    VARIANTARG args[2];
    if (bDispatch) {
        V_VT(&args[1]) = VT_DISPATCH;
        V_DISPATCH(&args[1]) = pDisp;
    } else {
        V_VT(&args[1]) = VT_I4;
        V_I4(&args[1]) = 1;
    }
    V_VT(&args[0]) = VT_VARIANT | VT_BYREF;
    V_VARIANTREF(&args[0]) = &vUrl;
    DISPPARAMS params{args, nullptr, cArgs, 0};
    std::string details = std::string("target=") + target + " url=" + Text(strUrl) + " args=" + Dec(cArgs);
    if (!bDispatch) {
        details += " pdisp=not-dispatch";
    }
    m_pEvents->Fire(name, dispid, &params, details);
    VariantClear(&vUrl);
}

void CFakeBrowser::OnNavigationDone() {
    if (m_pending.empty()) {
        return;
    }
    std::wstring url = m_pending.front();
    m_pending.pop_front();
    if (m_bClosed) {
        Log(Name(), "navigation", "url=" + Text(url) + " result=dropped-closed");
        return;
    }
    AddRef(); // a sink may let the control go from inside its handler
    m_strLocation = url;
    if (m_hWndPage != nullptr) {
        InvalidateRect(m_hWndPage, nullptr, TRUE);
    }
    // A page with one frame: the top document and the frame's document are both new.
    NewDocument(url);
    m_pSubFrame->NewDocument(kSubFrameUrl);
    FireFrameEvent("NavigateComplete2", DISPID_NAVIGATECOMPLETE2, AsDispatch(), "browser", url);
    FireFrameEvent("NavigateComplete2", DISPID_NAVIGATECOMPLETE2, m_pSubFrame->AsDispatch(), "subframe",
                   kSubFrameUrl);
    if (!m_bMalformedSent) {
        m_bMalformedSent = true;
        FireFrameEvent("NavigateComplete2", DISPID_NAVIGATECOMPLETE2, AsDispatch(), "browser", url, 1);
        FireFrameEvent("NavigateComplete2", DISPID_NAVIGATECOMPLETE2, AsDispatch(), "browser", url, 2, false);
    }
    FireFrameEvent("DocumentComplete", DISPID_DOCUMENTCOMPLETE, m_pSubFrame->AsDispatch(), "subframe",
                   kSubFrameUrl);
    FireFrameEvent("DocumentComplete", DISPID_DOCUMENTCOMPLETE, AsDispatch(), "browser", url);
    Log(Name(), "navigation", "url=" + Text(url) + " result=complete");
    Release();
}

bool CFakeBrowser::FireWithCancel(const char* name, DISPID dispid, std::vector<VARIANT>& args,
                                  const std::string& details) {
    VARIANT_BOOL bCancel = VARIANT_FALSE;
    // Parameter order in, DISPPARAMS order (last first) out; Cancel is the last parameter
    // of each event fired here.
    std::vector<VARIANTARG> reversed(args.rbegin(), args.rend());
    for (VARIANTARG& v : reversed) {
        if (V_VT(&v) == (VT_BOOL | VT_BYREF) && V_BOOLREF(&v) == nullptr) {
            V_BOOLREF(&v) = &bCancel;
        }
    }
    DISPPARAMS params{reversed.data(), nullptr, UINT(reversed.size()), 0};
    AddRef(); // a sink may let the control go from inside its handler
    m_pEvents->Fire(name, dispid, &params, details);
    Log(Name(), "answer", std::string("name=") + name + " cancel=" + Dec(bCancel));
    Release();
    for (VARIANT& v : args) {
        VariantClear(&v);
    }
    return bCancel != VARIANT_FALSE;
}

bool CFakeBrowser::FireOnRequest(const std::wstring& strRequest) {
    Log(Name(), "request", "text=" + Text(strRequest));
    const std::vector<std::wstring> words = Words(strRequest, 4);
    if (words.empty() || m_bClosed) {
        return false;
    }
    const std::wstring& what = words[0];
    auto cancelSlot = [] {
        VARIANT v;
        VariantInit(&v);
        V_VT(&v) = VT_BOOL | VT_BYREF;
        V_BOOLREF(&v) = nullptr; // FireWithCancel points it at its own flag
        return v;
    };
    const bool bNewWindow3 = what == L"NewWindow3" && words.size() == 3;
    if (bNewWindow3 || (what == L"NewWindow2" && words.size() == 1)) {
        // NewWindow3(ppDisp, Cancel, dwFlags, bstrUrlContext, bstrUrl) from the shown page, or
        // NewWindow2(ppDisp, Cancel), which says nothing of the page.
        IDispatch* pNewWindow = nullptr;
        VARIANT ppDisp;
        VariantInit(&ppDisp);
        V_VT(&ppDisp) = VT_DISPATCH | VT_BYREF;
        V_DISPATCHREF(&ppDisp) = &pNewWindow;
        std::vector<VARIANT> args{ppDisp, cancelSlot()};
        std::string details;
        if (bNewWindow3) {
            VARIANT flags;
            VariantInit(&flags);
            V_VT(&flags) = VT_I4;
            V_I4(&flags) = LONG(std::wcstoul(words[1].c_str(), nullptr, 0));
            args.insert(args.end(), {flags, BstrVariant(m_strLocation), BstrVariant(words[2])});
            details = "url=" + Text(words[2]) + " flags=" + Hex(DWORD(V_I4(&flags)));
        }
        const char* name = bNewWindow3 ? "NewWindow3" : "NewWindow2";
        const bool bCancel =
            FireWithCancel(name, bNewWindow3 ? DISPID_NEWWINDOW3 : DISPID_NEWWINDOW2, args, details);
        Log(Name(), "newwindow", std::string("result=") + (bCancel ? "cancelled" : "opened-by-the-control") +
                                     " given=" + (pNewWindow ? "window" : "none"));
        if (pNewWindow != nullptr) {
            pNewWindow->Release();
        }
        return true;
    }
    if (what == L"WindowClosing" && words.size() == 1) {
        // WindowClosing(IsChildWindow, Cancel): the page called window.close().
        VARIANT child;
        VariantInit(&child);
        V_VT(&child) = VT_BOOL;
        V_BOOL(&child) = VARIANT_FALSE;
        std::vector<VARIANT> args{child, cancelSlot()};
        const bool bCancel = FireWithCancel("WindowClosing", DISPID_WINDOWCLOSING, args, "");
        Log(Name(), "closing", std::string("result=") + (bCancel ? "cancelled" : "closed"));
        if (!bCancel) {
            // What the real control does then: the page is gone and the area goes dead.
            m_bClosed = true;
            DropDocument();
        }
        return true;
    }
    if (what == L"NavigateError" && (words.size() == 3 || words.size() == 4)) {
        // NavigateError(pDisp, URL, Frame, StatusCode, Cancel), for the top frame, or for the
        // sub-frame when a fourth word says "subframe".
        const bool bSubFrame = words.size() == 4 && words[3] == L"subframe";
        VARIANT disp, url, frame, status;
        VariantInit(&disp);
        V_VT(&disp) = VT_DISPATCH;
        V_DISPATCH(&disp) = bSubFrame ? m_pSubFrame->AsDispatch() : AsDispatch();
        V_DISPATCH(&disp)->AddRef();
        VARIANT vUrl = BstrVariant(words[2]);
        VARIANT vFrame = BstrVariant(L"");
        VARIANT vStatus;
        VariantInit(&vStatus);
        V_VT(&vStatus) = VT_I4;
        V_I4(&vStatus) = LONG(std::wcstoul(words[1].c_str(), nullptr, 0));
        const std::pair<VARIANT*, VARIANT*> refs[] = {{&url, &vUrl}, {&frame, &vFrame}, {&status, &vStatus}};
        for (auto [ref, target] : refs) {
            VariantInit(ref);
            V_VT(ref) = VT_VARIANT | VT_BYREF;
            V_VARIANTREF(ref) = target;
        }
        std::vector<VARIANT> args{disp, url, frame, status, cancelSlot()};
        const bool bCancel = FireWithCancel("NavigateError", DISPID_NAVIGATEERROR, args,
                                            std::string("target=") + (bSubFrame ? "subframe" : "browser") +
                                                " url=" + Text(words[2]) + " status=" + Hex(DWORD(V_I4(&vStatus))));
        VariantClear(&vUrl);
        VariantClear(&vFrame);
        Log(Name(), "navigateerror", std::string("result=") + (bCancel ? "cancelled" : "control-error-page") +
                                         " target=" + (bSubFrame ? "subframe" : "browser"));
        return true;
    }
    if (what == L"Follow" && words.size() == 2) {
        // The user follows a link of the shown page: the control navigates by itself.
        StartNavigation(words[1]);
        return true;
    }
    Log(Name(), "request", "result=not-understood");
    return false;
}

// ---- IOleObject ------------------------------------------------------------------------

void CFakeBrowser::AskAmbientUserMode() {
    IDispatch* pAmbient = nullptr;
    HRESULT hr = m_pClientSite->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&pAmbient));
    if (FAILED(hr) || pAmbient == nullptr) {
        Log(Name(), ">IOleClientSite::QueryInterface", "iid=IDispatch hr=" + Hr(hr));
        return;
    }
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT v;
    VariantInit(&v);
    hr = pAmbient->Invoke(DISPID_AMBIENT_USERMODE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none,
                          &v, nullptr, nullptr);
    Log(Name(), ">IDispatch::Invoke",
        "ambient=USERMODE hr=" + Hr(hr) + " vt=" + Hex(V_VT(&v)) +
            " value=" + (V_VT(&v) == VT_BOOL ? Dec(V_BOOL(&v)) : std::string("none")));
    VariantClear(&v);
    pAmbient->Release();
}

STDMETHODIMP CFakeBrowser::SetClientSite(IOleClientSite* pClientSite) {
    Log(Name(), "IOleObject::SetClientSite",
        std::string("site=") + (pClientSite ? Handle(pClientSite) : "null"));
    m_pClientSite.Reset(pClientSite);
    if (pClientSite != nullptr) {
        AskAmbientUserMode();
    }
    return S_OK;
}

STDMETHODIMP CFakeBrowser::GetClientSite(IOleClientSite** ppClientSite) {
    Log(Name(), "IOleObject::GetClientSite");
    if (ppClientSite == nullptr) {
        return E_POINTER;
    }
    *ppClientSite = m_pClientSite.Get();
    if (*ppClientSite != nullptr) {
        (*ppClientSite)->AddRef();
    }
    return S_OK;
}

STDMETHODIMP CFakeBrowser::SetHostNames(LPCOLESTR szContainerApp, LPCOLESTR) {
    Log(Name(), "IOleObject::SetHostNames", "app=" + Text(szContainerApp));
    return S_OK;
}

STDMETHODIMP CFakeBrowser::Close(DWORD dwSaveOption) {
    Log(Name(), "IOleObject::Close",
        "save=" + Dec(dwSaveOption) + " inplace=" + (m_bInPlaceActive ? "1" : "0") +
            " connections=" + Dec(LONG(m_pEvents->Connections())));
    DeactivateInPlace("Close");
    // A sink may unadvise from inside OnClose: call a snapshot.
    std::vector<std::pair<DWORD, IAdviseSink*>> sinks;
    for (const CAdvise& advise : m_advises) {
        sinks.emplace_back(advise.dwCookie, advise.pSink->Get());
        advise.pSink->Get()->AddRef();
    }
    for (auto [dwCookie, pSink] : sinks) {
        pSink->OnClose();
        Log(Name(), ">IAdviseSink::OnClose", "cookie=" + Dec(dwCookie));
        pSink->Release();
    }
    m_bClosed = true;
    m_pending.clear();
    DropDocument();
    m_pSubFrame->DropDocument();
    return S_OK;
}

STDMETHODIMP CFakeBrowser::SetMoniker(DWORD, IMoniker*) {
    Log(Name(), "IOleObject::SetMoniker", "hr=" + Hr(E_NOTIMPL));
    return E_NOTIMPL;
}

STDMETHODIMP CFakeBrowser::GetMoniker(DWORD, DWORD, IMoniker** ppmk) {
    Log(Name(), "IOleObject::GetMoniker", "hr=" + Hr(E_NOTIMPL));
    if (ppmk != nullptr) {
        *ppmk = nullptr;
    }
    return E_NOTIMPL;
}

STDMETHODIMP CFakeBrowser::InitFromData(IDataObject*, BOOL, DWORD) {
    Log(Name(), "IOleObject::InitFromData", "hr=" + Hr(E_NOTIMPL));
    return E_NOTIMPL;
}

STDMETHODIMP CFakeBrowser::GetClipboardData(DWORD, IDataObject** ppDataObject) {
    Log(Name(), "IOleObject::GetClipboardData", "hr=" + Hr(E_NOTIMPL));
    if (ppDataObject != nullptr) {
        *ppDataObject = nullptr;
    }
    return E_NOTIMPL;
}

STDMETHODIMP CFakeBrowser::DoVerb(LONG iVerb, LPMSG, IOleClientSite* pActiveSite, LONG, HWND hwndParent,
                                  LPCRECT lprcPosRect) {
    Log(Name(), "IOleObject::DoVerb",
        "verb=" + Dec(iVerb) + " name=" + VerbName(iVerb) + " parent=" + Handle(hwndParent) +
            " rect=" + RectText(lprcPosRect) + " site=" + (pActiveSite ? "given" : "null"));
    IOleClientSite* pSite = pActiveSite ? pActiveSite : m_pClientSite.Get();
    HRESULT hr = S_OK;
    switch (iVerb) {
    case OLEIVERB_INPLACEACTIVATE:
    case OLEIVERB_SHOW:
        hr = ActivateInPlace(pSite, VerbName(iVerb));
        if (SUCCEEDED(hr) && m_hWndEmbedding != nullptr) {
            ShowWindow(m_hWndEmbedding, SW_SHOW);
        }
        break;
    case OLEIVERB_PRIMARY:
    case OLEIVERB_UIACTIVATE:
        hr = ActivateInPlace(pSite, VerbName(iVerb));
        if (SUCCEEDED(hr)) {
            hr = ActivateUI(VerbName(iVerb));
        }
        break;
    case OLEIVERB_HIDE:
        DeactivateUI("HIDE");
        if (m_hWndEmbedding != nullptr) {
            ShowWindow(m_hWndEmbedding, SW_HIDE);
        }
        break;
    default:
        hr = OLEOBJ_S_INVALIDVERB;
        break;
    }
    Log(Name(), "DoVerb-done", "verb=" + Dec(iVerb) + " hr=" + Hr(hr));
    return hr;
}

HRESULT CFakeBrowser::ActivateInPlace(IOleClientSite* pSite, const char* reason) {
    if (m_bInPlaceActive) {
        return S_OK;
    }
    if (pSite == nullptr) {
        Log(Name(), "inplace-activate", std::string("reason=") + reason + " result=no-site");
        return E_UNEXPECTED;
    }
    IOleInPlaceSite* pInPlaceSite = nullptr;
    HRESULT hr = pSite->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&pInPlaceSite));
    Log(Name(), ">IOleClientSite::QueryInterface", "iid=IOleInPlaceSite hr=" + Hr(hr));
    if (FAILED(hr) || pInPlaceSite == nullptr) {
        return FAILED(hr) ? hr : E_NOINTERFACE;
    }
    m_pInPlaceSite.Attach(pInPlaceSite);

    hr = pInPlaceSite->CanInPlaceActivate();
    Log(Name(), ">IOleInPlaceSite::CanInPlaceActivate", "hr=" + Hr(hr));
    if (hr != S_OK) {
        m_pInPlaceSite.Reset();
        return E_FAIL;
    }
    hr = pInPlaceSite->OnInPlaceActivate();
    Log(Name(), ">IOleInPlaceSite::OnInPlaceActivate", "hr=" + Hr(hr));
    if (FAILED(hr)) {
        m_pInPlaceSite.Reset();
        return hr;
    }
    HWND hWndParent = nullptr;
    hr = pInPlaceSite->GetWindow(&hWndParent);
    Log(Name(), ">IOleInPlaceSite::GetWindow",
        "hr=" + Hr(hr) + " hwnd=" + Handle(hWndParent) + " class=" + ClassOf(hWndParent));
    IOleInPlaceFrame* pFrame = nullptr;
    IOleInPlaceUIWindow* pUIWindow = nullptr;
    RECT rcPos{}, rcClip{};
    OLEINPLACEFRAMEINFO frameInfo{};
    frameInfo.cb = sizeof frameInfo;
    HRESULT hrContext = pInPlaceSite->GetWindowContext(&pFrame, &pUIWindow, &rcPos, &rcClip, &frameInfo);
    Log(Name(), ">IOleInPlaceSite::GetWindowContext",
        "hr=" + Hr(hrContext) + " frame=" + (pFrame ? "given" : "null") + " uiwindow=" +
            (pUIWindow ? "given" : "null") + " pos=" + RectText(&rcPos) + " clip=" + RectText(&rcClip));
    m_pFrame.Attach(pFrame);
    m_pUIWindow.Attach(pUIWindow);
    if (FAILED(hr) || !IsWindow(hWndParent)) {
        pInPlaceSite->OnInPlaceDeactivate();
        Log(Name(), ">IOleInPlaceSite::OnInPlaceDeactivate", "reason=no-window");
        m_pFrame.Reset();
        m_pUIWindow.Reset();
        m_pInPlaceSite.Reset();
        return E_FAIL;
    }

    HINSTANCE hInstance = ModuleInstance();
    m_hWndEmbedding = CreateWindowExW(
        0, kEmbeddingClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, rcPos.left,
        rcPos.top, rcPos.right - rcPos.left, rcPos.bottom - rcPos.top, hWndParent, nullptr, hInstance, this);
    m_hWndView = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 0,
                                 m_hWndEmbedding, nullptr, hInstance, this);
    m_hWndPage = CreateWindowExW(0, kPageClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, m_hWndView, nullptr,
                                 hInstance, this);
    FillChild(m_hWndEmbedding, m_hWndView);
    FillChild(m_hWndView, m_hWndPage);
    m_bInPlaceActive = true;
    Log(Name(), "windows",
        "embedding=" + Handle(m_hWndEmbedding) + " view=" + Handle(m_hWndView) +
            " page=" + Handle(m_hWndPage) + " parent=" + Handle(hWndParent) + " reason=" + reason);
    return S_OK;
}

HRESULT CFakeBrowser::ActivateUI(const char* reason) {
    if (m_bUIActive || !m_bInPlaceActive) {
        return m_bUIActive ? S_OK : E_UNEXPECTED;
    }
    m_bUIActive = true;
    HRESULT hr = m_pInPlaceSite->OnUIActivate();
    Log(Name(), ">IOleInPlaceSite::OnUIActivate", std::string("reason=") + reason + " hr=" + Hr(hr));
    IOleInPlaceActiveObject* pActive = static_cast<IOleInPlaceActiveObject*>(this);
    if (m_pFrame) {
        hr = m_pFrame->SetActiveObject(pActive, L"Tavoro test browser");
        Log(Name(), ">IOleInPlaceFrame::SetActiveObject", "object=browser hr=" + Hr(hr));
    }
    if (m_pUIWindow) {
        hr = m_pUIWindow->SetActiveObject(pActive, L"Tavoro test browser");
        Log(Name(), ">IOleInPlaceUIWindow::SetActiveObject", "object=browser hr=" + Hr(hr));
    }
    HWND hFocus = GetFocus();
    if (hFocus != m_hWndPage && m_hWndPage != nullptr) {
        SetFocus(m_hWndPage);
    }
    return S_OK;
}

void CFakeBrowser::DeactivateUI(const char* reason) {
    if (!m_bUIActive) {
        return;
    }
    m_bUIActive = false;
    Log(Name(), "ui-deactivate", std::string("reason=") + reason);
    if (m_pFrame) {
        HRESULT hr = m_pFrame->SetActiveObject(nullptr, nullptr);
        Log(Name(), ">IOleInPlaceFrame::SetActiveObject", "object=null hr=" + Hr(hr));
    }
    if (m_pUIWindow) {
        HRESULT hr = m_pUIWindow->SetActiveObject(nullptr, nullptr);
        Log(Name(), ">IOleInPlaceUIWindow::SetActiveObject", "object=null hr=" + Hr(hr));
    }
    if (m_pInPlaceSite) {
        HRESULT hr = m_pInPlaceSite->OnUIDeactivate(FALSE);
        Log(Name(), ">IOleInPlaceSite::OnUIDeactivate", "hr=" + Hr(hr));
    }
}

void CFakeBrowser::DeactivateInPlace(const char* reason) {
    if (!m_bInPlaceActive) {
        return;
    }
    DeactivateUI(reason);
    m_bInPlaceActive = false;
    Log(Name(), "inplace-deactivate",
        std::string("reason=") + reason + " embedding=" + Handle(m_hWndEmbedding));
    HWND hWnd = m_hWndEmbedding;
    m_hWndEmbedding = m_hWndView = m_hWndPage = nullptr;
    if (hWnd != nullptr) {
        DestroyWindow(hWnd);
    }
    if (m_pInPlaceSite) {
        HRESULT hr = m_pInPlaceSite->OnInPlaceDeactivate();
        Log(Name(), ">IOleInPlaceSite::OnInPlaceDeactivate", "hr=" + Hr(hr));
    }
    m_pFrame.Reset();
    m_pUIWindow.Reset();
    m_pInPlaceSite.Reset();
}

void CFakeBrowser::OnPageFocus() {
    // A page that gets the focus makes its control the active one, as a click into it does.
    if (m_bInPlaceActive && !m_bUIActive) {
        ActivateUI("page-focus");
    }
}

STDMETHODIMP CFakeBrowser::EnumVerbs(IEnumOLEVERB** ppEnumOleVerb) {
    Log(Name(), "IOleObject::EnumVerbs");
    if (ppEnumOleVerb != nullptr) {
        *ppEnumOleVerb = nullptr;
    }
    return OLE_S_USEREG;
}

STDMETHODIMP CFakeBrowser::Update() {
    Log(Name(), "IOleObject::Update");
    return S_OK;
}

STDMETHODIMP CFakeBrowser::IsUpToDate() {
    Log(Name(), "IOleObject::IsUpToDate");
    return S_OK;
}

STDMETHODIMP CFakeBrowser::GetUserClassID(CLSID* pClsid) {
    Log(Name(), "IOleObject::GetUserClassID");
    if (pClsid == nullptr) {
        return E_POINTER;
    }
    *pClsid = kClsidWebBrowser;
    return S_OK;
}

STDMETHODIMP CFakeBrowser::GetUserType(DWORD, LPOLESTR* pszUserType) {
    Log(Name(), "IOleObject::GetUserType");
    if (pszUserType != nullptr) {
        *pszUserType = nullptr;
    }
    return OLE_S_USEREG;
}

STDMETHODIMP CFakeBrowser::SetExtent(DWORD dwDrawAspect, SIZEL* psizel) {
    Log(Name(), "IOleObject::SetExtent",
        "aspect=" + Dec(dwDrawAspect) +
            (psizel ? " cx=" + Dec(psizel->cx) + " cy=" + Dec(psizel->cy) : std::string()));
    if (psizel == nullptr) {
        return E_INVALIDARG;
    }
    m_sizeExtent = *psizel;
    return S_OK;
}

STDMETHODIMP CFakeBrowser::GetExtent(DWORD dwDrawAspect, SIZEL* psizel) {
    Log(Name(), "IOleObject::GetExtent", "aspect=" + Dec(dwDrawAspect));
    if (psizel == nullptr) {
        return E_INVALIDARG;
    }
    *psizel = m_sizeExtent;
    return S_OK;
}

STDMETHODIMP CFakeBrowser::Advise(IAdviseSink* pAdvSink, DWORD* pdwConnection) {
    if (pAdvSink == nullptr || pdwConnection == nullptr) {
        Log(Name(), "IOleObject::Advise", "hr=" + Hr(E_INVALIDARG));
        return E_INVALIDARG;
    }
    CAdvise advise{m_dwNextAdvise++, std::make_unique<CHostRef<IAdviseSink>>("IAdviseSink")};
    advise.pSink->Reset(pAdvSink);
    *pdwConnection = advise.dwCookie;
    Log(Name(), "IOleObject::Advise", "cookie=" + Dec(advise.dwCookie) + " hr=0x00000000");
    m_advises.push_back(std::move(advise));
    return S_OK;
}

STDMETHODIMP CFakeBrowser::Unadvise(DWORD dwConnection) {
    for (auto it = m_advises.begin(); it != m_advises.end(); ++it) {
        if (it->dwCookie == dwConnection) {
            Log(Name(), "IOleObject::Unadvise", "cookie=" + Dec(dwConnection) + " hr=0x00000000");
            CAdvise gone = std::move(*it);
            m_advises.erase(it);
            return S_OK;
        }
    }
    Log(Name(), "IOleObject::Unadvise", "cookie=" + Dec(dwConnection) + " hr=" + Hr(OLE_E_NOCONNECTION));
    return OLE_E_NOCONNECTION;
}

STDMETHODIMP CFakeBrowser::EnumAdvise(IEnumSTATDATA** ppenumAdvise) {
    Log(Name(), "IOleObject::EnumAdvise", "hr=" + Hr(E_NOTIMPL));
    if (ppenumAdvise != nullptr) {
        *ppenumAdvise = nullptr;
    }
    return E_NOTIMPL;
}

STDMETHODIMP CFakeBrowser::GetMiscStatus(DWORD dwAspect, DWORD* pdwStatus) {
    Log(Name(), "IOleObject::GetMiscStatus", "aspect=" + Dec(dwAspect));
    if (pdwStatus == nullptr) {
        return E_POINTER;
    }
    *pdwStatus = OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_RECOMPOSEONRESIZE |
                 OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT;
    return S_OK;
}

STDMETHODIMP CFakeBrowser::SetColorScheme(LOGPALETTE*) {
    Log(Name(), "IOleObject::SetColorScheme", "hr=" + Hr(E_NOTIMPL));
    return E_NOTIMPL;
}

// ---- IOleInPlaceObject, IOleInPlaceActiveObject ----------------------------------------

STDMETHODIMP CFakeBrowser::GetWindow(HWND* phwnd) {
    Log(Name(), "IOleWindow::GetWindow", "hwnd=" + Handle(m_hWndEmbedding));
    if (phwnd == nullptr) {
        return E_POINTER;
    }
    *phwnd = m_hWndEmbedding;
    return m_hWndEmbedding != nullptr ? S_OK : E_FAIL;
}

STDMETHODIMP CFakeBrowser::ContextSensitiveHelp(BOOL) {
    Log(Name(), "IOleWindow::ContextSensitiveHelp", "hr=" + Hr(E_NOTIMPL));
    return E_NOTIMPL;
}

STDMETHODIMP CFakeBrowser::InPlaceDeactivate() {
    Log(Name(), "IOleInPlaceObject::InPlaceDeactivate",
        std::string("inplace=") + (m_bInPlaceActive ? "1" : "0"));
    DeactivateInPlace("InPlaceDeactivate");
    return S_OK;
}

STDMETHODIMP CFakeBrowser::UIDeactivate() {
    Log(Name(), "IOleInPlaceObject::UIDeactivate", std::string("ui=") + (m_bUIActive ? "1" : "0"));
    DeactivateUI("UIDeactivate");
    return S_OK;
}

STDMETHODIMP CFakeBrowser::SetObjectRects(LPCRECT lprcPosRect, LPCRECT lprcClipRect) {
    Log(Name(), "IOleInPlaceObject::SetObjectRects",
        "pos=" + RectText(lprcPosRect) + " clip=" + RectText(lprcClipRect));
    if (lprcPosRect == nullptr) {
        return E_INVALIDARG;
    }
    if (m_hWndEmbedding != nullptr) {
        SetWindowPos(m_hWndEmbedding, nullptr, lprcPosRect->left, lprcPosRect->top,
                     lprcPosRect->right - lprcPosRect->left, lprcPosRect->bottom - lprcPosRect->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return S_OK;
}

STDMETHODIMP CFakeBrowser::ReactivateAndUndo() {
    Log(Name(), "IOleInPlaceObject::ReactivateAndUndo", "hr=" + Hr(INPLACE_E_NOTUNDOABLE));
    return INPLACE_E_NOTUNDOABLE;
}

STDMETHODIMP CFakeBrowser::TranslateAccelerator(LPMSG lpmsg) {
    // The page handles no accelerator itself here: every key goes back to the host, which must
    // then hand it to the page's window. Only the chosen key's press counts as taken (S_OK),
    // as a browser's own shortcut is: the host must then do nothing more with it.
    if (lpmsg == nullptr) {
        Log(Name(), "IOleInPlaceActiveObject::TranslateAccelerator", "msg=null hr=" + Hr(E_INVALIDARG));
        return E_INVALIDARG;
    }
    const bool bPress = lpmsg->message == WM_KEYDOWN || lpmsg->message == WM_SYSKEYDOWN;
    // As the real page does, a key press is offered to the host's UI handler first; what the
    // host takes goes no further.
    if (IDocHostUIHandler* pHandler = m_pDoc != nullptr && bPress ? m_pDoc->Handler() : nullptr) {
        const HRESULT hrHost = pHandler->TranslateAccelerator(lpmsg, nullptr, 0);
        Log(Name(), ">IDocHostUIHandler::TranslateAccelerator",
            "msg=" + MessageName(lpmsg->message) + " vk=" + Hex(lpmsg->wParam) + Modifiers() + " hr=" + Hr(hrHost));
        if (hrHost == S_OK) {
            Log(Name(), "IOleInPlaceActiveObject::TranslateAccelerator",
                "msg=" + MessageName(lpmsg->message) + " vk=" + Hex(lpmsg->wParam) +
                    " target=" + WindowRole(lpmsg->hwnd) + Modifiers() + " hr=" + Hr(S_OK) + " by=host");
            return S_OK;
        }
    }
    const bool bTaken = m_nAcceptVk != 0 && lpmsg->wParam == m_nAcceptVk && bPress;
    const HRESULT hr = bTaken ? S_OK : S_FALSE;
    Log(Name(), "IOleInPlaceActiveObject::TranslateAccelerator",
        "msg=" + MessageName(lpmsg->message) + " vk=" + Hex(lpmsg->wParam) +
            " target=" + WindowRole(lpmsg->hwnd) + Modifiers() + " hr=" + Hr(hr));
    return hr;
}

STDMETHODIMP CFakeBrowser::OnFrameWindowActivate(BOOL fActivate) {
    Log(Name(), "IOleInPlaceActiveObject::OnFrameWindowActivate", "activate=" + Dec(fActivate));
    return S_OK;
}

STDMETHODIMP CFakeBrowser::OnDocWindowActivate(BOOL fActivate) {
    Log(Name(), "IOleInPlaceActiveObject::OnDocWindowActivate", "activate=" + Dec(fActivate));
    return S_OK;
}

STDMETHODIMP CFakeBrowser::ResizeBorder(LPCRECT prcBorder, IOleInPlaceUIWindow*, BOOL fFrameWindow) {
    Log(Name(), "IOleInPlaceActiveObject::ResizeBorder",
        "rect=" + RectText(prcBorder) + " frame=" + Dec(fFrameWindow));
    return S_OK;
}

STDMETHODIMP CFakeBrowser::EnableModeless(BOOL fEnable) {
    Log(Name(), "IOleInPlaceActiveObject::EnableModeless", "enable=" + Dec(fEnable));
    return S_OK;
}

// ---- IPersistStreamInit ----------------------------------------------------------------

STDMETHODIMP CFakeBrowser::GetClassID(CLSID* pClassID) {
    Log(Name(), "IPersist::GetClassID");
    if (pClassID == nullptr) {
        return E_POINTER;
    }
    *pClassID = kClsidWebBrowser;
    return S_OK;
}

STDMETHODIMP CFakeBrowser::IsDirty() {
    Log(Name(), "IPersistStreamInit::IsDirty");
    return S_FALSE;
}

STDMETHODIMP CFakeBrowser::Load(LPSTREAM pStm) {
    HRESULT hr = S_OK;
    unsigned long total = 0;
    if (pStm == nullptr) {
        hr = E_POINTER;
    } else if (m_bInitialised) {
        hr = E_UNEXPECTED;
    } else {
        BYTE buf[512];
        ULONG got = 0;
        while (total < 65536 && SUCCEEDED(pStm->Read(buf, sizeof buf, &got)) && got > 0) {
            total += got;
        }
        m_bInitialised = true;
    }
    Log(Name(), "IPersistStreamInit::Load", "bytes=" + Dec(total) + " hr=" + Hr(hr));
    return hr;
}

STDMETHODIMP CFakeBrowser::Save(LPSTREAM, BOOL) {
    Log(Name(), "IPersistStreamInit::Save", "hr=" + Hr(E_NOTIMPL));
    return E_NOTIMPL;
}

STDMETHODIMP CFakeBrowser::GetSizeMax(ULARGE_INTEGER*) {
    Log(Name(), "IPersistStreamInit::GetSizeMax", "hr=" + Hr(E_NOTIMPL));
    return E_NOTIMPL;
}

STDMETHODIMP CFakeBrowser::InitNew() {
    HRESULT hr = m_bInitialised ? E_UNEXPECTED : S_OK;
    m_bInitialised = true;
    Log(Name(), "IPersistStreamInit::InitNew", "hr=" + Hr(hr));
    return hr;
}

// ---- IConnectionPointContainer ---------------------------------------------------------

STDMETHODIMP CFakeBrowser::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
    Log(Name(), "IConnectionPointContainer::EnumConnectionPoints", "hr=" + Hr(E_NOTIMPL));
    if (ppEnum != nullptr) {
        *ppEnum = nullptr;
    }
    return E_NOTIMPL;
}

STDMETHODIMP CFakeBrowser::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
    if (ppCP == nullptr) {
        return E_POINTER;
    }
    *ppCP = nullptr;
    HRESULT hr = CONNECT_E_NOCONNECTION;
    if (IsEqualIID(riid, kDiidWebBrowserEvents2)) {
        *ppCP = m_pEvents;
        m_pEvents->AddRef();
        hr = S_OK;
    }
    Log(Name(), "IConnectionPointContainer::FindConnectionPoint", "iid=" + IidName(riid) + " hr=" + Hr(hr));
    return hr;
}

// ---- IOleControl -----------------------------------------------------------------------

STDMETHODIMP CFakeBrowser::GetControlInfo(CONTROLINFO*) {
    Log(Name(), "IOleControl::GetControlInfo", "hr=" + Hr(E_NOTIMPL));
    return E_NOTIMPL;
}

STDMETHODIMP CFakeBrowser::OnMnemonic(MSG*) {
    Log(Name(), "IOleControl::OnMnemonic", "hr=" + Hr(E_NOTIMPL));
    return E_NOTIMPL;
}

STDMETHODIMP CFakeBrowser::OnAmbientPropertyChange(DISPID dispID) {
    Log(Name(), "IOleControl::OnAmbientPropertyChange", "dispid=" + Dec(dispID));
    return S_OK;
}

STDMETHODIMP CFakeBrowser::FreezeEvents(BOOL bFreeze) {
    Log(Name(), "IOleControl::FreezeEvents", "freeze=" + Dec(bFreeze));
    return S_OK;
}

} // namespace fakebrowser
