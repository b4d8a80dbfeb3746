#include "core/StartupRules.h"

namespace tavoro {

std::u16string ModuleDirectoryOf(std::u16string_view modulePath) {
    auto slash = modulePath.rfind(u'\\');
    return std::u16string(slash == std::u16string_view::npos ? modulePath : modulePath.substr(0, slash));
}

std::u16string SettingsPathOf(std::u16string_view moduleDirectory) {
    return std::u16string(moduleDirectory) + u"\\config.ini";
}

std::u16string SkinPathOf(std::u16string_view moduleDirectory,
                          const std::optional<std::u16string>& configuredName) {
    return std::u16string(moduleDirectory) + u"\\Skins\\" + (configuredName ? *configuredName : u"main") +
           u".skin";
}

bool IsAsciiSpace(char16_t c) {
    return c == u' ' || (c >= 0x09 && c <= 0x0D);
}

std::u16string_view TrimCommandLine(std::u16string_view commandLine, SpacePredicate isSpace) {
    while (!commandLine.empty() && isSpace(commandLine.front())) {
        commandLine.remove_prefix(1);
    }
    while (!commandLine.empty() && isSpace(commandLine.back())) {
        commandLine.remove_suffix(1);
    }
    return commandLine;
}

bool IsHiddenStartCommandLine(std::u16string_view commandLine, SpacePredicate isSpace) {
    auto trimmed = TrimCommandLine(commandLine, isSpace);
    return trimmed.size() == 2 && trimmed[0] == u'-' && (trimmed[1] == u'h' || trimmed[1] == u'H');
}

StartAction DecideStartAction(InstanceSemaphore semaphore, bool bHiddenStart) {
    switch (semaphore) {
    case InstanceSemaphore::created:
        return StartAction::runAsFirst;
    case InstanceSemaphore::alreadyExists:
    case InstanceSemaphore::accessDenied:
        return bHiddenStart ? StartAction::endQuietly : StartAction::activateInstance;
    case InstanceSemaphore::failed:
        break;
    }
    // Better a second icon than no program at all.
    return StartAction::runAsFirstAndLog;
}

} // namespace tavoro
