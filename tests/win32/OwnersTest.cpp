// The owning COM pointer and the handle owners: every reference and handle let go exactly once,
// on every path, and none taken from a call that failed.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <utility>

#include "fw/ComPtr.h"
#include "fw/Handle.h"

using namespace tavoro;

namespace {

constexpr IID kIidCounted = {0x5a1e2b3c, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};

// Counts its references; answers QueryInterface as told.
class CCounted : public IUnknown {
  public:
    enum class Answer { give, refuseLeavingGarbage, succeedWithNull };
    Answer m_answer = Answer::give;
    ULONG m_nRefs = 1;
    int m_nReleasesAtZero = 0;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        switch (m_answer) {
        case Answer::refuseLeavingGarbage:
            *ppv = reinterpret_cast<void*>(0xBAD); // a broken object: garbage on failure
            return E_NOINTERFACE;
        case Answer::succeedWithNull:
            *ppv = nullptr;
            return S_FALSE;
        case Answer::give:
            break;
        }
        if (!IsEqualIID(riid, kIidCounted) && !IsEqualIID(riid, IID_IUnknown)) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = this;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_nRefs; }
    STDMETHODIMP_(ULONG) Release() override {
        if (m_nRefs == 0) {
            ++m_nReleasesAtZero; // one release too many
            return 0;
        }
        return --m_nRefs;
    }
};

} // namespace

TEST(CComPtr, SharingCopyingMovingAndResettingCountEveryReferenceOnce) {
    CCounted object;
    {
        CComPtr<IUnknown> a(&object);
        EXPECT_EQ(object.m_nRefs, 2u);
        CComPtr<IUnknown> b = a;
        EXPECT_EQ(object.m_nRefs, 3u);
        CComPtr<IUnknown> c = std::move(b);
        EXPECT_EQ(object.m_nRefs, 3u);
        EXPECT_FALSE(b);
        b = c; // copy-assign over an empty one
        EXPECT_EQ(object.m_nRefs, 4u);
        b = b; // onto itself
        EXPECT_EQ(object.m_nRefs, 4u);
        c.Reset();
        EXPECT_EQ(object.m_nRefs, 3u);
        IUnknown* raw = a.Detach();
        EXPECT_EQ(object.m_nRefs, 3u);
        c.Attach(raw); // takes the reference over: no count of its own
        EXPECT_EQ(object.m_nRefs, 3u);
        IUnknown* out = nullptr;
        ASSERT_EQ(c.CopyTo(&out), S_OK);
        EXPECT_EQ(out, &object);
        EXPECT_EQ(object.m_nRefs, 4u);
        out->Release();
        // Put releases what is held before handing out the slot.
        *b.Put() = nullptr;
        EXPECT_EQ(object.m_nRefs, 2u);
    }
    EXPECT_EQ(object.m_nRefs, 1u);
    EXPECT_EQ(object.m_nReleasesAtZero, 0);
}

TEST(CComPtr, AQueryHoldsTheInterfaceOnlyWhenTheCallSucceededWithOne) {
    CCounted object;
    {
        CComPtr<IUnknown> p;
        EXPECT_EQ(p.QueryFrom(&object, kIidCounted), S_OK);
        EXPECT_EQ(p.Get(), &object);
        EXPECT_EQ(object.m_nRefs, 2u);
        // A second query lets go of the first interface.
        EXPECT_EQ(p.QueryFrom(&object, IID_IDispatch), E_NOINTERFACE);
        EXPECT_FALSE(p);
        EXPECT_EQ(object.m_nRefs, 1u);

        object.m_answer = CCounted::Answer::refuseLeavingGarbage;
        EXPECT_EQ(p.QueryFrom(&object, kIidCounted), E_NOINTERFACE);
        EXPECT_FALSE(p) << "took the garbage a failed call left";

        object.m_answer = CCounted::Answer::succeedWithNull;
        EXPECT_EQ(p.QueryFrom(&object, kIidCounted), S_FALSE);
        EXPECT_FALSE(p);

        EXPECT_EQ(p.QueryFrom(nullptr, kIidCounted), E_POINTER);
        object.m_answer = CCounted::Answer::give;
        EXPECT_EQ(ComQuery<IUnknown>(&object, kIidCounted).Get(), &object);
    }
    EXPECT_EQ(object.m_nRefs, 1u);
    EXPECT_EQ(object.m_nReleasesAtZero, 0);
}

TEST(HandleOwners, EachClosesItsHandleOnceWithTheRightFunction) {
    // A kernel object: gone once its last handle closes, which a second name lookup shows.
    const std::wstring name = L"TavoroOwnersTest" + std::to_wstring(GetCurrentProcessId());
    {
        CHandle event(CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
        ASSERT_TRUE(event);
        CHandle moved = std::move(event);
        EXPECT_FALSE(event);
        HANDLE probe = OpenEventW(SYNCHRONIZE, FALSE, name.c_str());
        ASSERT_NE(probe, nullptr) << "closed by the move";
        CloseHandle(probe);
    }
    EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, name.c_str()), nullptr) << "the event outlived its owner";

    // A file opened without sharing cannot be opened again until its owner has closed it.
    wchar_t temp[MAX_PATH + 1] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    const std::wstring path = std::wstring(temp) + L"tavoro-owners-" + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    auto openShared = [&] {
        return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    };
    {
        const CFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        ASSERT_TRUE(file);
        HANDLE again = openShared();
        EXPECT_EQ(again, INVALID_HANDLE_VALUE) << "the file was not held";
        if (again != INVALID_HANDLE_VALUE) {
            CloseHandle(again);
        }
        WIN32_FIND_DATAW data;
        const CFindHandle find(FindFirstFileW(path.c_str(), &data));
        EXPECT_TRUE(find);
    }
    HANDLE again = openShared();
    EXPECT_NE(again, INVALID_HANDLE_VALUE) << "the file stayed open after its owner went";
    if (again != INVALID_HANDLE_VALUE) {
        CloseHandle(again);
    }
    DeleteFileW(path.c_str());

    // Files and finds use INVALID_HANDLE_VALUE for "none": an owner of a failed open is empty.
    const CFileHandle missing(CreateFileW(L"Z:\\no\\such\\file.tavoro", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                          nullptr));
    EXPECT_FALSE(missing);
    WIN32_FIND_DATAW found;
    const CFindHandle none(FindFirstFileW(L"Z:\\no\\such\\*.tavoro", &found));
    EXPECT_FALSE(none);

    // A menu is destroyed with its owner, and Reset replaces it.
    HMENU first = CreatePopupMenu();
    HMENU second = CreatePopupMenu();
    {
        CMenu menu(first);
        menu.Reset(second);
        EXPECT_FALSE(IsMenu(first));
        EXPECT_TRUE(IsMenu(second));
        HMENU kept = menu.Detach();
        EXPECT_EQ(kept, second);
    }
    EXPECT_TRUE(IsMenu(second)) << "destroyed after Detach";
    DestroyMenu(second);
}

namespace {

int g_nHookCalls = 0;
LRESULT CALLBACK CountingHook(int nCode, WPARAM wParam, LPARAM lParam) {
    if (nCode >= 0) {
        ++g_nHookCalls;
    }
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
}

// Posts a message to this thread and takes it: what a message hook of the thread sees.
void PassOneMessage() {
    PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

} // namespace

TEST(HandleOwners, AHookIsTakenOffWithItsOwner) {
    g_nHookCalls = 0;
    {
        const CHook hook(SetWindowsHookExW(WH_GETMESSAGE, &CountingHook, nullptr, GetCurrentThreadId()));
        ASSERT_TRUE(hook);
        PassOneMessage();
        EXPECT_GT(g_nHookCalls, 0);
    }
    const int before = g_nHookCalls;
    PassOneMessage();
    EXPECT_EQ(g_nHookCalls, before) << "the hook still ran after its owner went";
}
