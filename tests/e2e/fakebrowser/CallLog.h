// The double's record of what was done to it: one line per call, written to the file named by
// TAVORO_FAKE_BROWSER_LOG (a Windows path) the moment it happens, so a test reading the file
// from outside sees every line written so far even if the process dies next.
//
// A line is "<seq> <pid> <object> <what> key=value ...". <what> is "Interface::Method" for a
// call made on the double and ">Interface::Method" for a call the double made on its host.
// Values hold no blanks: text is UTF-8 with blanks, '%' and controls written as %XX.
#pragma once

#include <windows.h>

#include <string>

namespace fakebrowser {

// Writes one line: object, what, then the key=value text (may be empty).
void Log(const std::string& object, const std::string& what, const std::string& details = {});

std::string Hex(unsigned long long value);
std::string Hr(HRESULT hr);
std::string Dec(long long value);
std::string Handle(const void* h);
// Text as a value: UTF-8, with blanks, '%', '=' and control characters escaped as %XX.
std::string Text(const wchar_t* text);
std::string Text(const std::wstring& text);
std::string IidName(REFIID riid);
std::string RectText(const RECT* rc);
std::string ClassOf(HWND hWnd);
// A short name for window messages the double cares about, otherwise the number in hex.
std::string MessageName(UINT msg);

// Every object of the double carries a name and a count, and is listed while it lives, so a
// test can see what the host still holds when it should hold nothing.
class CTracked {
  public:
    explicit CTracked(std::string strName);
    virtual ~CTracked();
    CTracked(const CTracked&) = delete;
    CTracked& operator=(const CTracked&) = delete;

    ULONG TrackedAddRef();
    // Deletes the object when the count reaches zero.
    ULONG TrackedRelease();
    const std::string& Name() const { return m_strName; }
    LONG Refs() const { return m_nRefs; }

  private:
    std::string m_strName;
    LONG m_nRefs = 1; // the creator's reference
};

// References the double holds on its host's objects, counted by label.
void HoldHostRef(const std::string& label);
void DropHostRef(const std::string& label);

// Lines "outstanding", "held" and one "summary" with the totals, tagged with when.
void LogOutstanding(const std::string& when);
int LiveObjects();

// A counted reference to one of the host's objects; every take and drop is logged by label.
template <class T> class CHostRef {
  public:
    explicit CHostRef(std::string label) : m_label(std::move(label)) {}
    ~CHostRef() { Reset(); }
    CHostRef(const CHostRef&) = delete;
    CHostRef& operator=(const CHostRef&) = delete;

    // Takes a new reference on p (may be null) and drops the old one.
    void Reset(T* p = nullptr) {
        if (p != nullptr) {
            p->AddRef();
            HoldHostRef(m_label);
        }
        T* old = m_p;
        m_p = p;
        if (old != nullptr) {
            DropHostRef(m_label);
            old->Release();
        }
    }
    // Takes over a reference the caller already owns (an out-parameter's).
    void Attach(T* p) {
        Reset();
        m_p = p;
        if (p != nullptr) {
            HoldHostRef(m_label);
        }
    }
    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

  private:
    std::string m_label;
    T* m_p = nullptr;
};

} // namespace fakebrowser
