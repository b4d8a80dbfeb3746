#include "core/RunAtStartup.h"

#include <optional>

namespace tavoro {

namespace {

struct RunValue {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};

std::optional<RunValue> ReadValue(IRegistry& registry, RegHive hive, std::u16string_view path, std::size_t cbBuffer) {
    std::unique_ptr<IRegistryKey> key = registry.OpenKey(hive, path, RegAccess::read);
    RunValue value;
    if (!key || !key->QueryValue(kRunValueName, cbBuffer, value.type, value.data)) {
        return std::nullopt;
    }
    return value;
}

bool HiveNamesProgram(IRegistry& registry, RegHive hive, std::u16string_view exePath, PathKeyProc pathKey) {
    const std::optional<RunValue> value = ReadValue(registry, hive, kRunKeyPath, kRunValueReadBytes);
    return value && RunValueNamesProgram(value->type, value->data, exePath, pathKey);
}

bool HiveDisables(IRegistry& registry, RegHive hive) {
    // A little room over the state's size: a longer value is read, and then does not count.
    const std::optional<RunValue> value = ReadValue(registry, hive, kStartupApprovedKeyPath, 64);
    return value && StartupStateDisabled(value->type, value->data);
}

bool RunValueExists(IRegistry& registry, RegHive hive) {
    std::unique_ptr<IRegistryKey> key = registry.OpenKey(hive, kRunKeyPath, RegAccess::read);
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    return key && key->QueryValue(kRunValueName, kRunValueReadBytes, type, data);
}

void DeleteIn(IRegistry& registry, RegHive hive, std::u16string_view path) {
    if (std::unique_ptr<IRegistryKey> key = registry.OpenKey(hive, path, RegAccess::write)) {
        key->DeleteValue(kRunValueName);
    }
}

bool EndsWithExtension(std::u16string_view path) {
    const std::size_t slash = path.find_last_of(u"\\/");
    const std::size_t dot = path.find_last_of(u'.');
    return dot != std::u16string_view::npos && (slash == std::u16string_view::npos || dot > slash);
}

} // namespace

std::u16string AsciiPathKey(std::u16string_view path) {
    std::u16string key(path);
    for (char16_t& c : key) {
        if (c >= u'a' && c <= u'z') {
            c = char16_t(c - u'a' + u'A');
        }
    }
    return key;
}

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

bool RunValueNamesProgram(std::uint32_t type, const std::vector<std::uint8_t>& data, std::u16string_view exePath,
                          PathKeyProc pathKey) {
    if ((type != kRegSz && type != kRegExpandSz) || data.size() % 2 != 0 || exePath.empty()) {
        return false;
    }
    std::u16string text;
    bool bTerminated = false;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        const char16_t c = char16_t(data[i] | (data[i + 1] << 8));
        if (c == 0) {
            bTerminated = true;
            break;
        }
        text += c;
    }
    if (!bTerminated) {
        return false;
    }
    const std::u16string own = pathKey(exePath);
    const auto names = [&](std::u16string_view path) { return !path.empty() && pathKey(path) == own; };
    // Blanks before the command do not count, as the system skips them.
    const std::size_t start = text.find_first_not_of(u" \t");
    if (start == std::u16string::npos) {
        return false;
    }
    const std::u16string_view command = std::u16string_view(text).substr(start);
    if (command.front() == u'"') {
        const std::size_t close = command.find(u'"', 1);
        return names(command.substr(1, close == std::u16string_view::npos ? std::u16string_view::npos : close - 1));
    }
    for (std::size_t end = 0; end != std::u16string_view::npos;) {
        end = command.find_first_of(u" \t", end + 1);
        const std::u16string_view prefix = command.substr(0, end);
        if (names(prefix) || (!EndsWithExtension(prefix) && names(std::u16string(prefix) + u".exe"))) {
            return true;
        }
    }
    return false;
}

bool StartupStateDisabled(std::uint32_t type, const std::vector<std::uint8_t>& data) {
    return type == kRegBinary && data.size() == kStartupStateBytes && (data[0] & 1) != 0;
}

std::vector<std::uint8_t> DisabledStartupState() {
    // The rest is the time it was disabled, which the system shows and nothing here needs.
    std::vector<std::uint8_t> state(kStartupStateBytes, 0);
    state[0] = 3;
    return state;
}

bool IsRunAtStartup(IRegistry& registry, std::u16string_view exePath, PathKeyProc pathKey) {
    if (HiveDisables(registry, RegHive::currentUser)) {
        return false; // the user's own choice disables both hives' entries for this user
    }
    return (HiveNamesProgram(registry, RegHive::localMachine, exePath, pathKey) &&
            !HiveDisables(registry, RegHive::localMachine)) ||
           HiveNamesProgram(registry, RegHive::currentUser, exePath, pathKey);
}

void SetRunAtStartup(IRegistry& registry, bool bEnable, std::u16string_view exePath, PathKeyProc pathKey) {
    if (!bEnable) {
        DeleteIn(registry, RegHive::localMachine, kRunKeyPath);
        DeleteIn(registry, RegHive::currentUser, kRunKeyPath);
        // A standard user cannot remove the per-machine value; Task Manager's way is to disable
        // it for this user, which any user may.
        if (RunValueExists(registry, RegHive::localMachine)) {
            if (std::unique_ptr<IRegistryKey> key =
                    registry.OpenKey(RegHive::currentUser, kStartupApprovedKeyPath, RegAccess::write)) {
                key->SetValue(kRunValueName, kRegBinary, DisabledStartupState());
            }
        }
        return;
    }
    if (exePath.empty()) {
        return; // a value naming no program would start nothing
    }
    const std::vector<std::uint8_t> data = RunAtStartupData(exePath);
    // This user's disabled state covers both hives' entries; any user may clear it.
    DeleteIn(registry, RegHive::currentUser, kStartupApprovedKeyPath);
    std::unique_ptr<IRegistryKey> machine = registry.OpenKey(RegHive::localMachine, kRunKeyPath, RegAccess::write);
    if (machine && machine->SetValue(kRunValueName, kRegSz, data)) {
        DeleteIn(registry, RegHive::localMachine, kStartupApprovedKeyPath);
    }
    // The per-machine value, when it now runs this program for this user, is the only one.
    if (HiveNamesProgram(registry, RegHive::localMachine, exePath, pathKey) &&
        !HiveDisables(registry, RegHive::localMachine)) {
        DeleteIn(registry, RegHive::currentUser, kRunKeyPath);
        return;
    }
    if (std::unique_ptr<IRegistryKey> user = registry.OpenKey(RegHive::currentUser, kRunKeyPath, RegAccess::write)) {
        user->SetValue(kRunValueName, kRegSz, data);
    }
}

bool ToggleRunAtStartup(IRegistry& registry, bool bCheckedNow, std::u16string_view exePath, PathKeyProc pathKey) {
    SetRunAtStartup(registry, !bCheckedNow, exePath, pathKey);
    return IsRunAtStartup(registry, exePath, pathKey);
}

} // namespace tavoro
