// Owners for the system handles this program opens that are not GDI objects (see GdiObject.h):
// each closes its handle exactly once, on every path, with the function that handle needs.
#pragma once

#include <windows.h>

#include <utility>

namespace tavoro {

template <class Traits> class CUniqueHandle {
  public:
    using Type = typename Traits::Type;

    CUniqueHandle() = default;
    explicit CUniqueHandle(Type h) : m_h(h) {}
    CUniqueHandle(const CUniqueHandle&) = delete;
    CUniqueHandle& operator=(const CUniqueHandle&) = delete;
    CUniqueHandle(CUniqueHandle&& other) noexcept : m_h(other.Detach()) {}
    CUniqueHandle& operator=(CUniqueHandle&& other) noexcept {
        if (this != &other) {
            Reset(other.Detach());
        }
        return *this;
    }
    ~CUniqueHandle() { Reset(); }

    Type Get() const { return m_h; }
    explicit operator bool() const { return m_h != Traits::Invalid(); }
    // Closes what is held and holds h instead.
    void Reset(Type h = Traits::Invalid()) {
        const Type old = std::exchange(m_h, h);
        if (old != Traits::Invalid() && old != h) {
            Traits::Close(old);
        }
    }
    [[nodiscard]] Type Detach() { return std::exchange(m_h, Traits::Invalid()); }

  private:
    Type m_h = Traits::Invalid();
};

// Kernel objects whose "none" is null: semaphores, events, processes, threads.
struct CKernelHandleTraits {
    using Type = HANDLE;
    static Type Invalid() { return nullptr; }
    static void Close(Type h) { CloseHandle(h); }
};
// Files, whose "none" is INVALID_HANDLE_VALUE.
struct CFileHandleTraits {
    using Type = HANDLE;
    static Type Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(Type h) { CloseHandle(h); }
};
struct CFindHandleTraits {
    using Type = HANDLE;
    static Type Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(Type h) { FindClose(h); }
};
struct CMenuTraits {
    using Type = HMENU;
    static Type Invalid() { return nullptr; }
    static void Close(Type h) { DestroyMenu(h); }
};
struct CHookTraits {
    using Type = HHOOK;
    static Type Invalid() { return nullptr; }
    static void Close(Type h) { UnhookWindowsHookEx(h); }
};

// Icons the program made at a size of its own (not the system's shared ones).
struct CIconTraits {
    using Type = HICON;
    static Type Invalid() { return nullptr; }
    static void Close(Type h) { DestroyIcon(h); }
};

using CHandle = CUniqueHandle<CKernelHandleTraits>;
using CFileHandle = CUniqueHandle<CFileHandleTraits>;
using CFindHandle = CUniqueHandle<CFindHandleTraits>;
using CMenu = CUniqueHandle<CMenuTraits>;
using CHook = CUniqueHandle<CHookTraits>;
using CIcon = CUniqueHandle<CIconTraits>;

} // namespace tavoro
