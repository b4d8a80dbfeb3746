// The browser control's settings for one program ("feature controls"): the control reads them
// from values named by the executable's file name, under the user's and the machine's keys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/RunAtStartup.h"

namespace tavoro {

inline constexpr std::u16string_view kFeatureControlPath =
    u"Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl";
// What the program wrote itself, a key per executable name with a value per feature: the
// uninstaller removes exactly those values and leaves a user's or an administrator's alone.
inline constexpr std::u16string_view kFeatureMarksPath = u"Software\\Tavoro\\FeatureControl";
inline constexpr std::uint32_t kRegDword = 4;

struct CBrowserFeature {
    std::u16string_view name;
    std::uint32_t value;
};

// Without a document mode of its own the control shows every page as the oldest browser it
// can imitate (IE7 mode): 11001 asks for the newest, whatever a page declares. GPU rendering
// is for the service's video pages.
inline constexpr CBrowserFeature kBrowserFeatures[] = {
    {u"FEATURE_BROWSER_EMULATION", 11001},
    {u"FEATURE_GPU_RENDERING", 1},
};

// For every feature: unless a value named exeName exists for it under the user's or the
// machine's key already, writes the feature's value there under the user's key (DWORD) and
// marks it under kFeatureMarksPath\exeName. Returns the features written; a key that cannot be
// opened or written leaves that feature as it is.
std::vector<std::u16string_view> ApplyBrowserFeatures(IRegistry& registry, std::u16string_view exeName);

} // namespace tavoro
