// The control's per-program settings against a registry of many keys, both hives.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FakeRegistryKey.h"
#include "core/BrowserFeatures.h"

using namespace tavoro;

namespace {

using tavoro::test::CFakeKey;
using tavoro::test::Value;
using tavoro::test::Values;

// Keys by hive and path; a hive may refuse every write, as HKLM does for a standard user.
class CKeysRegistry : public IRegistry {
  public:
    std::map<std::pair<RegHive, std::u16string>, Values> m_keys;
    std::set<RegHive> m_readOnly;

    std::unique_ptr<IRegistryKey> OpenKey(RegHive hive, std::u16string_view path, RegAccess access) override {
        const auto id = std::make_pair(hive, std::u16string(path));
        if (access == RegAccess::write) {
            if (m_readOnly.count(hive) != 0) {
                return nullptr;
            }
            return std::make_unique<CFakeKey>(m_keys[id], access);
        }
        const auto it = m_keys.find(id);
        return it == m_keys.end() ? nullptr : std::make_unique<CFakeKey>(it->second, access);
    }
    const Value* Find(RegHive hive, std::u16string_view path, std::u16string_view name) const {
        const auto key = m_keys.find(std::make_pair(hive, std::u16string(path)));
        if (key == m_keys.end()) {
            return nullptr;
        }
        const auto v = key->second.find(std::u16string(name));
        return v == key->second.end() ? nullptr : &v->second;
    }
};

const std::u16string kEmulation = std::u16string(kFeatureControlPath) + u"\\FEATURE_BROWSER_EMULATION";
const std::u16string kGpu = std::u16string(kFeatureControlPath) + u"\\FEATURE_GPU_RENDERING";
const std::u16string kMarks = std::u16string(kFeatureMarksPath) + u"\\Tavoro.exe";

Value Dword(std::uint32_t v) {
    return {kRegDword, {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)}};
}

} // namespace

TEST(ApplyBrowserFeatures, WritesEachMissingValueForTheExecutableAndMarksIt) {
    CKeysRegistry r;
    const auto written = ApplyBrowserFeatures(r, u"Tavoro.exe");
    EXPECT_EQ(written, (std::vector<std::u16string_view>{u"FEATURE_BROWSER_EMULATION", u"FEATURE_GPU_RENDERING"}));
    ASSERT_NE(r.Find(RegHive::currentUser, kEmulation, u"Tavoro.exe"), nullptr);
    EXPECT_EQ(*r.Find(RegHive::currentUser, kEmulation, u"Tavoro.exe"), Dword(11001));
    ASSERT_NE(r.Find(RegHive::currentUser, kGpu, u"Tavoro.exe"), nullptr);
    EXPECT_EQ(*r.Find(RegHive::currentUser, kGpu, u"Tavoro.exe"), Dword(1));
    EXPECT_NE(r.Find(RegHive::currentUser, kMarks, u"FEATURE_BROWSER_EMULATION"), nullptr);
    EXPECT_NE(r.Find(RegHive::currentUser, kMarks, u"FEATURE_GPU_RENDERING"), nullptr);
    // Nothing under the machine's key.
    EXPECT_EQ(r.Find(RegHive::localMachine, kEmulation, u"Tavoro.exe"), nullptr);

    // A second start finds its own values and writes nothing.
    EXPECT_TRUE(ApplyBrowserFeatures(r, u"Tavoro.exe").empty());
}

TEST(ApplyBrowserFeatures, AChoiceMadeBeforeStaysWhoeverMadeItAndWhateverItHolds) {
    const struct {
        const char* name;
        RegHive hive;
        Value value;
    } cases[] = {
        {"the user's", RegHive::currentUser, Dword(7000)},
        {"the machine's", RegHive::localMachine, Dword(10000)},
        {"a string", RegHive::currentUser, {1, {'x', 0, 0, 0}}},
        {"an empty value", RegHive::localMachine, {kRegDword, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CKeysRegistry r;
        r.m_keys[{c.hive, kEmulation}][u"Tavoro.exe"] = c.value;
        EXPECT_EQ(ApplyBrowserFeatures(r, u"Tavoro.exe"), (std::vector<std::u16string_view>{u"FEATURE_GPU_RENDERING"}));
        EXPECT_EQ(*r.Find(c.hive, kEmulation, u"Tavoro.exe"), c.value);
        EXPECT_EQ(r.Find(RegHive::currentUser, kMarks, u"FEATURE_BROWSER_EMULATION"), nullptr)
            << "marked a value the program did not write";
        if (c.hive == RegHive::localMachine) {
            EXPECT_EQ(r.Find(RegHive::currentUser, kEmulation, u"Tavoro.exe"), nullptr);
        }
    }
}

TEST(ApplyBrowserFeatures, EachExecutableNameHasItsOwnValuesAndAReadOnlyUserKeyChangesNothing) {
    CKeysRegistry r;
    r.m_keys[{RegHive::currentUser, kEmulation}][u"Tavoro.exe"] = Dword(11001);
    // A renamed copy writes values of its own name.
    EXPECT_EQ(ApplyBrowserFeatures(r, u"video.exe").size(), 2u);
    EXPECT_NE(r.Find(RegHive::currentUser, kEmulation, u"video.exe"), nullptr);
    EXPECT_NE(r.Find(RegHive::currentUser, std::u16string(kFeatureMarksPath) + u"\\video.exe", u"FEATURE_GPU_RENDERING"),
              nullptr);

    CKeysRegistry locked;
    locked.m_readOnly.insert(RegHive::currentUser);
    EXPECT_TRUE(ApplyBrowserFeatures(locked, u"Tavoro.exe").empty());
    EXPECT_TRUE(locked.m_keys.empty());
    EXPECT_TRUE(ApplyBrowserFeatures(r, u"").empty());
}
