#include "core/BrowserFeatures.h"

namespace tavoro {

namespace {

// Large enough for any value a feature control holds; the bytes are not looked at.
constexpr std::size_t kProbeBytes = 4096;

std::vector<std::uint8_t> DwordBytes(std::uint32_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

bool HasValue(IRegistry& registry, RegHive hive, std::u16string_view path, std::u16string_view name) {
    const std::unique_ptr<IRegistryKey> key = registry.OpenKey(hive, path, RegAccess::read);
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    return key != nullptr && key->QueryValue(name, kProbeBytes, type, data);
}

} // namespace

std::vector<std::u16string_view> ApplyBrowserFeatures(IRegistry& registry, std::u16string_view exeName) {
    std::vector<std::u16string_view> written;
    if (exeName.empty()) {
        return written;
    }
    const std::u16string marksPath = std::u16string(kFeatureMarksPath) + u"\\" + std::u16string(exeName);
    for (const CBrowserFeature& feature : kBrowserFeatures) {
        const std::u16string path = std::u16string(kFeatureControlPath) + u"\\" + std::u16string(feature.name);
        if (HasValue(registry, RegHive::currentUser, path, exeName) ||
            HasValue(registry, RegHive::localMachine, path, exeName)) {
            continue; // somebody's deliberate choice, or ours from an earlier start
        }
        const std::unique_ptr<IRegistryKey> key = registry.OpenKey(RegHive::currentUser, path, RegAccess::write);
        if (key == nullptr || !key->SetValue(exeName, kRegDword, DwordBytes(feature.value))) {
            continue;
        }
        if (const std::unique_ptr<IRegistryKey> marks =
                registry.OpenKey(RegHive::currentUser, marksPath, RegAccess::write)) {
            marks->SetValue(feature.name, kRegDword, DwordBytes(1));
        }
        written.push_back(feature.name);
    }
    return written;
}

} // namespace tavoro
