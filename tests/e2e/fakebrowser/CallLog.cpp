#include "CallLog.h"

#include <exdisp.h>
#include <mshtmhst.h>
#include <ocidl.h>
#include <olectl.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "Guids.h"

namespace fakebrowser {

namespace {

// Never destroyed: lines are still written from DLL_PROCESS_DETACH, after which the runtime
// may run static destructors in any order.
struct CLogState {
    CRITICAL_SECTION lock;
    HANDLE hFile = INVALID_HANDLE_VALUE;
    bool bOpened = false;
    unsigned long long nSeq = 0;
    std::vector<CTracked*> live;
    std::map<std::string, int> held;

    CLogState() { InitializeCriticalSection(&lock); }
};

CLogState& State() {
    static CLogState* s = new CLogState;
    return *s;
}

class CLock {
  public:
    CLock() { EnterCriticalSection(&State().lock); }
    ~CLock() { LeaveCriticalSection(&State().lock); }
    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;
};

HANDLE LogFile() {
    CLogState& s = State();
    if (!s.bOpened) {
        s.bOpened = true;
        wchar_t path[MAX_PATH * 2] = {};
        DWORD n = GetEnvironmentVariableW(L"TAVORO_FAKE_BROWSER_LOG", path, DWORD(std::size(path)));
        if (n > 0 && n < std::size(path)) {
            s.hFile =
                CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        }
    }
    return s.hFile;
}

} // namespace

void Log(const std::string& object, const std::string& what, const std::string& details) {
    CLock lock;
    CLogState& s = State();
    std::string line = std::to_string(++s.nSeq) + " " + std::to_string(GetCurrentProcessId()) + " " + object +
                       " " + what + (details.empty() ? "" : " " + details) + "\n";
    HANDLE h = LogFile();
    if (h != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(h, line.data(), DWORD(line.size()), &written, nullptr);
    } else {
        OutputDebugStringA(line.c_str());
    }
}

std::string Hex(unsigned long long value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%llx", value);
    return buf;
}

std::string Hr(HRESULT hr) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08lx", static_cast<unsigned long>(hr));
    return buf;
}

std::string Dec(long long value) {
    return std::to_string(value);
}

std::string Handle(const void* h) {
    return std::to_string(reinterpret_cast<unsigned long long>(h));
}

std::string Text(const wchar_t* text) {
    if (text == nullptr) {
        return "(null)";
    }
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(n > 0 ? size_t(n) : 1, '\0');
    if (n > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), n, nullptr, nullptr);
    }
    utf8.resize(utf8.size() - 1);
    std::string out;
    for (unsigned char c : utf8) {
        if (c <= 0x20 || c == '%' || c == '=' || c == 0x7F) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out.empty() ? "(empty)" : out;
}

std::string Text(const std::wstring& text) {
    return Text(text.c_str());
}

std::string IidName(REFIID riid) {
    static const struct {
        const IID* iid;
        const char* name;
    } known[] = {
        {&IID_IUnknown, "IUnknown"},
        {&IID_IDispatch, "IDispatch"},
        {&kIidWebBrowser, "IWebBrowser"},
        {&kIidWebBrowserApp, "IWebBrowserApp"},
        {&kIidWebBrowser2, "IWebBrowser2"},
        {&kDiidWebBrowserEvents2, "DWebBrowserEvents2"},
        {&kDiidWebBrowserEvents, "DWebBrowserEvents"},
        {&kIidCustomDoc, "ICustomDoc"},
        {&kIidDocHostUIHandler, "IDocHostUIHandler"},
        {&kIidConnectionPointContainer, "IConnectionPointContainer"},
        {&IID_IConnectionPoint, "IConnectionPoint"},
        {&IID_IOleObject, "IOleObject"},
        {&IID_IOleWindow, "IOleWindow"},
        {&IID_IOleInPlaceObject, "IOleInPlaceObject"},
        {&IID_IOleInPlaceActiveObject, "IOleInPlaceActiveObject"},
        {&IID_IOleControl, "IOleControl"},
        {&IID_IPersist, "IPersist"},
        {&IID_IPersistStreamInit, "IPersistStreamInit"},
        {&IID_IPersistStream, "IPersistStream"},
        {&IID_IPersistStorage, "IPersistStorage"},
        {&IID_IPersistPropertyBag, "IPersistPropertyBag"},
        {&IID_IViewObject, "IViewObject"},
        {&IID_IViewObject2, "IViewObject2"},
        {&IID_IProvideClassInfo, "IProvideClassInfo"},
        {&IID_IProvideClassInfo2, "IProvideClassInfo2"},
        {&IID_IOleCommandTarget, "IOleCommandTarget"},
        {&IID_IServiceProvider, "IServiceProvider"},
        {&IID_IQuickActivate, "IQuickActivate"},
        {&IID_IDataObject, "IDataObject"},
        {&IID_IMarshal, "IMarshal"},
        {&IID_IRunnableObject, "IRunnableObject"},
        {&IID_IOleInPlaceObjectWindowless, "IOleInPlaceObjectWindowless"},
        {&IID_IClassFactory, "IClassFactory"},
        {&IID_IPropertyNotifySink, "IPropertyNotifySink"},
        {&IID_IOleClientSite, "IOleClientSite"},
        {&IID_IOleInPlaceSite, "IOleInPlaceSite"},
        {&IID_IExternalConnection, "IExternalConnection"},
        {&IID_IStdMarshalInfo, "IStdMarshalInfo"},
        {&IID_IOleLink, "IOleLink"},
        {&IID_IOleCache, "IOleCache"},
        {&IID_ISpecifyPropertyPages, "ISpecifyPropertyPages"},
        {&IID_IPointerInactive, "IPointerInactive"},
        {&IID_IObjectWithSite, "IObjectWithSite"},
    };
    for (const auto& k : known) {
        if (IsEqualIID(riid, *k.iid)) {
            return k.name;
        }
    }
    wchar_t buf[64] = {};
    StringFromGUID2(riid, buf, int(std::size(buf)));
    return Text(buf);
}

std::string RectText(const RECT* rc) {
    if (rc == nullptr) {
        return "(null)";
    }
    char buf[80];
    std::snprintf(buf, sizeof buf, "%ld,%ld,%ld,%ld", rc->left, rc->top, rc->right, rc->bottom);
    return buf;
}

std::string ClassOf(HWND hWnd) {
    wchar_t buf[256] = {};
    if (hWnd == nullptr || GetClassNameW(hWnd, buf, int(std::size(buf))) == 0) {
        return "(none)";
    }
    return Text(buf);
}

std::string MessageName(UINT msg) {
    switch (msg) {
    case WM_KEYDOWN:
        return "WM_KEYDOWN";
    case WM_KEYUP:
        return "WM_KEYUP";
    case WM_CHAR:
        return "WM_CHAR";
    case WM_SYSKEYDOWN:
        return "WM_SYSKEYDOWN";
    case WM_SYSKEYUP:
        return "WM_SYSKEYUP";
    case WM_SYSCHAR:
        return "WM_SYSCHAR";
    default:
        return Hex(msg);
    }
}

CTracked::CTracked(std::string strName) : m_strName(std::move(strName)) {
    CLock lock;
    State().live.push_back(this);
}

CTracked::~CTracked() {
    CLock lock;
    auto& live = State().live;
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

ULONG CTracked::TrackedAddRef() {
    LONG n = InterlockedIncrement(&m_nRefs);
    Log(m_strName, "AddRef", "refs=" + Dec(n));
    return ULONG(n);
}

ULONG CTracked::TrackedRelease() {
    LONG n = InterlockedDecrement(&m_nRefs);
    Log(m_strName, "Release", "refs=" + Dec(n));
    if (n == 0) {
        delete this;
    }
    return ULONG(n);
}

void HoldHostRef(const std::string& label) {
    int n = 0;
    {
        CLock lock;
        n = ++State().held[label];
    }
    Log("host", "hold", "what=" + label + " count=" + Dec(n));
}

void DropHostRef(const std::string& label) {
    int n = 0;
    {
        CLock lock;
        n = --State().held[label];
    }
    Log("host", "drop", "what=" + label + " count=" + Dec(n));
}

void LogOutstanding(const std::string& when) {
    std::vector<std::pair<std::string, LONG>> objects;
    std::vector<std::pair<std::string, int>> held;
    {
        CLock lock;
        for (CTracked* p : State().live) {
            objects.emplace_back(p->Name(), p->Refs());
        }
        for (const auto& [label, n] : State().held) {
            if (n != 0) {
                held.emplace_back(label, n);
            }
        }
    }
    for (const auto& [name, n] : objects) {
        Log("module", "outstanding", "when=" + when + " object=" + name + " refs=" + Dec(n));
    }
    for (const auto& [label, n] : held) {
        Log("module", "held", "when=" + when + " what=" + label + " count=" + Dec(n));
    }
    Log("module", "summary",
        "when=" + when + " objects=" + Dec(LONG(objects.size())) + " held=" + Dec(LONG(held.size())));
}

int LiveObjects() {
    CLock lock;
    return int(State().live.size());
}

} // namespace fakebrowser
