// An owning COM interface pointer. Interfaces are asked for by an identifier the caller spells
// out: the toolchain's import libraries carry wrong bytes for some of them.
#pragma once

#include <unknwn.h>

#include <cstddef>
#include <utility>

namespace tavoro {

template <class T> class CComPtr {
  public:
    CComPtr() = default;
    CComPtr(std::nullptr_t) {}
    // Shares p: adds a reference of its own.
    explicit CComPtr(T* p) : m_p(p) {
        if (m_p != nullptr) {
            m_p->AddRef();
        }
    }
    CComPtr(const CComPtr& other) : CComPtr(other.m_p) {}
    CComPtr(CComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    CComPtr& operator=(CComPtr other) noexcept {
        std::swap(m_p, other.m_p);
        return *this;
    }
    ~CComPtr() { Reset(); }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

    // The slot for a call that hands out a new reference; whatever was held is released first.
    // Pass the call's result to KeepIfSucceeded: a failed call may leave anything in the slot.
    T** Put() {
        Reset();
        return &m_p;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }
    // After a call that filled Put()'s slot: what a failed call left there is dropped, never
    // released. Returns hr.
    HRESULT KeepIfSucceeded(HRESULT hr) {
        if (FAILED(hr)) {
            (void)Detach();
        }
        return hr;
    }
    // Takes over a reference the caller holds.
    void Attach(T* p) {
        Reset();
        m_p = p;
    }
    [[nodiscard]] T* Detach() { return std::exchange(m_p, nullptr); }
    void Reset() {
        if (T* p = std::exchange(m_p, nullptr)) {
            p->Release();
        }
    }

    // Asks p for the interface iid; the call's own result (E_POINTER for a null p). Holds the
    // interface only when the call succeeded: a failed call hands out nothing, whatever it left
    // in its out-parameter. A call may succeed and give no pointer: check the pointer too.
    HRESULT QueryFrom(IUnknown* p, REFIID iid) {
        Reset();
        if (p == nullptr) {
            return E_POINTER;
        }
        void* pv = nullptr;
        const HRESULT hr = p->QueryInterface(iid, &pv);
        if (SUCCEEDED(hr)) {
            m_p = static_cast<T*>(pv);
        }
        return hr;
    }
    // Hands a new reference to the caller's out-parameter.
    HRESULT CopyTo(T** pp) const {
        if (pp == nullptr) {
            return E_POINTER;
        }
        *pp = m_p;
        if (m_p != nullptr) {
            m_p->AddRef();
        }
        return S_OK;
    }

  private:
    T* m_p = nullptr;
};

// The interface iid of p, owned; empty when p is null or refuses.
template <class T> CComPtr<T> ComQuery(IUnknown* p, REFIID iid) {
    CComPtr<T> result;
    result.QueryFrom(p, iid);
    return result;
}

} // namespace tavoro
