// Running at log-on on the real registry: the values as the system stores and reads them, a
// per-machine key a standard user may only read (its access list made so in this test), the
// per-user fallback, and the main dialog's menu item, whose check mark follows the registry.
#include <gtest/gtest.h>

#include <windows.h>

#include <sddl.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MessageBoxWatcher.h"
#include "TestText.h"
#include "platform/ModulePath.h"
#include "platform/RunAtStartupRegistry.h"
#include "platform/Settings.h"
#include "platform/SingleInstance.h"
#include "browser/BrowserHost.h"
#include "platform/WideString.h"
#include "mainwnd/QuillamDlg.h"

using namespace tavoro;
using tavoro::test::Narrow;

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::wstring kScratch = L"Software\\TavoroRunAtStartupTest" + std::to_wstring(GetCurrentProcessId());
const std::wstring kMachineRun = kScratch + L"\\Machine\\Run";
const std::wstring kUserRun = kScratch + L"\\User\\Run";
const std::wstring kMachineState = kScratch + L"\\Machine\\State";
const std::wstring kUserState = kScratch + L"\\User\\State";

// The real registry with both hives' Run and start-up state keys moved to scratch keys of this
// test, so nothing of the machine's real Run key is touched (Wine starts what is there with the
// prefix).
class CScratchRegistry : public IRegistry {
  public:
    std::vector<std::string> m_opens;
    std::unique_ptr<IRegistryKey> OpenKey(RegHive hive, std::u16string_view path, RegAccess access) override {
        m_opens.push_back(std::string(hive == RegHive::localMachine ? "machine" : "user") +
                          (access == RegAccess::read ? " read" : " write"));
        EXPECT_TRUE(path == kRunKeyPath || path == kStartupApprovedKeyPath);
        const bool machine = hive == RegHive::localMachine;
        const std::wstring& key = path == kRunKeyPath ? (machine ? kMachineRun : kUserRun)
                                                      : (machine ? kMachineState : kUserState);
        return m_real.OpenKey(RegHive::currentUser, ToU16(key), access);
    }

  private:
    CWin32Registry m_real;
};

struct RawValue {
    DWORD type;
    Bytes data;
};

std::optional<RawValue> ReadRaw(HKEY root, const std::wstring& key, const wchar_t* name) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    DWORD type = 0, cb = 0;
    std::optional<RawValue> out;
    if (RegQueryValueExW(h, name, nullptr, &type, nullptr, &cb) == ERROR_SUCCESS) {
        Bytes data(cb);
        if (RegQueryValueExW(h, name, nullptr, &type, data.data(), &cb) == ERROR_SUCCESS) {
            data.resize(cb);
            out = RawValue{type, data};
        }
    }
    RegCloseKey(h);
    return out;
}

void WriteRaw(const std::wstring& key, DWORD type, const Bytes& data, const wchar_t* name = L"tavoro") {
    HKEY h = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr),
        ERROR_SUCCESS);
    // A character follows the data in memory: the system counts in a terminator the caller
    // forgot when the character after the data is a null one, and an unterminated string must
    // stay unterminated.
    Bytes buffer = data;
    buffer.insert(buffer.end(), {'Z', 0});
    ASSERT_EQ(RegSetValueExW(h, name, 0, type, buffer.data(), DWORD(data.size())), ERROR_SUCCESS);
    RegCloseKey(h);
}

Bytes Utf16(const std::wstring& s, bool terminator = true) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.c_str());
    return Bytes(p, p + (s.size() + (terminator ? 1 : 0)) * sizeof(wchar_t));
}

// Sets a key's access list from SDDL; false when the system refused.
bool SetAccess(const std::wstring& key, const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr)) {
        return false;
    }
    HKEY h = nullptr;
    bool ok = RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, WRITE_DAC, &h) == ERROR_SUCCESS;
    if (ok) {
        ok = RegSetKeySecurity(h, DACL_SECURITY_INFORMATION, sd) == ERROR_SUCCESS;
        RegCloseKey(h);
    }
    LocalFree(sd);
    return ok;
}

// Readable, and its access list changeable, but nothing else: a standard user's view of the
// machine's Run key.
constexpr wchar_t kReadOnly[] = L"D:(A;;KRWD;;;WD)";
constexpr wchar_t kFullAccess[] = L"D:(A;;KA;;;WD)";

class RunAtStartupRegistry : public testing::Test {
  protected:
    void SetUp() override {
        for (const std::wstring& key : {kMachineRun, kUserRun, kMachineState, kUserState}) {
            HKEY h = nullptr;
            ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                      &h, nullptr),
                      ERROR_SUCCESS);
            RegCloseKey(h);
        }
    }
    void TearDown() override {
        for (const std::wstring& key : {kMachineRun, kUserRun, kMachineState, kUserState}) {
            SetAccess(key, kFullAccess);
        }
        RegDeleteTreeW(HKEY_CURRENT_USER, kScratch.c_str());
    }
    void DenyWrites(const std::wstring& key) {
        ASSERT_TRUE(SetAccess(key, kReadOnly));
        // The platform refuses a write open now, and still allows reading.
        HKEY h = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_SET_VALUE, &h), ERROR_ACCESS_DENIED);
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_QUERY_VALUE, &h), ERROR_SUCCESS);
        RegCloseKey(h);
    }

    CScratchRegistry m_registry;
};

const std::u16string kExe = u"C:\\Program Files\\\u6dd8\u89c6\u9891\\Tavoro.exe";

} // namespace

TEST_F(RunAtStartupRegistry, WritesExactlyTheQuotedPathAndDashHAsATerminatedString) {
    EXPECT_TRUE(ToggleRunAtStartup(m_registry, false, kExe));
    const std::optional<RawValue> v = ReadRaw(HKEY_CURRENT_USER, kMachineRun, L"tavoro");
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->type, DWORD(REG_SZ));
    EXPECT_EQ(v->data, Utf16(L"\"C:\\Program Files\\\u6dd8\u89c6\u9891\\Tavoro.exe\" -h"));
    EXPECT_FALSE(ReadRaw(HKEY_CURRENT_USER, kUserRun, L"tavoro").has_value());

    EXPECT_FALSE(ToggleRunAtStartup(m_registry, true, kExe));
    EXPECT_FALSE(ReadRaw(HKEY_CURRENT_USER, kMachineRun, L"tavoro").has_value());
    // Removed from outside in the meantime: turning off changes nothing and reads off.
    EXPECT_FALSE(ToggleRunAtStartup(m_registry, true, kExe));
}

TEST_F(RunAtStartupRegistry, AnExecutablePathOfAnyLengthIsStoredWhole) {
    std::u16string deep = u"C:\\";
    while (deep.size() < 400) {
        deep += u"\u6df1\u5c42\u6587\u4ef6\u5939\\";
    }
    deep += u"Tavoro.exe";
    EXPECT_TRUE(ToggleRunAtStartup(m_registry, false, deep));
    const std::optional<RawValue> v = ReadRaw(HKEY_CURRENT_USER, kMachineRun, L"tavoro");
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->data, Utf16(L"\"" + ToWide(deep) + L"\" -h"));
    EXPECT_FALSE(ToggleRunAtStartup(m_registry, true, deep));
}

TEST_F(RunAtStartupRegistry, WhatCountsAsOnReadAsTheSystemStoresIt) {
    const std::wstring exe = ToWide(kExe);
    const struct {
        const char* name;
        DWORD type;
        Bytes data;
        bool on;
    } cases[] = {
        {"the program's own value", REG_SZ, Utf16(L"\"" + exe + L"\" -h"), true},
        {"another letter case, unquoted, a dot segment", REG_SZ,
         Utf16(L"c:\\PROGRAM FILES\\.\\\u6dd8\u89c6\u9891\\tavoro.EXE -h"), true},
        {"REG_EXPAND_SZ naming it", REG_EXPAND_SZ, Utf16(L"\"" + exe + L"\""), true},
        {"REG_SZ naming another program", REG_SZ, Utf16(L"notepad.exe"), false},
        {"REG_SZ naming an old install", REG_SZ, Utf16(L"\"C:\\Old\\Tavoro.exe\" -h"), false},
        {"empty REG_SZ", REG_SZ, {}, false},
        {"REG_DWORD", REG_DWORD, {1, 0, 0, 0}, false},
        {"REG_SZ stored without its terminating null", REG_SZ, Utf16(L"\"" + exe + L"\" -h", false), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteRaw(kMachineRun, c.type, c.data);
        const std::optional<RawValue> stored = ReadRaw(HKEY_CURRENT_USER, kMachineRun, L"tavoro");
        ASSERT_TRUE(stored.has_value());
        ASSERT_EQ(stored->data, c.data) << "the value was not stored as given";
        m_registry.m_opens.clear();
        EXPECT_EQ(IsRunAtStartup(m_registry, kExe, &Win32PathKey), c.on);
        for (const std::string& open : m_registry.m_opens) {
            EXPECT_NE(open.find(" read"), std::string::npos) << open;
        }
    }
}

TEST(Win32PathKey, ResolvesAndFoldsCaseAsFileNamesCompare) {
    EXPECT_EQ(Win32PathKey(u"c:\\a\\..\\Program Files\\.\\x.exe"), u"C:\\PROGRAM FILES\\X.EXE");
    EXPECT_EQ(Win32PathKey(u"C:/Program Files/X.exe"), Win32PathKey(u"c:\\program files\\x.EXE"));
    // Letters beyond ASCII fold too.
    EXPECT_EQ(Win32PathKey(u"C:\\\u00e9t\u00e9\\\u0434.exe"), u"C:\\\u00c9T\u00c9\\\u0414.EXE");
    std::u16string deep = u"C:\\";
    while (deep.size() < 400) {
        deep += u"\u6df1\u5c42\u6587\u4ef6\u5939\\";
    }
    EXPECT_EQ(Win32PathKey(deep + u"a.exe"), deep + u"A.EXE");
}

TEST_F(RunAtStartupRegistry, AStandardUserSeesTheMachinesValueAndRegistersPerUser) {
    const Bytes own = Utf16(L"\"" + ToWide(kExe) + L"\" -h");
    WriteRaw(kMachineRun, REG_SZ, own);
    DenyWrites(kMachineRun);
    DenyWrites(kMachineState);
    // Read-only opens see the value a standard user cannot change.
    EXPECT_TRUE(IsRunAtStartup(m_registry, kExe, &Win32PathKey));
    // Turning it off: the machine's value stays, disabled for this user as the system's
    // start-up manager does, and the mark is off.
    EXPECT_FALSE(ToggleRunAtStartup(m_registry, true, kExe, &Win32PathKey));
    ASSERT_TRUE(ReadRaw(HKEY_CURRENT_USER, kMachineRun, L"tavoro").has_value());
    std::optional<RawValue> state = ReadRaw(HKEY_CURRENT_USER, kUserState, L"tavoro");
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->type, DWORD(REG_BINARY));
    ASSERT_EQ(state->data.size(), 12u);
    EXPECT_EQ(state->data[0] & 1, 1);
    // On again: the user's disabled state goes, and the machine's value runs; no user copy.
    EXPECT_TRUE(ToggleRunAtStartup(m_registry, false, kExe, &Win32PathKey));
    EXPECT_FALSE(ReadRaw(HKEY_CURRENT_USER, kUserState, L"tavoro").has_value());
    EXPECT_FALSE(ReadRaw(HKEY_CURRENT_USER, kUserRun, L"tavoro").has_value());

    // Disabled for this user by the system's start-up manager: off.
    WriteRaw(kUserState, REG_BINARY, {3, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_FALSE(IsRunAtStartup(m_registry, kExe, &Win32PathKey));

    // Without a machine value, turning it on writes the user's key instead.
    ASSERT_TRUE(SetAccess(kMachineRun, kFullAccess));
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kMachineRun.c_str(), L"tavoro");
    DenyWrites(kMachineRun);
    EXPECT_TRUE(ToggleRunAtStartup(m_registry, false, kExe, &Win32PathKey));
    EXPECT_FALSE(ReadRaw(HKEY_CURRENT_USER, kMachineRun, L"tavoro").has_value());
    EXPECT_FALSE(ReadRaw(HKEY_CURRENT_USER, kUserState, L"tavoro").has_value());
    const std::optional<RawValue> v = ReadRaw(HKEY_CURRENT_USER, kUserRun, L"tavoro");
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->type, DWORD(REG_SZ));
    EXPECT_EQ(v->data, own);
    EXPECT_FALSE(ToggleRunAtStartup(m_registry, true, kExe, &Win32PathKey));
    EXPECT_FALSE(ReadRaw(HKEY_CURRENT_USER, kUserRun, L"tavoro").has_value());

    // No write anywhere: the mark stays off, the registry unchanged.
    DenyWrites(kUserRun);
    EXPECT_FALSE(ToggleRunAtStartup(m_registry, false, kExe, &Win32PathKey));
    EXPECT_FALSE(ReadRaw(HKEY_CURRENT_USER, kUserRun, L"tavoro").has_value());
}

namespace {

const std::wstring kRunKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::wstring kStateKey = ToWide(kStartupApprovedKeyPath);

// Keeps whatever the machine's and the user's real Run and start-up state keys hold under
// "tavoro" and puts it back, so a test that goes through the real keys leaves nothing behind.
class CRealRunKeysGuard {
  public:
    CRealRunKeysGuard()
        : m_machine(ReadRaw(HKEY_LOCAL_MACHINE, kRunKey, L"tavoro")),
          m_user(ReadRaw(HKEY_CURRENT_USER, kRunKey, L"tavoro")),
          m_machineState(ReadRaw(HKEY_LOCAL_MACHINE, kStateKey, L"tavoro")),
          m_userState(ReadRaw(HKEY_CURRENT_USER, kStateKey, L"tavoro")) {
        Remove();
    }
    ~CRealRunKeysGuard() {
        Remove();
        Put(HKEY_LOCAL_MACHINE, m_machine);
        Put(HKEY_CURRENT_USER, m_user);
        Put(HKEY_LOCAL_MACHINE, m_machineState, kStateKey);
        Put(HKEY_CURRENT_USER, m_userState, kStateKey);
    }
    static void Remove() {
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            RegDeleteKeyValueW(root, kRunKey.c_str(), L"tavoro");
            RegDeleteKeyValueW(root, kStateKey.c_str(), L"tavoro");
        }
    }
    static void Put(HKEY root, const std::optional<RawValue>& v, const std::wstring& key = kRunKey) {
        HKEY h = nullptr;
        if (v && RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr) ==
                     ERROR_SUCCESS) {
            RegSetValueExW(h, L"tavoro", 0, v->type, v->data.data(), DWORD(v->data.size()));
            RegCloseKey(h);
        }
    }

  private:
    std::optional<RawValue> m_machine, m_user, m_machineState, m_userState;
};

constexpr UINT_PTR kCheckTimer = 1;

// The main dialog, reading and toggling the item once its loop runs.
class CRunDlg : public CQuillamDlg {
  public:
    CRunDlg() : CRunDlg({L"TavoroRunAtStartupTest", L"", ResolveSkinPath(GetModuleDirectory())}) {}
    explicit CRunDlg(CQuillamDlgStartup startup) : CQuillamDlg(std::move(startup)) {}
    using CQuillamDlg::m_trayIcon;
    using CWnd::m_hWnd;
    std::function<void(CRunDlg&)> m_check;

    bool Checked() {
        return (GetMenuState(m_trayIcon.GetPopupMenu(), ID_TRAY_RUNATSTARTUP, MF_BYCOMMAND) & MF_CHECKED) !=
               0;
    }
    // Chooses the item, as the tray menu does; the mark it shows afterwards.
    bool Choose() {
        ::SendMessageW(m_hWnd, WM_COMMAND, ID_TRAY_RUNATSTARTUP, 0);
        return Checked();
    }

  protected:
    BOOL OnInitDialog() override {
        const BOOL result = CQuillamDlg::OnInitDialog();
        SetTimer(m_hWnd, kCheckTimer, 200, nullptr);
        return result;
    }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_TIMER && wParam == kCheckTimer) {
            KillTimer(m_hWnd, kCheckTimer);
            if (m_check) {
                m_check(*this);
            }
            PostMessageW(m_hWnd, WM_COMMAND, ID_TRAY_CLOSE, 0);
            return 0;
        }
        return CQuillamDlg::WindowProc(msg, wParam, lParam);
    }
};

std::wstring OwnValue() {
    return L"\"" + GetModuleFileNameString() + L"\" -h";
}

} // namespace

TEST(RunAtStartupMenuItem, StartsCheckedByTheRegistryAndFollowsItAfterEveryChoice) {
    CBrowserHost::RegisterWindowClass();
    tavoro::test::CMessageBoxWatcher watcher; // no Skins folder beside the test program
    CRealRunKeysGuard guard;
    const struct {
        const char* name;
        std::optional<RawValue> preset;
        bool checkedAtStart;
    } starts[] = {
        {"nothing", std::nullopt, false},
        {"this program's value", RawValue{REG_SZ, Utf16(OwnValue())}, true},
        {"an old install's value", RawValue{REG_SZ, Utf16(L"\"C:\\Old\\Tavoro.exe\" -h")}, false},
        {"REG_DWORD", RawValue{REG_DWORD, {1, 0, 0, 0}}, false},
    };
    for (const auto& s : starts) {
        SCOPED_TRACE(s.name);
        CRealRunKeysGuard::Remove();
        CRealRunKeysGuard::Put(HKEY_LOCAL_MACHINE, s.preset);
        std::vector<bool> marks;
        std::vector<std::optional<RawValue>> values;
        CRunDlg dlg;
        dlg.m_check = [&](CRunDlg& d) {
            marks.push_back(d.Checked());
            for (int i = 0; i < 2; ++i) {
                marks.push_back(d.Choose());
                values.push_back(ReadRaw(HKEY_LOCAL_MACHINE, kRunKey, L"tavoro"));
            }
        };
        EXPECT_EQ(dlg.DoModal(), IDOK);
        ASSERT_EQ(marks.size(), 3u);
        EXPECT_EQ(marks[0], s.checkedAtStart);
        // Checked at start: off, then on; unchecked: on, then off.
        EXPECT_EQ(marks[1], !s.checkedAtStart);
        EXPECT_EQ(marks[2], s.checkedAtStart);
        const std::optional<RawValue>& on = s.checkedAtStart ? values[1] : values[0];
        const std::optional<RawValue>& off = s.checkedAtStart ? values[0] : values[1];
        ASSERT_TRUE(on.has_value());
        EXPECT_EQ(on->type, DWORD(REG_SZ));
        EXPECT_EQ(on->data, Utf16(OwnValue())) << Narrow(OwnValue());
        EXPECT_FALSE(off.has_value());
    }
}

TEST(RunAtStartupMenuItem, WorksOnTheRegistryAndTheProgramItsStartUpFactsName) {
    CBrowserHost::RegisterWindowClass();
    tavoro::test::CMessageBoxWatcher watcher;
    CRealRunKeysGuard guard;
    CRealRunKeysGuard::Remove();
    RegDeleteTreeW(HKEY_CURRENT_USER, kScratch.c_str());
    const std::wstring exe = L"C:\\Elsewhere\\\u6dd8\u89c6\u9891\\Tavoro.exe";
    const std::wstring value = L"\"" + exe + L"\" -h";
    WriteRaw(kMachineRun, REG_SZ, Utf16(value));

    CScratchRegistry registry;
    CQuillamDlgStartup startup{L"TavoroRunAtStartupTest", L"", ResolveSkinPath(GetModuleDirectory())};
    startup.pRegistry = &registry;
    startup.strExePath = exe;
    std::vector<bool> marks;
    std::optional<RawValue> afterOff, afterOn;
    CRunDlg dlg(std::move(startup));
    dlg.m_check = [&](CRunDlg& d) {
        marks.push_back(d.Checked());
        marks.push_back(d.Choose());
        afterOff = ReadRaw(HKEY_CURRENT_USER, kMachineRun, L"tavoro");
        marks.push_back(d.Choose());
        afterOn = ReadRaw(HKEY_CURRENT_USER, kMachineRun, L"tavoro");
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(marks, (std::vector<bool>{true, false, true}));
    EXPECT_FALSE(afterOff.has_value());
    ASSERT_TRUE(afterOn.has_value());
    EXPECT_EQ(afterOn->data, Utf16(value)) << "the value does not name the program the dialog was given";
    EXPECT_FALSE(registry.m_opens.empty());
    // The machine's and the user's real Run keys were never touched.
    EXPECT_FALSE(ReadRaw(HKEY_LOCAL_MACHINE, kRunKey, L"tavoro").has_value());
    EXPECT_FALSE(ReadRaw(HKEY_CURRENT_USER, kRunKey, L"tavoro").has_value());
    RegDeleteTreeW(HKEY_CURRENT_USER, kScratch.c_str());
}

namespace {

// Makes a real Run key refuse writes for as long as it lives, then gives it back its access list.
class CDenyWritesGuard {
  public:
    CDenyWritesGuard(HKEY root, const std::wstring& key) : m_root(root), m_key(key) {
        HKEY h = nullptr;
        if (RegOpenKeyExW(root, key.c_str(), 0, READ_CONTROL, &h) != ERROR_SUCCESS) {
            return;
        }
        DWORD cb = 0;
        RegGetKeySecurity(h, DACL_SECURITY_INFORMATION, nullptr, &cb);
        m_saved.resize(cb);
        const bool saved =
            cb > 0 && RegGetKeySecurity(h, DACL_SECURITY_INFORMATION, m_saved.data(), &cb) == ERROR_SUCCESS;
        RegCloseKey(h);
        PSECURITY_DESCRIPTOR sd = nullptr;
        if (!saved ||
            !ConvertStringSecurityDescriptorToSecurityDescriptorW(kReadOnly, SDDL_REVISION_1, &sd, nullptr)) {
            return;
        }
        if (RegOpenKeyExW(root, key.c_str(), 0, WRITE_DAC, &h) == ERROR_SUCCESS) {
            m_bDenied = RegSetKeySecurity(h, DACL_SECURITY_INFORMATION, sd) == ERROR_SUCCESS;
            RegCloseKey(h);
        }
        LocalFree(sd);
    }
    ~CDenyWritesGuard() {
        HKEY h = nullptr;
        if (m_bDenied && RegOpenKeyExW(m_root, m_key.c_str(), 0, WRITE_DAC, &h) == ERROR_SUCCESS) {
            RegSetKeySecurity(h, DACL_SECURITY_INFORMATION, m_saved.data());
            RegCloseKey(h);
        }
    }
    bool Denied() const { return m_bDenied; }

  private:
    HKEY m_root;
    std::wstring m_key;
    std::vector<std::uint8_t> m_saved;
    bool m_bDenied = false;
};

} // namespace

TEST(RunAtStartupMenuItem, AStandardUsersChoiceLandsInTheUsersKeyAndARefusalLeavesTheMarkOff) {
    CBrowserHost::RegisterWindowClass();
    tavoro::test::CMessageBoxWatcher watcher;
    CRealRunKeysGuard guard;
    CDenyWritesGuard machine(HKEY_LOCAL_MACHINE, kRunKey);
    ASSERT_TRUE(machine.Denied());
    std::vector<bool> marks;
    std::optional<RawValue> userValue, machineValue, userValueWhileDenied;
    CRunDlg dlg;
    dlg.m_check = [&](CRunDlg& d) {
        marks.push_back(d.Checked());
        {
            // Neither key takes the value: the choice changes nothing, and the mark says so.
            CDenyWritesGuard user(HKEY_CURRENT_USER, kRunKey);
            ASSERT_TRUE(user.Denied());
            marks.push_back(d.Choose());
            userValueWhileDenied = ReadRaw(HKEY_CURRENT_USER, kRunKey, L"tavoro");
        }
        marks.push_back(d.Choose());
        userValue = ReadRaw(HKEY_CURRENT_USER, kRunKey, L"tavoro");
        machineValue = ReadRaw(HKEY_LOCAL_MACHINE, kRunKey, L"tavoro");
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(marks, (std::vector<bool>{false, false, true}));
    EXPECT_FALSE(userValueWhileDenied.has_value());
    EXPECT_FALSE(machineValue.has_value());
    ASSERT_TRUE(userValue.has_value());
    EXPECT_EQ(userValue->type, DWORD(REG_SZ));
    EXPECT_EQ(userValue->data, Utf16(OwnValue()));
}
