// Running at log-on against a fake registry that behaves as the real one does for a standard
// user or an administrator: keys whose writes are denied still open for reading, a key opened
// for writing cannot be read through, and data that do not fit the reader's buffer are not read.
// Four values decide the mark: "tavoro" under each hive's Run key and under each hive's
// start-up state key.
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

constexpr std::uint32_t kRegDword = 4;
constexpr std::uint32_t kRegMultiSz = 7;

struct FakeKey {
    bool exists = true;
    bool writable = true;
    tavoro::test::Values values;
};

class CFakeRegistry : public IRegistry {
  public:
    // Run and start-up state keys of each hive.
    FakeKey m_machineRun, m_userRun, m_machineState, m_userState;
    std::vector<std::string> m_opens;

    FakeKey* Find(RegHive hive, std::u16string_view path) {
        const bool machine = hive == RegHive::localMachine;
        if (path == kRunKeyPath) {
            return machine ? &m_machineRun : &m_userRun;
        }
        if (path == kStartupApprovedKeyPath) {
            return machine ? &m_machineState : &m_userState;
        }
        return nullptr;
    }
    std::unique_ptr<IRegistryKey> OpenKey(RegHive hive, std::u16string_view path, RegAccess access) override {
        m_opens.push_back(std::string(hive == RegHive::localMachine ? "HKLM" : "HKCU") +
                          (access == RegAccess::read ? " read" : " write"));
        FakeKey* k = Find(hive, path);
        if (k == nullptr) {
            return nullptr;
        }
        if (access == RegAccess::write) {
            if (!k->writable) {
                return nullptr; // access denied
            }
            k->exists = true;
        } else if (!k->exists) {
            return nullptr;
        }
        return std::make_unique<CFakeKey>(k->values, access);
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

// A path of 300 characters: the stored value is longer than MAX_PATH.
const std::u16string kDeepExe = [] {
    std::u16string p = u"C:\\";
    while (p.size() < 289) {
        p += u"\u6df1\u5c42\u6587\u4ef6\u5939\\";
    }
    p.resize(289);
    return p + u"\\Tavoro.exe";
}();

// Stands in for the platform's full-path resolution: forward slashes, "." and ".." segments,
// and ASCII letter case.
std::u16string TestPathKey(std::u16string_view path) {
    std::vector<std::u16string> parts;
    std::u16string part;
    const auto flush = [&] {
        if (part == u"..") {
            if (parts.size() > 1) {
                parts.pop_back();
            }
        } else if (part != u".") {
            parts.push_back(part);
        }
        part.clear();
    };
    for (char16_t c : path) {
        if (c == u'\\' || c == u'/') {
            flush();
        } else {
            part += c;
        }
    }
    flush();
    std::u16string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        out += (i > 0 ? u"\\" : u"") + parts[i];
    }
    return AsciiPathKey(out);
}

const Bytes kDisabled{3, 0, 0, 0, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x01};
const Bytes kEnabled{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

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

TEST(RunValueNamesProgram, OnlyAStringWhosePathIsThisExecutable) {
    const std::u16string exe = u"C:\\Program Files\\Tavoro\\Tavoro.exe";
    const struct {
        const char* name;
        std::uint32_t type;
        Bytes data;
        bool names;
    } cases[] = {
        {"the program's own value", kRegSz, RunAtStartupData(exe), true},
        {"REG_EXPAND_SZ of the same text", kRegExpandSz, RunAtStartupData(exe), true},
        {"another letter case", kRegSz, Utf16Bytes(u"\"c:\\PROGRAM FILES\\tavoro\\TAVORO.EXE\" -h"), true},
        {"quoted without arguments", kRegSz, Utf16Bytes(u"\"" + exe + u"\""), true},
        {"a quote that never closes", kRegSz, Utf16Bytes(u"\"" + exe), true},
        {"unquoted, with -h", kRegSz, Utf16Bytes(exe + u" -h"), true},
        {"unquoted, nothing else", kRegSz, Utf16Bytes(exe), true},
        {"unquoted, no extension", kRegSz, Utf16Bytes(u"C:\\Program Files\\Tavoro\\Tavoro -h"), true},
        {"blanks before it", kRegSz, Utf16Bytes(u"  \"" + exe + u"\" -h"), true},
        {"resolved: dot and dot-dot segments, slashes", kRegSz,
         Utf16Bytes(u"\"C:/Program Files/Old/../Tavoro/./Tavoro.exe\" -h"), true},
        {"an old install", kRegSz, Utf16Bytes(u"\"D:\\Old\\Tavoro.exe\" -h"), false},
        {"a copy beside it", kRegSz, Utf16Bytes(u"\"C:\\Program Files\\Tavoro\\Tavoro2.exe\" -h"), false},
        {"the folder only", kRegSz, Utf16Bytes(u"\"C:\\Program Files\\Tavoro\" -h"), false},
        {"a longer path starting with it", kRegSz, Utf16Bytes(u"\"" + exe + u".bak\" -h"), false},
        {"the path as an argument of another program", kRegSz, Utf16Bytes(u"cmd.exe /c \"" + exe + u"\""), false},
        {"another program", kRegSz, Utf16Bytes(u"notepad.exe"), false},
        {"empty", kRegSz, {}, false},
        {"just a terminator", kRegSz, {0, 0}, false},
        {"REG_DWORD", kRegDword, {1, 0, 0, 0}, false},
        {"the program's own bytes as REG_BINARY", kRegBinary, RunAtStartupData(exe), false},
        {"REG_MULTI_SZ", kRegMultiSz, Utf16Bytes(exe + u'\0'), false},
        {"no terminating null", kRegSz, Utf16Bytes(u"\"" + exe + u"\" -h", false), false},
        {"an odd number of bytes", kRegSz, [&] { Bytes b = RunAtStartupData(exe); b.push_back(0); return b; }(),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunValueNamesProgram(c.type, c.data, exe, &TestPathKey), c.names);
    }
    // A path deeper than MAX_PATH is compared whole.
    EXPECT_TRUE(RunValueNamesProgram(kRegSz, RunAtStartupData(kDeepExe), kDeepExe, &TestPathKey));
    EXPECT_FALSE(RunValueNamesProgram(kRegSz, RunAtStartupData(kDeepExe.substr(0, 299) + u"X"), kDeepExe,
                                      &TestPathKey));
    // No known path names nothing.
    EXPECT_FALSE(RunValueNamesProgram(kRegSz, Utf16Bytes(u"\"\" -h"), u"", &TestPathKey));
}

TEST(StartupStateDisabled, TwelveBinaryBytesWithAnOddFirstByte) {
    const struct {
        const char* name;
        std::uint32_t type;
        Bytes data;
        bool disabled;
    } cases[] = {
        {"disabled", kRegBinary, kDisabled, true},
        {"what the program writes", kRegBinary, DisabledStartupState(), true},
        {"first byte 1", kRegBinary, Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
        {"enabled", kRegBinary, kEnabled, false},
        {"first byte 6", kRegBinary, Bytes{6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"eleven bytes", kRegBinary, Bytes(kDisabled.begin(), kDisabled.end() - 1), false},
        {"thirteen bytes", kRegBinary, [] { Bytes b = kDisabled; b.push_back(0); return b; }(), false},
        {"REG_DWORD 3", kRegDword, Bytes{3, 0, 0, 0}, false},
        {"empty", kRegBinary, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StartupStateDisabled(c.type, c.data), c.disabled);
    }
}

namespace {

// One hive's two values and whether the user may write its keys.
struct HivePreset {
    std::optional<Value> run, state;
    bool writable = true;
};

struct Preset {
    HivePreset machine, user;
    bool userRunKeyExists = true;
};

CFakeRegistry Make(const Preset& p) {
    CFakeRegistry r;
    const auto put = [](FakeKey& run, FakeKey& state, const HivePreset& h) {
        run.writable = state.writable = h.writable;
        if (h.run) {
            run.values[u"tavoro"] = *h.run;
        }
        if (h.state) {
            state.values[u"tavoro"] = *h.state;
        }
    };
    put(r.m_machineRun, r.m_machineState, p.machine);
    put(r.m_userRun, r.m_userState, p.user);
    r.m_userRun.exists = p.userRunKeyExists;
    return r;
}

std::optional<Value> At(const FakeKey& k) {
    const auto it = k.values.find(u"tavoro");
    return it != k.values.end() ? std::optional<Value>(it->second) : std::nullopt;
}

const Value kOwn{kRegSz, RunAtStartupData(kExe)};
const Value kOwnOtherForm{kRegSz, Utf16Bytes(u"c:\\program files\\\u6dd8\u89c6\u9891\\.\\tavoro.exe -h")};
const Value kOther{kRegSz, Utf16Bytes(u"\"D:\\Old\\Tavoro.exe\" -h")};
const Value kOff{kRegBinary, kDisabled};
const Value kOn{kRegBinary, kEnabled};
const Value kOffWritten{kRegBinary, DisabledStartupState()};
constexpr bool kReadOnly = false;

} // namespace

TEST(IsRunAtStartup, AValueNamingThisProgramThatNoStateDisables) {
    const struct {
        const char* name;
        Preset preset;
        bool on;
    } cases[] = {
        {"nothing", {}, false},
        {"the machine's value", {{kOwn}}, true},
        {"the machine's value, read by a standard user", {{kOwn, {}, kReadOnly}, {{}, {}, kReadOnly}}, true},
        {"the machine's value in another form of the same path", {{kOwnOtherForm}}, true},
        {"the machine's value naming an old install", {{kOther}}, false},
        {"the user's value", {{}, {kOwn}}, true},
        {"the user's value naming an old install", {{}, {kOther}}, false},
        {"another program per machine, this one per user", {{kOther}, {kOwn}}, true},
        {"a REG_DWORD value", {{Value{kRegDword, {1, 0, 0, 0}}}}, false},
        {"the machine's value disabled per machine", {{kOwn, kOff}}, false},
        {"the machine's value disabled for this user", {{kOwn}, {{}, kOff}}, false},
        {"the machine's value, its state enabled", {{kOwn, kOn}, {{}, kOn}}, true},
        {"the user's value disabled per user", {{}, {kOwn, kOff}}, false},
        {"the user's value, only the machine's state disabled", {{{}, kOff}, {kOwn}}, true},
        {"both values, the machine's disabled per machine", {{kOwn, kOff}, {kOwn}}, true},
        {"both values, this user disabled them", {{kOwn}, {kOwn, kOff}}, false},
        {"a state of the wrong size does not disable", {{kOwn, Value{kRegBinary, {3, 0, 0, 0}}}}, true},
        {"no user Run key", {{}, {}, false}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeRegistry r = Make(c.preset);
        EXPECT_EQ(IsRunAtStartup(r, kExe, &TestPathKey), c.on);
        for (const std::string& open : r.m_opens) {
            EXPECT_NE(open.find(" read"), std::string::npos) << open;
        }
    }
    // The long value is this program's own when it runs from that deep folder.
    CFakeRegistry r = Make({{Value{kRegSz, RunAtStartupData(kDeepExe)}}});
    EXPECT_TRUE(IsRunAtStartup(r, kDeepExe, &TestPathKey));
    EXPECT_FALSE(IsRunAtStartup(r, kExe, &TestPathKey));
}

TEST(ToggleRunAtStartup, TheCheckMarkIsWhatTheRegistryHoldsAfterwards) {
    const Value kDeepOwn{kRegSz, RunAtStartupData(kDeepExe)};
    struct After {
        std::optional<Value> machineRun, userRun, machineState, userState;
    };
    const struct {
        const char* name;
        Preset preset;
        std::u16string exe;
        bool checked; // the item's mark before the choice
        bool markAfter;
        After after;
    } cases[] = {
        {"administrator turns it on", {}, kExe, false, true, {kOwn}},
        {"administrator turns it off", {{kOwn}}, kExe, true, false, {}},
        {"standard user turns it on: the user's key", {{{}, {}, kReadOnly}}, kExe, false, true, {{}, kOwn}},
        {"standard user turns it off", {{{}, {}, kReadOnly}, {kOwn}}, kExe, true, false, {}},
        {"standard user cannot remove the machine's value: disabled for this user",
         {{kOwn, {}, kReadOnly}},
         kExe,
         true,
         false,
         {kOwn, {}, {}, kOffWritten}},
        {"standard user turns off an old install's machine value: disabled too",
         {{kOther, {}, kReadOnly}},
         kExe,
         true,
         false,
         {kOther, {}, {}, kOffWritten}},
        {"standard user turns the machine's value on again: the user's state cleared, no copy",
         {{kOwn, {}, kReadOnly}, {{}, kOff}},
         kExe,
         false,
         true,
         {kOwn}},
        {"standard user, the machine's value disabled per machine: the user's key",
         {{kOwn, kOff, kReadOnly}},
         kExe,
         false,
         true,
         {kOwn, kOwn, kOff}},
        {"standard user, an old install per machine: the user's key names this one",
         {{kOther, {}, kReadOnly}},
         kExe,
         false,
         true,
         {kOther, kOwn}},
        {"administrator turns on a value disabled in both states: both cleared",
         {{kOwn, kOff}, {{}, kOff}},
         kExe,
         false,
         true,
         {kOwn}},
        {"administrator turns on a user's disabled value: the machine's replaces it",
         {{}, {kOwn, kOff}},
         kExe,
         false,
         true,
         {kOwn}},
        {"no write anywhere: nothing changes, the mark stays off",
         {{{}, {}, kReadOnly}, {{}, {}, kReadOnly}},
         kExe,
         false,
         false,
         {}},
        {"removed from outside while checked: off, nothing else changes", {}, kExe, true, false, {}},
        {"a value of another type is replaced", {{Value{kRegDword, {1, 0, 0, 0}}}}, kExe, false, true, {kOwn}},
        {"an old install's path is replaced", {{kOther}}, kExe, false, true, {kOwn}},
        {"another form of this path is written as the program writes it", {{kOwnOtherForm}}, kExe, false, true,
         {kOwn}},
        {"the machine's value replaces a user copy, so log-on starts it once", {{}, {kOther}}, kExe, false, true,
         {kOwn}},
        {"turning off removes both", {{kOwn}, {kOther}}, kExe, true, false, {}},
        {"turning off leaves the states as they are", {{kOwn, kOn}, {{}, kOn}}, kExe, true, false,
         {{}, {}, kOn, kOn}},
        {"no user Run key yet: made", {{{}, {}, kReadOnly}, {}, false}, kExe, false, true, {{}, kOwn}},
        {"from a folder deeper than 260 characters: on", {}, kDeepExe, false, true, {kDeepOwn}},
        {"from a folder deeper than 260 characters: off", {{kDeepOwn}}, kDeepExe, true, false, {}},
        {"no known path: nothing written", {}, u"", false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeRegistry r = Make(c.preset);
        EXPECT_EQ(ToggleRunAtStartup(r, c.checked, c.exe, &TestPathKey), c.markAfter);
        EXPECT_EQ(At(r.m_machineRun), c.after.machineRun);
        EXPECT_EQ(At(r.m_userRun), c.after.userRun);
        EXPECT_EQ(At(r.m_machineState), c.after.machineState);
        EXPECT_EQ(At(r.m_userState), c.after.userState);
        EXPECT_EQ(r.m_machineRun.values.size() + r.m_userRun.values.size() + r.m_machineState.values.size() +
                      r.m_userState.values.size(),
                  size_t(c.after.machineRun.has_value()) + size_t(c.after.userRun.has_value()) +
                      size_t(c.after.machineState.has_value()) + size_t(c.after.userState.has_value()))
            << "only the values named tavoro are touched";
    }
}

TEST(ToggleRunAtStartup, OtherValuesOfTheKeysAreLeftAlone) {
    CFakeRegistry r;
    for (FakeKey* k : {&r.m_machineRun, &r.m_userRun}) {
        k->values[u"other"] = kOther;
    }
    for (FakeKey* k : {&r.m_machineState, &r.m_userState}) {
        k->values[u"other"] = kOff;
    }
    EXPECT_TRUE(ToggleRunAtStartup(r, false, kExe, &TestPathKey));
    EXPECT_FALSE(ToggleRunAtStartup(r, true, kExe, &TestPathKey));
    for (FakeKey* k : {&r.m_machineRun, &r.m_userRun, &r.m_machineState, &r.m_userState}) {
        EXPECT_EQ(k->values.size(), 1u);
        EXPECT_EQ(k->values.count(u"other"), 1u);
    }
}
