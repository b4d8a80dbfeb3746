#include "core/RunAtStartup.h"

#include <algorithm>

namespace tavoro {

namespace {

bool HiveHoldsRegistration(IRegistry& registry, RegHive hive, const std::vector<std::uint8_t>& ownData) {
    std::unique_ptr<IRegistryKey> key = registry.OpenKey(hive, kRunKeyPath, RegAccess::read);
    if (!key) {
        return false;
    }
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    // Room for the program's own value too, which may be longer than the usual limit.
    const std::size_t cbBuffer = std::max(kRunValueReadBytes, ownData.size());
    return key->QueryValue(kRunValueName, cbBuffer, type, data) && CountsAsRunString(type, data, ownData);
}

} // namespace

std::u16string RunAtStartupCommand(std::u16string_view exePath) {
    std::u16string text;
    text.reserve(exePath.size() + 5);
    text += u'"';
    text += exePath;
    text += u"\" -h";
    return text;
}

std::vector<std::uint8_t> RunAtStartupData(std::u16string_view exePath) {
    const std::u16string text = RunAtStartupCommand(exePath);
    std::vector<std::uint8_t> data;
    data.reserve((text.size() + 1) * 2);
    for (char16_t c : text) {
        data.push_back(std::uint8_t(c & 0xFF));
        data.push_back(std::uint8_t(c >> 8));
    }
    data.push_back(0);
    data.push_back(0);
    return data;
}

bool CountsAsRunString(std::uint32_t type, const std::vector<std::uint8_t>& data,
                       const std::vector<std::uint8_t>& ownData) {
    if (type != kRegSz && type != kRegExpandSz) {
        return false;
    }
    if (data.size() > kRunValueReadBytes) {
        return data == ownData;
    }
    if (data.empty()) {
        return true;
    }
    const std::size_t n = data.size();
    return n % 2 == 0 && data[n - 2] == 0 && data[n - 1] == 0;
}

bool IsRunAtStartup(IRegistry& registry, std::u16string_view exePath) {
    const std::vector<std::uint8_t> ownData = RunAtStartupData(exePath);
    return HiveHoldsRegistration(registry, RegHive::localMachine, ownData) ||
           HiveHoldsRegistration(registry, RegHive::currentUser, ownData);
}

void SetRunAtStartup(IRegistry& registry, bool bEnable, std::u16string_view exePath) {
    std::unique_ptr<IRegistryKey> machine =
        registry.OpenKey(RegHive::localMachine, kRunKeyPath, RegAccess::write);
    std::unique_ptr<IRegistryKey> user =
        registry.OpenKey(RegHive::currentUser, kRunKeyPath, RegAccess::write);
    if (!bEnable) {
        if (machine) {
            machine->DeleteValue(kRunValueName);
        }
        if (user) {
            user->DeleteValue(kRunValueName);
        }
        return;
    }
    if (exePath.empty()) {
        return; // a value naming no program would start nothing
    }
    const std::vector<std::uint8_t> data = RunAtStartupData(exePath);
    if (machine && machine->SetValue(kRunValueName, kRegSz, data)) {
        if (user) {
            user->DeleteValue(kRunValueName);
        }
        return;
    }
    if (user) {
        user->SetValue(kRunValueName, kRegSz, data);
    }
}

bool ToggleRunAtStartup(IRegistry& registry, bool bCheckedNow, std::u16string_view exePath) {
    SetRunAtStartup(registry, !bCheckedNow, exePath);
    return IsRunAtStartup(registry, exePath);
}

} // namespace tavoro
