#include "controls/AccessibleName.h"

#include <ole2.h>
#include <oleacc.h>

#include <atomic>
#include <new>
#include <utility>

#include "fw/ComPtr.h"
#include "fw/DroppedResult.h"

namespace tavoro {

namespace {

// The accessibility library, loaded on first use and kept: a program that never meets a
// screen reader never loads it.
struct COleAccFunctions {
    using CreateStdAccessibleObjectFn = HRESULT(WINAPI*)(HWND, LONG, REFIID, void**);
    using LresultFromObjectFn = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
    CreateStdAccessibleObjectFn pfnCreateStdAccessibleObject = nullptr;
    LresultFromObjectFn pfnLresultFromObject = nullptr;

    bool Loaded() const { return pfnCreateStdAccessibleObject != nullptr && pfnLresultFromObject != nullptr; }
};

const COleAccFunctions& OleAcc() {
    static const COleAccFunctions functions = [] {
        COleAccFunctions f;
        if (HMODULE h = LoadLibraryW(L"oleacc.dll")) {
            f.pfnCreateStdAccessibleObject = reinterpret_cast<COleAccFunctions::CreateStdAccessibleObjectFn>(
                reinterpret_cast<void*>(GetProcAddress(h, "CreateStdAccessibleObject")));
            f.pfnLresultFromObject = reinterpret_cast<COleAccFunctions::LresultFromObjectFn>(
                reinterpret_cast<void*>(GetProcAddress(h, "LresultFromObject")));
        }
        return f;
    }();
    return functions;
}

bool IsSelf(const VARIANT& v) {
    return v.vt == VT_I4 && v.lVal == CHILDID_SELF;
}

BSTR MakeBstr(const std::wstring& s) {
    return SysAllocStringLen(s.data(), UINT(s.size()));
}

// The system's object for the window with our answers for the window itself; everything else,
// the children's included, is the system's.
class CNamedAccessible final : public IAccessible, public IOleWindow {
  public:
    CNamedAccessible(HWND hWnd, CComPtr<IAccessible> inner, AccessibleSource source, AccessibleAction action)
        : m_hWnd(hWnd), m_pInner(std::move(inner)), m_source(source), m_action(action) {}
    CNamedAccessible(const CNamedAccessible&) = delete;
    CNamedAccessible& operator=(const CNamedAccessible&) = delete;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(riid, __uuidof(IUnknown)) || IsEqualIID(riid, __uuidof(IDispatch)) ||
            IsEqualIID(riid, kIidAccessible)) {
            *ppv = static_cast<IAccessible*>(this);
        } else if (IsEqualIID(riid, __uuidof(IOleWindow))) {
            *ppv = static_cast<IOleWindow*>(this);
        } else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_nRefs; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG n = --m_nRefs;
        if (n == 0) {
            delete this;
        }
        return n;
    }

    // IDispatch: clients of this object call IAccessible directly.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override {
        if (pctinfo == nullptr) {
            return E_POINTER;
        }
        *pctinfo = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT varID, BSTR* pszName) override {
        if (pszName == nullptr) {
            return E_POINTER;
        }
        const std::optional<CAccessibleSelf> self = Self(varID);
        if (self && self->name) {
            if (self->name->empty()) {
                *pszName = nullptr;
                return S_FALSE;
            }
            *pszName = MakeBstr(*self->name);
            return *pszName != nullptr ? S_OK : E_OUTOFMEMORY;
        }
        return m_pInner->get_accName(varID, pszName);
    }
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** p) override { return m_pInner->get_accParent(p); }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* p) override { return m_pInner->get_accChildCount(p); }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT v, IDispatch** p) override {
        return m_pInner->get_accChild(v, p);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT v, BSTR* p) override {
        return m_pInner->get_accValue(v, p);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT v, BSTR* p) override {
        return m_pInner->get_accDescription(v, p);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT v, VARIANT* p) override {
        const std::optional<CAccessibleSelf> self = Self(v);
        if (self && self->role && p != nullptr) {
            VariantInit(p);
            p->vt = VT_I4;
            p->lVal = *self->role;
            return S_OK;
        }
        return m_pInner->get_accRole(v, p);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT v, VARIANT* p) override {
        const std::optional<CAccessibleSelf> self = Self(v);
        if (self && self->state && p != nullptr) {
            VariantInit(p);
            p->vt = VT_I4;
            p->lVal = *self->state;
            return S_OK;
        }
        return m_pInner->get_accState(v, p);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT v, BSTR* p) override { return m_pInner->get_accHelp(v, p); }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* f, VARIANT v, LONG* p) override {
        return m_pInner->get_accHelpTopic(f, v, p);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT v, BSTR* p) override {
        return m_pInner->get_accKeyboardShortcut(v, p);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* p) override { return m_pInner->get_accFocus(p); }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* p) override { return m_pInner->get_accSelection(p); }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT v, BSTR* p) override {
        const std::optional<CAccessibleSelf> self = Self(v);
        if (self && self->defaultAction && p != nullptr) {
            *p = MakeBstr(*self->defaultAction);
            return *p != nullptr ? S_OK : E_OUTOFMEMORY;
        }
        return m_pInner->get_accDefaultAction(v, p);
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT v) override {
        return m_pInner->accSelect(flags, v);
    }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* x, LONG* y, LONG* cx, LONG* cy, VARIANT v) override {
        return m_pInner->accLocation(x, y, cx, cy, v);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG dir, VARIANT start, VARIANT* end) override {
        return m_pInner->accNavigate(dir, start, end);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* p) override {
        return m_pInner->accHitTest(x, y, p);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT v) override {
        if (IsSelf(v) && m_action != nullptr && IsWindow(m_hWnd) && m_action(m_hWnd)) {
            return S_OK;
        }
        return m_pInner->accDoDefaultAction(v);
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT v, BSTR s) override { return m_pInner->put_accName(v, s); }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT v, BSTR s) override {
        return m_pInner->put_accValue(v, s);
    }

    // IOleWindow: lets a client find the window the object stands for.
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* phwnd) override {
        if (phwnd == nullptr) {
            return E_POINTER;
        }
        *phwnd = m_hWnd;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  private:
    ~CNamedAccessible() = default;

    // Our answers about the window itself, asked afresh; nothing for a child or a window gone.
    std::optional<CAccessibleSelf> Self(const VARIANT& v) const {
        CAccessibleSelf self;
        if (IsSelf(v) && IsWindow(m_hWnd) && m_source(m_hWnd, self)) {
            return self;
        }
        return std::nullopt;
    }

    std::atomic<ULONG> m_nRefs{1};
    HWND m_hWnd;
    CComPtr<IAccessible> m_pInner;
    AccessibleSource m_source;
    AccessibleAction m_action;
};

} // namespace

LRESULT AnswerGetObject(HWND hWnd, WPARAM wParam, LPARAM lParam, AccessibleSource source, AccessibleAction action) {
    // The object id travels as a DWORD; on 64-bit it may or may not arrive sign-extended.
    if (static_cast<LONG>(static_cast<DWORD>(lParam)) != OBJID_CLIENT || source == nullptr) {
        return 0;
    }
    const COleAccFunctions& acc = OleAcc();
    if (!acc.Loaded()) {
        return 0;
    }
    CComPtr<IAccessible> inner;
    if (FAILED(LogIfFailed("CreateStdAccessibleObject",
                           inner.KeepIfSucceeded(acc.pfnCreateStdAccessibleObject(hWnd, OBJID_CLIENT, kIidAccessible,
                                                                                  inner.PutVoid())))) ||
        !inner) {
        return 0;
    }
    CComPtr<IAccessible> named;
    named.Attach(new (std::nothrow) CNamedAccessible(hWnd, std::move(inner), source, action));
    if (!named) {
        return 0;
    }
    // The result holds its own reference to the object (or none, when it failed).
    const LRESULT result = acc.pfnLresultFromObject(kIidAccessible, wParam, named.Get());
    if (result < 0) {
        LogIfFailed("LresultFromObject", HRESULT(result));
        return 0;
    }
    return result;
}

} // namespace tavoro
