// Start-up decisions that need no window: where the settings and the skin are, and whether
// the command line asks for a hidden start.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavoro {

// The folder of the executable: everything before the last backslash of its path, the whole
// path when it has no backslash, and empty when the path is unknown (empty).
std::u16string ModuleDirectoryOf(std::u16string_view modulePath);

// The settings file beside the executable.
std::u16string SettingsPathOf(std::u16string_view moduleDirectory);

// The skin file: `Skins\<name>.skin` beside the executable. `configuredName` is the Skin value
// of the settings file when that file exists; without it the name is "main". The name is used
// as given: a name with separators or ".." reaches outside the Skins folder on purpose.
std::u16string SkinPathOf(std::u16string_view moduleDirectory,
                          const std::optional<std::u16string>& configuredName);

// White space as the command-line rules see it; Windows passes the C library's iswspace.
using SpacePredicate = bool (*)(char16_t);
bool IsAsciiSpace(char16_t c);

std::u16string_view TrimCommandLine(std::u16string_view commandLine, SpacePredicate isSpace = IsAsciiSpace);

// A start is hidden only when the command line, trimmed, is "-h" in either letter case.
bool IsHiddenStartCommandLine(std::u16string_view commandLine, SpacePredicate isSpace = IsAsciiSpace);

// What creating the instance semaphore found.
enum class InstanceSemaphore {
    created,       // none existed: this is the first instance
    alreadyExists, // another instance of this user made it
    accessDenied,  // one made it that this process may not open: elevated, or another user's
    failed,        // any other failure
};

enum class StartAction {
    runAsFirst,        // the program runs
    runAsFirstAndLog,  // the program runs, and the failure is written to the debugger output
    endQuietly,        // another instance runs and a hidden start must not show it
    activateInstance,  // another instance runs: wait for its marked window, then show it
};

// A start hidden by -h (at log-on, with the program running already) shows nothing; any other
// start while an instance runs brings that instance's window.
StartAction DecideStartAction(InstanceSemaphore semaphore, bool bHiddenStart);

// How long a second start waits for the first instance to mark its window, and how often it
// looks.
inline constexpr unsigned kInstanceWindowWaitMs = 10000;
inline constexpr unsigned kInstanceWindowPollMs = 100;

} // namespace tavoro
