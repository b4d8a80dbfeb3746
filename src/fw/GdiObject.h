// Owners for GDI objects this program creates, and a guard for selections into a DC.
#pragma once

#include <windows.h>

#include <utility>

namespace tavoro {

// Owns one GDI object (bitmap, region, brush, pen, font) and deletes it when replaced or
// destroyed. Detach hands the object to someone else, e.g. a region given to SetWindowRgn.
template <class H> class CGdiObject {
public:
    CGdiObject() = default;
    explicit CGdiObject(H h) : m_h(h) {}
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;
    CGdiObject(CGdiObject&& other) noexcept : m_h(other.Detach()) {}
    CGdiObject& operator=(CGdiObject&& other) noexcept {
        if (this != &other) {
            Attach(other.Detach());
        }
        return *this;
    }
    ~CGdiObject() { DeleteObject(); }

    H Get() const { return m_h; }
    operator H() const { return m_h; }
    explicit operator bool() const { return m_h != nullptr; }

    // Takes ownership of h, deleting what was held before.
    void Attach(H h) {
        if (h != m_h) {
            DeleteObject();
            m_h = h;
        }
    }
    [[nodiscard]] H Detach() { return std::exchange(m_h, nullptr); }
    void DeleteObject() {
        if (m_h != nullptr) {
            ::DeleteObject(m_h);
            m_h = nullptr;
        }
    }

private:
    H m_h = nullptr;
};

using CBitmap = CGdiObject<HBITMAP>;
using CRgn = CGdiObject<HRGN>;
using CBrush = CGdiObject<HBRUSH>;
using CPen = CGdiObject<HPEN>;
using CFont = CGdiObject<HFONT>;

// A memory device context, deleted with its owner.
class CMemoryDC {
public:
    explicit CMemoryDC(HDC hCompatible) : m_hDC(CreateCompatibleDC(hCompatible)) {}
    CMemoryDC(const CMemoryDC&) = delete;
    CMemoryDC& operator=(const CMemoryDC&) = delete;
    ~CMemoryDC() {
        if (m_hDC != nullptr) {
            DeleteDC(m_hDC);
        }
    }
    operator HDC() const { return m_hDC; }
    explicit operator bool() const { return m_hDC != nullptr; }

private:
    HDC m_hDC;
};

// A window's device context (the screen's for a null window) for one scope, released on every
// path out of it.
class CScopedGetDC {
public:
    explicit CScopedGetDC(HWND hWnd) : m_hWnd(hWnd), m_hDC(GetDC(hWnd)) {}
    CScopedGetDC(const CScopedGetDC&) = delete;
    CScopedGetDC& operator=(const CScopedGetDC&) = delete;
    ~CScopedGetDC() {
        if (m_hDC != nullptr) {
            ReleaseDC(m_hWnd, m_hDC);
        }
    }
    operator HDC() const { return m_hDC; }
    explicit operator bool() const { return m_hDC != nullptr; }

private:
    HWND m_hWnd;
    HDC m_hDC;
};

// Selects an object into a DC for one scope and puts the previous one back, so the object
// can be deleted afterwards (GDI does not delete objects that are still selected).
class CSelectObject {
public:
    CSelectObject(HDC hDC, HGDIOBJ hObject) : m_hDC(hDC), m_hOld(SelectObject(hDC, hObject)) {}
    CSelectObject(const CSelectObject&) = delete;
    CSelectObject& operator=(const CSelectObject&) = delete;
    ~CSelectObject() {
        if (m_hOld != nullptr && m_hOld != HGDI_ERROR) {
            SelectObject(m_hDC, m_hOld);
        }
    }

private:
    HDC m_hDC;
    HGDIOBJ m_hOld;
};

} // namespace tavoro
