// Running at log-on against a fake registry that behaves as the real one does for a standard
// user or an administrator: keys whose writes are denied still open for reading, a key opened
// for writing cannot be read through, and data that do not fit the reader's buffer are not read.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FakeRegistryKey.h"
#include "core/RunAtStartup.h"

using namespace tavoro;

namespace {

using tavoro::test::Bytes;
using tavoro::test::CFakeKey;
using tavoro::test::Value;

constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegDword = 4;
constexpr std::uint32_t kRegMultiSz = 7;

struct FakeHive {
    bool keyExists = true;
    bool writable = true;
    tavoro::test::Values values;
};

class CFakeRegistry : public IRegistry {
  public:
    FakeHive m_machine, m_user;
    std::vector<std::string> m_opens;

    std::unique_ptr<IRegistryKey> OpenKey(RegHive hive, std::u16string_view path, RegAccess access) override {
        const bool machine = hive == RegHive::localMachine;
        m_opens.push_back(std::string(machine ? "HKLM" : "HKCU") +
                          (access == RegAccess::read ? " read" : " write"));
        FakeHive& h = machine ? m_machine : m_user;
        if (path != u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run") {
            return nullptr;
        }
        if (access == RegAccess::write) {
            if (!h.writable) {
                return nullptr; // access denied
            }
            h.keyExists = true;
        } else if (!h.keyExists) {
            return nullptr;
        }
        return std::make_unique<CFakeKey>(h.values, access);
    }
};

Bytes Utf16Bytes(std::u16string_view text, bool terminator = true) {
    Bytes b;
    for (char16_t c : text) {
        b.push_back(std::uint8_t(c & 0xFF));
        b.push_back(std::uint8_t(c >> 8));
    }
    if (terminator) {
        b.insert(b.end(), {0, 0});
    }
    return b;
}

const std::u16string kExe = u"C:\\Program Files\\\u6dd8\u89c6\u9891\\Tavoro.exe";

// A path of 300 characters: the stored value is longer than the reader's usual 520 bytes.
const std::u16string kDeepExe = [] {
    std::u16string p = u"C:\\";
    while (p.size() < 289) {
        p += u"\u6df1\u5c42\u6587\u4ef6\u5939\\";
    }
    p.resize(289);
    return p + u"\\Tavoro.exe";
}();

} // namespace

TEST(RunAtStartupData, TheQuotedPathThenDashHWithItsTerminator) {
    EXPECT_EQ(RunAtStartupCommand(kExe), u"\"" + kExe + u"\" -h");
    // Little-endian: a character above U+00FF shows its low byte first.
    const Bytes data = RunAtStartupData(u"C:\\\u6dd8.exe");
    const Bytes expected{0x22, 0, 'C', 0, ':',  0, '\\', 0, 0xD8, 0x6D, '.', 0, 'e', 0,
                         'x',  0, 'e', 0, 0x22, 0, ' ',  0, '-',  0,    'h', 0, 0,   0};
    EXPECT_EQ(data, expected);
    // Any length: the path is not cut.
    ASSERT_EQ(kDeepExe.size(), 300u);
    EXPECT_EQ(RunAtStartupData(kDeepExe), Utf16Bytes(u"\"" + kDeepExe + u"\" -h"));
    EXPECT_EQ(RunAtStartupData(kDeepExe).size(), (300u + 6u) * 2u);
}

TEST(CountsAsRunString, OnlyTerminatedStringsUpToTheLimitAndTheProgramsOwnValue) {
    const Bytes own = RunAtStartupData(kDeepExe);
    const Bytes foreignLong = Utf16Bytes(std::u16string(kRunValueReadBytes / 2, u'x')); // 522 bytes
    Bytes atLimit = Utf16Bytes(std::u16string(kRunValueReadBytes / 2 - 1, u'y'));       // 520 bytes
    ASSERT_EQ(atLimit.size(), kRunValueReadBytes);
    const struct {
        const char* name;
        std::uint32_t type;
        Bytes data;
        bool counts;
    } cases[] = {
        {"REG_SZ with any text", kRegSz, Utf16Bytes(u"notepad.exe"), true},
        {"REG_EXPAND_SZ", kRegExpandSz, Utf16Bytes(u"%windir%\\x.exe"), true},
        {"empty REG_SZ", kRegSz, {}, true},
        {"just a terminator", kRegSz, {0, 0}, true},
        {"REG_DWORD", kRegDword, {1, 0, 0, 0}, false},
        {"REG_BINARY holding a string", kRegBinary, Utf16Bytes(u"x.exe"), false},
        {"REG_MULTI_SZ", kRegMultiSz, Utf16Bytes(u"x.exe\0", true), false},
        {"no terminating null", kRegSz, Utf16Bytes(u"x.exe", false), false},
        {"an odd number of bytes", kRegSz, {'x', 0, 0}, false},
        {"a null high byte only", kRegSz, {'x', 0, 'y', 0}, false},
        {"520 bytes, terminated", kRegSz, atLimit, true},
        {"522 bytes of another program", kRegSz, foreignLong, false},
        {"the program's own value of 612 bytes", kRegSz, own, true},
        {"the program's own bytes as REG_BINARY", kRegBinary, own, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CountsAsRunString(c.type, c.data, own), c.counts);
    }
}

namespace {

struct Preset {
    std::optional<Value> machine, user;
    bool machineWritable = true, userWritable = true, userKeyExists = true;
};

CFakeRegistry Make(const Preset& p) {
    CFakeRegistry r;
    r.m_machine.writable = p.machineWritable;
    r.m_user.writable = p.userWritable;
    r.m_user.keyExists = p.userKeyExists;
    if (p.machine) {
        r.m_machine.values[u"tavoro"] = *p.machine;
    }
    if (p.user) {
        r.m_user.values[u"tavoro"] = *p.user;
    }
    return r;
}

const Value kOwn{kRegSz, RunAtStartupData(kExe)};
const Value kOther{kRegSz, Utf16Bytes(u"\"D:\\Old\\Tavoro.exe\" -h")};

} // namespace

TEST(IsRunAtStartup, EitherHiveReadOnlyOpened) {
    const struct {
        const char* name;
        Preset preset;
        bool on;
    } cases[] = {
        {"nothing", {}, false},
        {"the machine's value", {kOwn, {}}, true},
        {"the machine's value, read by a standard user", {kOwn, {}, false, false}, true},
        {"a value naming another program", {kOther, {}}, true},
        {"the user's value", {{}, kOwn}, true},
        {"the user's value, no machine write", {{}, kOwn, false}, true},
        {"a REG_DWORD value", {Value{kRegDword, {1, 0, 0, 0}}, {}}, false},
        {"REG_DWORD in one hive, a string in the other", {Value{kRegDword, {1, 0, 0, 0}}, kOwn}, true},
        {"no terminating null", {Value{kRegSz, Utf16Bytes(u"x.exe", false)}, {}}, false},
        {"260 characters of another program",
         {Value{kRegSz, Utf16Bytes(std::u16string(260, u'x'))}, {}},
         false},
        {"the program's own long value", {Value{kRegSz, RunAtStartupData(kDeepExe)}, {}}, false},
        {"no user Run key", {{}, {}, true, true, false}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeRegistry r = Make(c.preset);
        EXPECT_EQ(IsRunAtStartup(r, kExe), c.on);
        for (const std::string& open : r.m_opens) {
            EXPECT_NE(open.find(" read"), std::string::npos) << open;
        }
    }
    // The long value is this program's own when it runs from that deep folder.
    CFakeRegistry r = Make({Value{kRegSz, RunAtStartupData(kDeepExe)}, {}});
    EXPECT_TRUE(IsRunAtStartup(r, kDeepExe));
}

TEST(ToggleRunAtStartup, TheCheckMarkIsWhatTheRegistryHoldsAfterwards) {
    const Value kDeepOwn{kRegSz, RunAtStartupData(kDeepExe)};
    const struct {
        const char* name;
        Preset preset;
        std::u16string exe;
        bool checked; // the item's mark before the choice
        bool markAfter;
        std::optional<Value> machineAfter, userAfter;
    } cases[] = {
        {"administrator turns it on", {}, kExe, false, true, kOwn, {}},
        {"administrator turns it off", {kOwn, {}}, kExe, true, false, {}, {}},
        {"standard user turns it on: the user's key", {{}, {}, false}, kExe, false, true, {}, kOwn},
        {"standard user turns it off", {{}, kOwn, false}, kExe, true, false, {}, {}},
        {"standard user cannot remove the machine's value: the mark stays",
         {kOther, {}, false},
         kExe,
         true,
         true,
         kOther,
         {}},
        {"no write anywhere: nothing changes, the mark stays off",
         {{}, {}, false, false},
         kExe,
         false,
         false,
         {},
         {}},
        {"removed from outside while checked: off, nothing else changes", {}, kExe, true, false, {}, {}},
        {"a value of another type is replaced",
         {Value{kRegDword, {1, 0, 0, 0}}, {}},
         kExe,
         false,
         true,
         kOwn,
         {}},
        {"another program's path is replaced", {kOther, {}}, kExe, false, true, kOwn, {}},
        {"the machine's value replaces a user copy, so log-on starts it once",
         {{}, kOther},
         kExe,
         false,
         true,
         kOwn,
         {}},
        {"turning off removes both", {kOwn, kOther}, kExe, true, false, {}, {}},
        {"no user Run key yet: made", {{}, {}, false, true, false}, kExe, false, true, {}, kOwn},
        {"from a folder deeper than 260 characters: on", {}, kDeepExe, false, true, kDeepOwn, {}},
        {"from a folder deeper than 260 characters: off", {kDeepOwn, {}}, kDeepExe, true, false, {}, {}},
        {"no known path: nothing written", {}, u"", false, false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeRegistry r = Make(c.preset);
        EXPECT_EQ(ToggleRunAtStartup(r, c.checked, c.exe), c.markAfter);
        const auto at = [](const FakeHive& h) -> std::optional<Value> {
            const auto it = h.values.find(u"tavoro");
            return it != h.values.end() ? std::optional<Value>(it->second) : std::nullopt;
        };
        EXPECT_EQ(at(r.m_machine), c.machineAfter);
        EXPECT_EQ(at(r.m_user), c.userAfter);
        EXPECT_EQ(r.m_machine.values.size() + r.m_user.values.size(),
                  size_t(c.machineAfter.has_value()) + size_t(c.userAfter.has_value()))
            << "only the value named tavoro is touched";
    }
}

TEST(ToggleRunAtStartup, OtherValuesOfTheKeyAreLeftAlone) {
    CFakeRegistry r;
    r.m_machine.values[u"other"] = kOther;
    r.m_user.values[u"other"] = kOther;
    EXPECT_TRUE(ToggleRunAtStartup(r, false, kExe));
    EXPECT_FALSE(ToggleRunAtStartup(r, true, kExe));
    EXPECT_EQ(r.m_machine.values.size(), 1u);
    EXPECT_EQ(r.m_machine.values.at(u"other"), kOther);
    EXPECT_EQ(r.m_user.values.at(u"other"), kOther);
}
