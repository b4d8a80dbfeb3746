// probe: reads another program's windows from outside, under the same wineserver, and
// prints what it sees as one line of JSON per command.
//
//   probe <command> [args...]      run one command
//   probe serve                    read commands from stdin, one per line, answer each with one line
//
// Handles are printed and taken as decimal integers. Text is printed as ASCII JSON with
// \uXXXX escapes, so nothing depends on the console code page. Arguments of the form
// "u:HEX" are UTF-16 text given as hex of UTF-8 bytes, for text the command line cannot carry.
#include <windows.h>
#include <sddl.h>
#include <shellapi.h>
#include <ole2.h>
#include <oleacc.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// ---- JSON output -------------------------------------------------------------------------

std::string JsonString(const std::wstring& s)
{
    std::string out = "\"";
    for (wchar_t c : s) {
        switch (c) {
        case L'"': out += "\\\""; break;
        case L'\\': out += "\\\\"; break;
        case L'\n': out += "\\n"; break;
        case L'\r': out += "\\r"; break;
        case L'\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c > 0x7E) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c) & 0xFFFF);
                out += buf;
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

std::string Num(long long v) { return std::to_string(v); }
std::string Handle(const void* h) { return std::to_string(reinterpret_cast<unsigned long long>(h)); }
std::string Bool(bool b) { return b ? "true" : "false"; }
std::string Rect(const RECT& r)
{
    return "[" + Num(r.left) + "," + Num(r.top) + "," + Num(r.right) + "," + Num(r.bottom) + "]";
}
std::string Error(const std::string& what) { return "{\"error\":" + JsonString(std::wstring(what.begin(), what.end())) + "}"; }

// ---- argument parsing --------------------------------------------------------------------

std::wstring Utf8ToWide(const std::string& s)
{
    if (s.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring w(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
    return w;
}

std::string WideToUtf8(const std::wstring& w)
{
    if (w.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

// "u:" + hex of UTF-8 bytes, or the argument itself.
std::wstring TextArg(const std::wstring& arg)
{
    if (arg.rfind(L"u:", 0) != 0) return arg;
    std::string bytes;
    for (size_t i = 2; i + 1 < arg.size(); i += 2)
        bytes += char(std::wcstoul(arg.substr(i, 2).c_str(), nullptr, 16));
    return Utf8ToWide(bytes);
}

bool ParseNum(const std::wstring& s, unsigned long long& v)
{
    if (s.empty()) return false;
    wchar_t* end = nullptr;
    if (s[0] == L'-') {
        long long sv = std::wcstoll(s.c_str(), &end, 0);
        v = static_cast<unsigned long long>(sv);
    } else {
        v = std::wcstoull(s.c_str(), &end, 0);
    }
    return end && *end == 0;
}

// Splits a line at blanks; double quotes group, backslash escapes the next character.
std::vector<std::wstring> SplitLine(const std::wstring& line)
{
    std::vector<std::wstring> out;
    std::wstring cur;
    bool inQuotes = false, have = false;
    for (size_t i = 0; i < line.size(); ++i) {
        wchar_t c = line[i];
        if (c == L'\\' && i + 1 < line.size()) {
            cur += line[++i];
            have = true;
        } else if (c == L'"') {
            inQuotes = !inQuotes;
            have = true;
        } else if (!inQuotes && (c == L' ' || c == L'\t' || c == L'\r' || c == L'\n')) {
            if (have) out.push_back(cur);
            cur.clear();
            have = false;
        } else {
            cur += c;
            have = true;
        }
    }
    if (have) out.push_back(cur);
    return out;
}

// ---- window facts ------------------------------------------------------------------------

std::wstring WindowText(HWND h)
{
    // InternalGetWindowText reads the stored text without sending WM_GETTEXT, so a hung or
    // modal target cannot block the probe.
    wchar_t buf[1024] = {};
    InternalGetWindowText(h, buf, 1024);
    return buf;
}

std::wstring ClassOf(HWND h)
{
    wchar_t buf[256] = {};
    GetClassNameW(h, buf, 256);
    return buf;
}

std::string RegionJson(HWND h)
{
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    int kind = GetWindowRgn(h, rgn);
    std::string out;
    if (kind == ERROR) {
        out = "\"none\"";
    } else {
        DWORD size = GetRegionData(rgn, 0, nullptr);
        std::vector<char> buf(size ? size : sizeof(RGNDATAHEADER));
        auto* data = reinterpret_cast<RGNDATA*>(buf.data());
        out = "[";
        if (size && GetRegionData(rgn, size, data)) {
            auto* rects = reinterpret_cast<const RECT*>(data->Buffer);
            for (DWORD i = 0; i < data->rdh.nCount; ++i) out += (i ? "," : "") + Rect(rects[i]);
        }
        out += "]";
    }
    DeleteObject(rgn);
    return out;
}

struct PropList {
    std::string json;
    bool first = true;
};

BOOL CALLBACK CollectProp(HWND, LPWSTR name, HANDLE data, ULONG_PTR param)
{
    auto* list = reinterpret_cast<PropList*>(param);
    std::wstring key;
    if (IS_INTRESOURCE(name)) {
        wchar_t buf[256] = {};
        if (!GlobalGetAtomNameW(ATOM(reinterpret_cast<ULONG_PTR>(name)), buf, 256))
            swprintf(buf, 256, L"#%u", unsigned(reinterpret_cast<ULONG_PTR>(name)));
        key = buf;
    } else {
        key = name;
    }
    list->json += (list->first ? "" : ",") + JsonString(key) + ":" + Handle(data);
    list->first = false;
    return TRUE;
}

std::string PropsJson(HWND h)
{
    PropList list;
    EnumPropsExW(h, CollectProp, reinterpret_cast<LPARAM>(&list));
    return "{" + list.json + "}";
}

std::string ChildJson(HWND c)
{
    RECT screen = {};
    GetWindowRect(c, &screen);
    // The child's rectangle in its parent's client coordinates is what layout code sets.
    RECT rc = screen;
    MapWindowPoints(nullptr, GetParent(c), reinterpret_cast<POINT*>(&rc), 2);
    std::string out = "{\"hwnd\":" + Handle(c) + ",\"class\":" + JsonString(ClassOf(c)) +
                      ",\"id\":" + Num(GetDlgCtrlID(c)) + ",\"rect\":" + Rect(rc) + ",\"screen\":" + Rect(screen) +
                      ",\"visible\":" + Bool(IsWindowVisible(c)) + ",\"text\":" + JsonString(WindowText(c));
    DWORD_PTR check = 0;
    if (SendMessageTimeoutW(c, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000, &check))
        out += ",\"check\":" + Num(static_cast<long long>(check));
    else
        out += ",\"check\":null";
    return out + "}";
}

struct ChildList {
    HWND parent;
    std::string json;
};

BOOL CALLBACK CollectChild(HWND c, LPARAM param)
{
    auto* list = reinterpret_cast<ChildList*>(param);
    if (GetParent(c) != list->parent) return TRUE; // direct children only
    list->json += (list->json.empty() ? "" : ",") + ChildJson(c);
    return TRUE;
}

std::string TopLevelJson(HWND h)
{
    DWORD pid = 0;
    DWORD tid = GetWindowThreadProcessId(h, &pid);
    RECT rc = {};
    GetWindowRect(h, &rc);
    return "{\"hwnd\":" + Handle(h) + ",\"pid\":" + Num(pid) + ",\"tid\":" + Num(tid) +
           ",\"class\":" + JsonString(ClassOf(h)) + ",\"text\":" + JsonString(WindowText(h)) +
           ",\"visible\":" + Bool(IsWindowVisible(h)) + ",\"owner\":" + Handle(GetWindow(h, GW_OWNER)) +
           ",\"rect\":" + Rect(rc) + "}";
}

// The top-level windows in Z order, the way a second instance walks them.
// EnumWindows works on a snapshot of the list. Walking it with GW_HWNDNEXT races with
// windows changing places in Z order and can visit a window twice or skip one.
BOOL CALLBACK CollectWindow(HWND h, LPARAM p)
{
    auto* v = reinterpret_cast<std::vector<HWND>*>(p);
    v->push_back(h);
    return v->size() < 10000;
}

std::vector<HWND> TopLevelWindows()
{
    std::vector<HWND> out;
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&out));
    return out;
}

bool ArgHandle(const std::vector<std::wstring>& a, size_t i, HWND& h)
{
    unsigned long long v = 0;
    if (i >= a.size() || !ParseNum(a[i], v)) return false;
    h = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(v));
    return true;
}

bool ArgNum(const std::vector<std::wstring>& a, size_t i, unsigned long long& v)
{
    return i < a.size() && ParseNum(a[i], v);
}

// ---- the system menu, read inside the target process -------------------------------------
// Menus belong to their process under Wine, so a hook DLL reads GetSystemMenu on the
// target's own thread and sends the answer back with WM_COPYDATA.

std::string g_copyData;

LRESULT CALLBACK SinkProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_COPYDATA) {
        auto* cds = reinterpret_cast<COPYDATASTRUCT*>(lp);
        g_copyData.assign(static_cast<const char*>(cds->lpData), cds->cbData);
        return TRUE;
    }
    return DefWindowProcW(h, msg, wp, lp);
}

HWND MakeSink()
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = SinkProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TavoroProbeSink";
    RegisterClassW(&wc); // fails harmlessly when already registered
    return CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
}

// Hooks the target's thread with the probe DLL for the length of `body`, which gets a
// message-only window to receive the DLL's WM_COPYDATA answers on.
std::string WithHook(HWND target, const std::wstring& hookDll, const std::function<std::string(HWND sink)>& body)
{
    DWORD tid = GetWindowThreadProcessId(target, nullptr);
    if (!tid) return Error("no such window");
    HMODULE mod = LoadLibraryW(hookDll.c_str());
    if (!mod) return Error("cannot load the hook DLL");
    auto proc = reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(mod, "ProbeCallWndProc")));
    if (!proc) return Error("hook DLL has no ProbeCallWndProc");
    HWND sink = MakeSink();
    if (!sink) return Error("cannot create the reply window");
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, proc, mod, tid);
    std::string out;
    if (!hook) {
        out = Error("SetWindowsHookEx failed");
    } else {
        g_copyData.clear();
        out = body(sink);
        UnhookWindowsHookEx(hook);
    }
    DestroyWindow(sink);
    return out;
}

std::string SysMenu(HWND target, const std::wstring& hookDll)
{
    return WithHook(target, hookDll, [&](HWND sink) {
        UINT query = RegisterWindowMessageW(L"TavoroProbeSysMenuQuery");
        DWORD_PTR result = 0;
        // While it waits, SendMessageTimeout lets the hook's WM_COPYDATA reach the sink.
        SendMessageTimeoutW(target, query, reinterpret_cast<WPARAM>(sink), 0, SMTO_NORMAL, 5000, &result);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        return g_copyData.empty() ? Error("no answer from the hook") : g_copyData;
    });
}

std::string FontOf(HWND target, const std::wstring& hookDll)
{
    return WithHook(target, hookDll, [&](HWND sink) {
        DWORD_PTR result = 0;
        SendMessageTimeoutW(target, RegisterWindowMessageW(L"TavoroProbeFontQuery"), reinterpret_cast<WPARAM>(sink), 0,
                            SMTO_NORMAL, 5000, &result);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        return g_copyData.empty() ? Error("no answer from the hook") : g_copyData;
    });
}

std::string QuitWatch(HWND target, const std::wstring& name, UINT command, const std::wstring& hookDll)
{
    return WithHook(target, hookDll, [&](HWND sink) {
        UINT arm = RegisterWindowMessageW(L"TavoroProbeWatchDestroy");
        ATOM atom = GlobalAddAtomW(name.c_str());
        DWORD_PTR result = 0;
        LRESULT armed = SendMessageTimeoutW(target, arm, reinterpret_cast<WPARAM>(sink), atom, SMTO_NORMAL, 5000, &result);
        GlobalDeleteAtom(atom);
        if (!armed || result != 1) {
            return Error("the hook did not arm");
        }
        PostMessageW(target, WM_COMMAND, command, 0);
        DWORD start = GetTickCount();
        while (g_copyData.empty() && GetTickCount() - start < 15000) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
            MSG m;
            while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        }
        return g_copyData.empty() ? Error("the window did not receive WM_DESTROY in 15 s") : g_copyData;
    });
}

std::string SetWorkArea(HWND target, WPARAM leftTop, LPARAM rightBottom, const std::wstring& hookDll)
{
    return WithHook(target, hookDll, [&](HWND) {
        DWORD_PTR result = 0;
        LRESULT sent = SendMessageTimeoutW(target, RegisterWindowMessageW(L"TavoroProbeSetWorkArea"), leftTop,
                                           rightBottom, SMTO_NORMAL, 5000, &result);
        if (!sent || result == 0) return Error("the hook did not answer");
        return "{\"ok\":" + Bool(result == 1) + "}";
    });
}

std::wstring HookDllPath()
{
    wchar_t buf[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, buf, MAX_PATH);
    std::wstring p = buf;
    p = p.substr(0, p.find_last_of(L"\\/") + 1);
    return p + L"probehook.dll";
}

// ---- what a screen reader sees ----------------------------------------------------------

// Spelt out: the toolchain's import library holds wrong bytes for IID_IAccessible.
const IID kIidAccessible = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// Runs use(acc) on the window's client object as a screen reader gets it, from this process.
std::string WithAccessible(HWND h, const std::function<std::string(IAccessible&)>& use)
{
    static const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    if (!com) return Error("COM did not start");
    HMODULE oleacc = LoadLibraryW(L"oleacc.dll");
    using Fn = HRESULT(WINAPI*)(HWND, DWORD, REFIID, void**);
    auto fromWindow = oleacc ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(oleacc, "AccessibleObjectFromWindow"))) : nullptr;
    IAccessible* acc = nullptr;
    HRESULT hr = fromWindow ? fromWindow(h, DWORD(OBJID_CLIENT), kIidAccessible, reinterpret_cast<void**>(&acc)) : E_FAIL;
    if (FAILED(hr) || !acc) return Error("no accessible object: " + std::to_string(long(hr)));
    std::string out = use(*acc);
    acc->Release();
    return out;
}

VARIANT SelfId()
{
    VARIANT v{};
    v.vt = VT_I4;
    v.lVal = CHILDID_SELF;
    return v;
}

std::string BstrJson(HRESULT hr, BSTR b)
{
    std::string out = SUCCEEDED(hr) && b ? JsonString(std::wstring(b, SysStringLen(b))) : std::string("null");
    SysFreeString(b);
    return out;
}

std::string AccessibleFacts(HWND h)
{
    return WithAccessible(h, [](IAccessible& acc) {
        BSTR name = nullptr, action = nullptr;
        VARIANT role{}, state{};
        const HRESULT hrName = acc.get_accName(SelfId(), &name);
        const HRESULT hrAction = acc.get_accDefaultAction(SelfId(), &action);
        const std::string n = BstrJson(hrName, name), d = BstrJson(hrAction, action);
        const HRESULT hrRole = acc.get_accRole(SelfId(), &role), hrState = acc.get_accState(SelfId(), &state);
        std::string out = "{\"name\":" + n + ",\"action\":" + d + ",\"role\":" +
                          (SUCCEEDED(hrRole) && role.vt == VT_I4 ? Num(role.lVal) : std::string("null")) +
                          ",\"state\":" + (SUCCEEDED(hrState) && state.vt == VT_I4 ? Num(state.lVal & 0xFFFFFFFFll) : std::string("null")) + "}";
        VariantClear(&role);
        VariantClear(&state);
        return out;
    });
}

// Screen-reader events of one process, as a hook out of its context hears them: a thread of
// its own holds the hook and pumps the messages that carry them.
SRWLOCK g_winEventsLock = SRWLOCK_INIT;
std::string g_winEvents; // [event,hwnd,object,child] entries, comma-separated

void CALLBACK OnWinEvent(HWINEVENTHOOK, DWORD event, HWND h, LONG obj, LONG child, DWORD, DWORD)
{
    AcquireSRWLockExclusive(&g_winEventsLock);
    g_winEvents += (g_winEvents.empty() ? "" : ",") + std::string("[") + Num(event) + "," + Handle(h) + "," + Num(obj) +
                   "," + Num(child) + "]";
    ReleaseSRWLockExclusive(&g_winEventsLock);
}

struct WinEventThreadStart {
    DWORD pid;
    HANDLE ready;
    bool ok;
};

DWORD WINAPI WinEventThread(void* p)
{
    auto* start = static_cast<WinEventThreadStart*>(p);
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_NAMECHANGE, nullptr, OnWinEvent, start->pid,
                                         0, WINEVENT_OUTOFCONTEXT);
    start->ok = hook != nullptr;
    SetEvent(start->ready); // `start` is gone after this
    MSG m;
    while (hook && GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    return 0;
}

// Screen-reader events of one process, as a hook out of its context hears them: a thread of
// its own holds the hook and pumps the messages that carry them.
std::string StartWinEvents(DWORD pid)
{
    static DWORD hookedPid = 0;
    if (hookedPid != 0) return "{\"ok\":" + Bool(hookedPid == pid) + "}";
    WinEventThreadStart start{pid, CreateEventW(nullptr, TRUE, FALSE, nullptr), false};
    HANDLE thread = CreateThread(nullptr, 0, WinEventThread, &start, 0, nullptr);
    if (thread) {
        WaitForSingleObject(start.ready, INFINITE);
        CloseHandle(thread);
    }
    CloseHandle(start.ready);
    if (start.ok) hookedPid = pid;
    return "{\"ok\":" + Bool(start.ok) + "}";
}

std::string TakeWinEvents()
{
    AcquireSRWLockExclusive(&g_winEventsLock);
    std::string out = "{\"events\":[" + g_winEvents + "]}";
    g_winEvents.clear();
    ReleaseSRWLockExclusive(&g_winEventsLock);
    return out;
}

// ---- commands ----------------------------------------------------------------------------

// Handles the serving probe holds for a case: semaphores and files, by name or path.
std::map<std::wstring, HANDLE>& Held()
{
    static std::map<std::wstring, HANDLE> held;
    return held;
}

std::string Run(const std::vector<std::wstring>& a)
{
    if (a.empty()) return Error("no command");
    const std::wstring& cmd = a[0];
    HWND h = nullptr;
    unsigned long long n1 = 0, n2 = 0, n3 = 0;

    if (cmd == L"find" || cmd == L"findall") {
        // Every top-level window that carries the property, in Z order.
        if (a.size() < 2) return Error("usage: find NAME");
        std::wstring name = TextArg(a[1]);
        std::string list;
        std::string first = "null";
        for (HWND w : TopLevelWindows()) {
            if (GetPropW(w, name.c_str())) {
                if (first == "null") first = Handle(w);
                list += (list.empty() ? "" : ",") + Handle(w);
            }
        }
        return "{\"hwnd\":" + first + ",\"all\":[" + list + "]}";
    }
    if (cmd == L"windows") {
        std::string list;
        for (HWND w : TopLevelWindows()) list += (list.empty() ? "" : ",") + TopLevelJson(w);
        return "{\"foreground\":" + Handle(GetForegroundWindow()) + ",\"windows\":[" + list + "]}";
    }
    if (cmd == L"record") {
        // record FILE TEXT: appends TEXT and a line break to FILE (UTF-8), as a stand-in for a
        // program the system starts (a default browser) that a test wants to see started.
        if (a.size() < 3) return Error("usage: record FILE TEXT");
        HANDLE f = CreateFileW(a[1].c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f == INVALID_HANDLE_VALUE) return Error("cannot open the file");
        std::string line = WideToUtf8(a[2]) + "\n";
        DWORD written = 0;
        BOOL ok = WriteFile(f, line.data(), DWORD(line.size()), &written, nullptr);
        CloseHandle(f);
        return "{\"ok\":" + Bool(ok != FALSE && written == line.size()) + "}";
    }
    if (cmd == L"foreground") {
        HWND f = GetForegroundWindow();
        return "{\"hwnd\":" + Handle(f) + ",\"text\":" + JsonString(f ? WindowText(f) : L"") +
               ",\"class\":" + JsonString(f ? ClassOf(f) : L"") + "}";
    }
    if (cmd == L"state") {
        if (!ArgHandle(a, 1, h)) return Error("usage: state HWND");
        if (!IsWindow(h)) return "{\"hwnd\":" + Handle(h) + ",\"exists\":false}";
        DWORD pid = 0;
        DWORD tid = GetWindowThreadProcessId(h, &pid);
        RECT wr = {}, cr = {};
        GetWindowRect(h, &wr);
        GetClientRect(h, &cr);
        ChildList children{h, {}};
        EnumChildWindows(h, CollectChild, reinterpret_cast<LPARAM>(&children));
        return "{\"hwnd\":" + Handle(h) + ",\"exists\":true,\"pid\":" + Num(pid) + ",\"tid\":" + Num(tid) +
               ",\"class\":" + JsonString(ClassOf(h)) + ",\"text\":" + JsonString(WindowText(h)) +
               ",\"visible\":" + Bool(IsWindowVisible(h)) + ",\"iconic\":" + Bool(IsIconic(h)) +
               ",\"zoomed\":" + Bool(IsZoomed(h)) + ",\"style\":" + Num(GetWindowLongW(h, GWL_STYLE) & 0xFFFFFFFFll) +
               ",\"exstyle\":" + Num(GetWindowLongW(h, GWL_EXSTYLE) & 0xFFFFFFFFll) + ",\"rect\":" + Rect(wr) +
               ",\"client\":" + Rect(cr) + ",\"region\":" + RegionJson(h) + ",\"props\":" + PropsJson(h) +
               ",\"owner\":" + Handle(GetWindow(h, GW_OWNER)) +
               ",\"lastActivePopup\":" + Handle(GetLastActivePopup(h)) +
               ",\"foreground\":" + Handle(GetForegroundWindow()) + ",\"children\":[" + children.json + "]}";
    }
    if (cmd == L"exists") {
        if (!ArgHandle(a, 1, h)) return Error("usage: exists HWND");
        return "{\"exists\":" + Bool(IsWindow(h)) + "}";
    }
    if (cmd == L"prop") {
        if (!ArgHandle(a, 1, h) || a.size() < 3) return Error("usage: prop HWND NAME");
        std::wstring name = TextArg(a[2]);
        return "{\"exists\":" + Bool(IsWindow(h)) + ",\"value\":" + Handle(GetPropW(h, name.c_str())) + "}";
    }
    if (cmd == L"post" || cmd == L"send") {
        // post|send HWND MSG WPARAM LPARAM
        unsigned long long lp = 0;
        if (!ArgHandle(a, 1, h) || !ArgNum(a, 2, n1) || !ArgNum(a, 3, n2) || !ArgNum(a, 4, lp))
            return Error("usage: post|send HWND MSG WPARAM LPARAM");
        if (cmd == L"post") {
            BOOL ok = PostMessageW(h, UINT(n1), WPARAM(n2), LPARAM(lp));
            return "{\"ok\":" + Bool(ok) + "}";
        }
        DWORD_PTR result = 0;
        LRESULT ok = SendMessageTimeoutW(h, UINT(n1), WPARAM(n2), LPARAM(lp), SMTO_NORMAL, 5000, &result);
        return "{\"ok\":" + Bool(ok != 0) + ",\"result\":" + Num(static_cast<long long>(result)) + "}";
    }
    if (cmd == L"atom") {
        // atom HWND MSG TEXT: adds TEXT as a global atom and sends MSG with it in lParam.
        if (!ArgHandle(a, 1, h) || !ArgNum(a, 2, n1) || a.size() < 4) return Error("usage: atom HWND MSG TEXT");
        ATOM atom = GlobalAddAtomW(TextArg(a[3]).c_str());
        DWORD_PTR result = 0;
        LRESULT ok = SendMessageTimeoutW(h, UINT(n1), 0, atom, SMTO_NORMAL, 5000, &result);
        wchar_t buf[8] = {};
        // Whether the receiver deleted its reference is visible in the atom's survival.
        bool stillThere = GlobalGetAtomNameW(atom, buf, 8) != 0;
        return "{\"ok\":" + Bool(ok != 0) + ",\"atom\":" + Num(atom) + ",\"result\":" +
               Num(static_cast<long long>(result)) + ",\"atomAfter\":" + Bool(stillThere) + "}";
    }
    if (cmd == L"deleteatom") {
        // deleteatom TEXT: lets go of one reference to the global atom named TEXT (found, as
        // atoms are, without regard to letter case), such as one an "atom" command left.
        if (a.size() < 2) return Error("usage: deleteatom TEXT");
        ATOM atom = GlobalFindAtomW(TextArg(a[1]).c_str());
        bool ok = atom != 0 && GlobalDeleteAtom(atom) == 0;
        return "{\"ok\":" + Bool(ok) + ",\"atom\":" + Num(atom) + "}";
    }
    if (cmd == L"key") {
        // key HWND VK: WM_KEYDOWN and WM_KEYUP posted to the window.
        if (!ArgHandle(a, 1, h) || !ArgNum(a, 2, n1)) return Error("usage: key HWND VK");
        UINT scan = MapVirtualKeyW(UINT(n1), MAPVK_VK_TO_VSC);
        BOOL ok = PostMessageW(h, WM_KEYDOWN, WPARAM(n1), LPARAM(1 | (scan << 16))) &&
                  PostMessageW(h, WM_KEYUP, WPARAM(n1), LPARAM(1 | (scan << 16) | (1u << 30) | (1u << 31)));
        return "{\"ok\":" + Bool(ok) + "}";
    }
    if (cmd == L"sysmenu") {
        if (!ArgHandle(a, 1, h)) return Error("usage: sysmenu HWND");
        return SysMenu(h, a.size() > 2 ? a[2] : HookDllPath());
    }
    if (cmd == L"font") {
        // font HWND: the window's WM_GETFONT as its own process sees it (GDI handles are per
        // process under Wine): LOGFONT height, weight and face, its text's extent in that font,
        // and the process's LOGPIXELSY.
        if (!ArgHandle(a, 1, h)) return Error("usage: font HWND");
        return FontOf(h, HookDllPath());
    }
    if (cmd == L"process") {
        // process PID: whether the Windows process still runs.
        if (!ArgNum(a, 1, n3)) return Error("usage: process PID");
        HANDLE p = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(n3));
        bool alive = p && WaitForSingleObject(p, 0) == WAIT_TIMEOUT;
        if (p) CloseHandle(p);
        return "{\"alive\":" + Bool(alive) + "}";
    }
    if (cmd == L"idle") {
        // idle PID [MS]: WaitForInputIdle, i.e. the program's GUI thread waits for input with
        // nothing queued. Start-up steps that run when the message loop first goes idle are done.
        if (!ArgNum(a, 1, n3)) return Error("usage: idle PID [MS]");
        unsigned long long ms = 10000;
        ArgNum(a, 2, ms);
        HANDLE p = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, DWORD(n3));
        if (!p) return Error("no such process");
        DWORD r = WaitForInputIdle(p, DWORD(ms));
        CloseHandle(p);
        return "{\"idle\":" + Bool(r == 0) + "}";
    }
    if (cmd == L"semaphore") {
        // semaphore NAME: whether a semaphore of that name exists in this session.
        if (a.size() < 2) return Error("usage: semaphore NAME");
        HANDLE s = OpenSemaphoreW(SYNCHRONIZE, FALSE, TextArg(a[1]).c_str());
        if (s) CloseHandle(s);
        return "{\"exists\":" + Bool(s != nullptr) + "}";
    }
    if (cmd == L"holdsemaphore") {
        // holdsemaphore NAME SDDL: makes a semaphore with that access list and holds it until
        // "release NAME", as an instance of another account or an elevated one would.
        if (a.size() < 3) return Error("usage: holdsemaphore NAME SDDL");
        PSECURITY_DESCRIPTOR sd = nullptr;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(TextArg(a[2]).c_str(), SDDL_REVISION_1, &sd, nullptr))
            return Error("bad SDDL");
        SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
        HANDLE s = CreateSemaphoreW(&sa, 1, 1, TextArg(a[1]).c_str());
        const DWORD error = GetLastError();
        LocalFree(sd);
        if (!s) return Error("CreateSemaphore failed: " + std::to_string(error));
        if (error == ERROR_ALREADY_EXISTS) {
            CloseHandle(s);
            return Error("the semaphore exists already");
        }
        Held()[TextArg(a[1])] = s;
        return "{\"ok\":true}";
    }
    if (cmd == L"holdfile") {
        // holdfile PATH: opens the file without sharing and holds it until "release PATH", as a
        // virus scanner or an indexer may.
        if (a.size() < 2) return Error("usage: holdfile PATH");
        HANDLE f = CreateFileW(TextArg(a[1]).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (f == INVALID_HANDLE_VALUE) return Error("CreateFile failed: " + std::to_string(GetLastError()));
        Held()[TextArg(a[1])] = f;
        return "{\"ok\":true}";
    }
    if (cmd == L"release") {
        auto it = a.size() < 2 ? Held().end() : Held().find(TextArg(a[1]));
        if (it == Held().end()) return Error("usage: release NAME-OR-PATH (held)");
        CloseHandle(it->second);
        Held().erase(it);
        return "{\"ok\":true}";
    }
    if (cmd == L"quitwatch") {
        // quitwatch HWND NAME ID: posts WM_COMMAND ID and reports what the window carried when
        // it received WM_DESTROY, as seen on its own thread.
        if (!ArgHandle(a, 1, h) || a.size() < 4 || !ArgNum(a, 3, n1)) return Error("usage: quitwatch HWND NAME ID");
        return QuitWatch(h, TextArg(a[2]), UINT(n1), HookDllPath());
    }
    if (cmd == L"spawn") {
        // spawn CMDLINE: starts a process with exactly this command line.
        if (a.size() < 2) return Error("usage: spawn CMDLINE");
        std::wstring line = TextArg(a[1]);
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            return Error("CreateProcess failed: " + std::to_string(GetLastError()));
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return "{\"pid\":" + Num(pi.dwProcessId) + "}";
    }
    if (cmd == L"kill") {
        if (!ArgNum(a, 1, n3)) return Error("usage: kill PID");
        HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, DWORD(n3));
        bool ok = p && TerminateProcess(p, 1) && WaitForSingleObject(p, 5000) == WAIT_OBJECT_0;
        if (p) CloseHandle(p);
        return "{\"ok\":" + Bool(ok) + "}";
    }
    if (cmd == L"activate") {
        // activate HWND: makes the window the foreground window, as a user click would.
        if (!ArgHandle(a, 1, h)) return Error("usage: activate HWND");
        BOOL ok = SetForegroundWindow(h);
        return "{\"ok\":" + Bool(ok) + ",\"foreground\":" + Handle(GetForegroundWindow()) + "}";
    }
    if (cmd == L"workarea") {
        // workarea: the primary screen's work area, the desktop without the taskbar.
        RECT work = {};
        if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) return Error("SPI_GETWORKAREA failed");
        return "{\"rect\":" + Rect(work) + "}";
    }
    if (cmd == L"setworkarea") {
        // setworkarea HWND L T R B: sets the work area inside the window's process (as a
        // taskbar reserving its edge of the screen would) and reads it back there.
        unsigned long long l = 0, t = 0, r = 0, b = 0;
        if (!ArgHandle(a, 1, h) || !ArgNum(a, 2, l) || !ArgNum(a, 3, t) || !ArgNum(a, 4, r) || !ArgNum(a, 5, b))
            return Error("usage: setworkarea HWND L T R B");
        return SetWorkArea(h, MAKEWPARAM(WORD(l), WORD(t)), MAKELPARAM(WORD(r), WORD(b)), HookDllPath());
    }
    if (cmd == L"setpos") {
        // setpos HWND X Y W H: moves and sizes the window as a program of the same desktop can.
        unsigned long long x = 0, y = 0, w = 0, hh = 0;
        if (!ArgHandle(a, 1, h) || !ArgNum(a, 2, x) || !ArgNum(a, 3, y) || !ArgNum(a, 4, w) || !ArgNum(a, 5, hh))
            return Error("usage: setpos HWND X Y W H");
        BOOL ok = SetWindowPos(h, nullptr, int(x), int(y), int(w), int(hh), SWP_NOZORDER | SWP_NOACTIVATE);
        return "{\"ok\":" + Bool(ok) + "}";
    }
    if (cmd == L"raise") {
        // raise HWND: puts the window at the top of its siblings without moving, sizing or
        // activating it, as any program of the same desktop can.
        if (!ArgHandle(a, 1, h)) return Error("usage: raise HWND");
        BOOL ok = SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        return "{\"ok\":" + Bool(ok) + "}";
    }
    if (cmd == L"sizeloop") {
        // sizeloop HWND COUNT X Y W1 H1 W2 H2: COUNT size changes at X,Y, each a different size
        // within W1..W2 by H1..H2 (a stride walk, so neighbours differ in both directions); the
        // last one is W2 x H2, so the caller knows where the window ends. "checked" counts the
        // changes after which the window had exactly the size asked for.
        unsigned long long count = 0, x = 0, y = 0, w1 = 0, h1 = 0, w2 = 0, h2 = 0;
        if (!ArgHandle(a, 1, h) || !ArgNum(a, 2, count) || !ArgNum(a, 3, x) || !ArgNum(a, 4, y) ||
            !ArgNum(a, 5, w1) || !ArgNum(a, 6, h1) || !ArgNum(a, 7, w2) || !ArgNum(a, 8, h2) || w2 < w1 || h2 < h1)
            return Error("usage: sizeloop HWND COUNT X Y W1 H1 W2 H2");
        unsigned long long checked = 0;
        RECT last = {};
        for (unsigned long long i = 0; i < count; ++i) {
            int w = int(w1 + (i * 7919) % (w2 - w1 + 1));
            int hh = int(h1 + (i * 104729) % (h2 - h1 + 1));
            if (i + 1 == count) {
                w = int(w2);
                hh = int(h2);
            }
            // From another process this waits until the window's thread has handled the change.
            if (SetWindowPos(h, nullptr, int(x), int(y), w, hh, SWP_NOZORDER | SWP_NOACTIVATE)) {
                GetWindowRect(h, &last);
                if (last.right - last.left == w && last.bottom - last.top == hh) ++checked;
            }
        }
        return "{\"checked\":" + Num(static_cast<long long>(checked)) + ",\"rect\":" + Rect(last) + "}";
    }
    if (cmd == L"manifest") {
        // manifest EXE NAMESPACE NAME: a windowsSettings value of the program's embedded
        // manifest, read by the system's own parser (an activation context made from it);
        // null when the manifest does not set it.
        if (a.size() < 4) return Error("usage: manifest EXE NAMESPACE NAME");
        const std::wstring exe = TextArg(a[1]);
        ACTCTXW actctx = {};
        actctx.cbSize = sizeof actctx;
        actctx.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        actctx.lpSource = exe.c_str();
        actctx.lpResourceName = MAKEINTRESOURCEW(1);
        HANDLE context = CreateActCtxW(&actctx);
        if (context == INVALID_HANDLE_VALUE) return Error("CreateActCtx failed: " + std::to_string(GetLastError()));
        wchar_t value[256] = {};
        SIZE_T written = 0;
        BOOL found = QueryActCtxSettingsW(0, context, TextArg(a[2]).c_str(), TextArg(a[3]).c_str(), value, 256, &written);
        ReleaseActCtx(context);
        return "{\"value\":" + (found ? JsonString(value) : std::string("null")) + "}";
    }
    if (cmd == L"trayicon") {
        // trayicon delete HWND ID: removes another program's notification icon, named by the
        // window and id it was added with, as a restarting shell forgets it.
        if (a.size() < 2 || a[1] != L"delete" || !ArgHandle(a, 2, h) || !ArgNum(a, 3, n1))
            return Error("usage: trayicon delete HWND ID");
        // Looked up at run time: the probe links no shell library.
        using NotifyFn = BOOL(WINAPI*)(DWORD, PNOTIFYICONDATAW);
        HMODULE shell = LoadLibraryW(L"shell32.dll");
        FARPROC proc = shell ? GetProcAddress(shell, "Shell_NotifyIconW") : nullptr;
        if (!proc) return Error("no Shell_NotifyIconW");
        auto notify = reinterpret_cast<NotifyFn>(reinterpret_cast<void*>(proc));
        NOTIFYICONDATAW nid = {};
        nid.cbSize = sizeof nid;
        nid.hWnd = h;
        nid.uID = UINT(n1);
        SetLastError(0);
        BOOL ok = notify(NIM_DELETE, &nid);
        DWORD lastError = GetLastError();
        return "{\"ok\":" + Bool(ok) + ",\"lastError\":" + Num(lastError) + "}";
    }
    if (cmd == L"broadcast") {
        // broadcast NAME: registers the message NAME and sends it to every top-level window
        // (wParam 0, lParam 0), as the shell announces its taskbar; answers once each has handled
        // it, so what a window did about it can be looked at straight away.
        if (a.size() < 2) return Error("usage: broadcast NAME");
        UINT msg = RegisterWindowMessageW(TextArg(a[1]).c_str());
        if (!msg) return Error("RegisterWindowMessage failed: " + std::to_string(GetLastError()));
        DWORD_PTR result = 0;
        LRESULT ok = SendMessageTimeoutW(HWND_BROADCAST, msg, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
        return "{\"ok\":" + Bool(ok != 0) + ",\"message\":" + Num(msg) + "}";
    }
    if (cmd == L"focus") {
        // focus HWND: the window with the keyboard focus on HWND's thread, the active one, and
        // the child of HWND that holds the focus.
        if (!ArgHandle(a, 1, h)) return Error("usage: focus HWND");
        GUITHREADINFO gti{};
        gti.cbSize = sizeof gti;
        if (!GetGUIThreadInfo(GetWindowThreadProcessId(h, nullptr), &gti)) return Error("no thread information");
        // The child of HWND that holds the focus (itself or an ancestor of it).
        HWND under = gti.hwndFocus;
        while (under && GetParent(under) != h) under = GetParent(under);
        return "{\"focus\":" + Handle(gti.hwndFocus) + ",\"active\":" + Handle(gti.hwndActive) + ",\"class\":" +
               JsonString(gti.hwndFocus ? ClassOf(gti.hwndFocus) : L"") + ",\"under\":" + Handle(under) + "}";
    }
    if (cmd == L"acc") {
        // acc HWND: name, role, state and default action of the window's client object.
        if (!ArgHandle(a, 1, h)) return Error("usage: acc HWND");
        return AccessibleFacts(h);
    }
    if (cmd == L"accdo") {
        // accdo HWND: the client object's default action, as a screen reader or voice control does it.
        if (!ArgHandle(a, 1, h)) return Error("usage: accdo HWND");
        return WithAccessible(h, [](IAccessible& acc) {
            return "{\"hr\":" + Num(long(acc.accDoDefaultAction(SelfId()))) + "}";
        });
    }
    if (cmd == L"winevents") {
        // winevents PID: starts hearing the process's focus, selection, state and name events;
        // winevents: what was heard since the last call.
        if (a.size() > 1) {
            if (!ArgNum(a, 1, n1)) return Error("usage: winevents [PID]");
            return StartWinEvents(DWORD(n1));
        }
        return TakeWinEvents();
    }
    if (cmd == L"ping") return "{\"pong\":true}";
    return Error("unknown command " + WideToUtf8(cmd));
}

// A plain visible window of another process that tests make the foreground window, so that
// an activation by the program under test is visible as a change.
int Decoy(const std::wstring& title)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = L"TavoroProbeDecoy";
    RegisterClassW(&wc);
    HWND h = CreateWindowExW(0, wc.lpszClassName, title.c_str(), WS_POPUP | WS_BORDER | WS_VISIBLE, 4, 4, 160, 60,
                             nullptr, nullptr, wc.hInstance, nullptr);
    if (!h) {
        std::puts(Error("cannot create the decoy window").c_str());
        return 2;
    }
    SetForegroundWindow(h);
    std::puts(("{\"hwnd\":" + Handle(h) + "}").c_str());
    std::fflush(stdout);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    std::vector<std::wstring> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == L"decoy") return Decoy(args.size() > 1 ? TextArg(args[1]) : L"decoy");
    if (!args.empty() && args[0] == L"serve") {
        char line[8192];
        while (std::fgets(line, sizeof line, stdin)) {
            std::string out = Run(SplitLine(Utf8ToWide(line)));
            std::fputs(out.c_str(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
        }
        return 0;
    }
    std::string out = Run(args);
    std::puts(out.c_str());
    return out.rfind("{\"error\"", 0) == 0 ? 2 : 0;
}
