// Running at log-on: one string value under the Run key, per machine where the user may write
// there, else per user, and the state the system's start-up manager (Task Manager, Settings)
// keeps for it. These are the decisions; the registry is behind a small interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavoro {

enum class RegHive { localMachine, currentUser };
// Reading asks for read access only: a standard user can read the per-machine key but not write it.
enum class RegAccess { read, write };

inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;

inline constexpr std::u16string_view kRunKeyPath = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// Where Windows 10/11 record that the user disabled an entry of the Run key of the same hive;
// the per-user key also disables a per-machine entry for that user.
inline constexpr std::u16string_view kStartupApprovedKeyPath =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
inline constexpr std::u16string_view kRunValueName = u"tavoro";
// A Run value is read whole up to this size: room for the longest path the system allows
// (32767 characters), quotes, arguments and the terminator.
inline constexpr std::size_t kRunValueReadBytes = 2 * (32767 + 256);
// A start-up state is REG_BINARY of this many bytes; an odd first byte means disabled.
inline constexpr std::size_t kStartupStateBytes = 12;

class IRegistryKey {
  public:
    virtual ~IRegistryKey() = default;
    // Reads a value into a buffer of cbBuffer bytes: false when it is missing or does not fit.
    virtual bool QueryValue(std::u16string_view name, std::size_t cbBuffer, std::uint32_t& type,
                            std::vector<std::uint8_t>& data) = 0;
    virtual bool SetValue(std::u16string_view name, std::uint32_t type,
                          const std::vector<std::uint8_t>& data) = 0;
    virtual bool DeleteValue(std::u16string_view name) = 0;
};

class IRegistry {
  public:
    virtual ~IRegistry() = default;
    // The key opened with that access, or null when it cannot be.
    virtual std::unique_ptr<IRegistryKey> OpenKey(RegHive hive, std::u16string_view path,
                                                  RegAccess access) = 0;
};

// Makes a path comparable with another: the platform resolves it to a full path and folds its
// letter case as the file system does. The portable default folds ASCII letters only.
using PathKeyProc = std::u16string (*)(std::u16string_view path);
std::u16string AsciiPathKey(std::u16string_view path);

// What the program stores: a quotation mark, the executable's full path, a quotation mark and
// " -h", so a start at log-on is hidden.
std::u16string RunAtStartupCommand(std::u16string_view exePath);
// The stored bytes: that text in UTF-16 little-endian with its terminating null.
std::vector<std::uint8_t> RunAtStartupData(std::u16string_view exePath);

// Whether a Run value names this executable. Only REG_SZ or REG_EXPAND_SZ data, an even number
// of bytes holding a null character, are read; the text before the first null is the command.
// A quoted command names the path between its quotes; an unquoted one names this program when
// one of its prefixes ending before a blank or at its end is it (with ".exe" added to a name
// without an extension), as the system searches for the program file. Paths compare by pathKey.
bool RunValueNamesProgram(std::uint32_t type, const std::vector<std::uint8_t>& data, std::u16string_view exePath,
                          PathKeyProc pathKey = &AsciiPathKey);

// Whether a start-up state value says the entry is disabled: REG_BINARY of 12 bytes whose
// first byte is odd. Anything else, and no value, leaves it enabled.
bool StartupStateDisabled(std::uint32_t type, const std::vector<std::uint8_t>& data);
// The state written to disable the entry for this user, as the system's start-up manager does.
std::vector<std::uint8_t> DisabledStartupState();

// On when a Run value names this program and the start-up state does not disable it: the
// per-machine value unless the per-machine or the per-user state disables it, the per-user value
// unless the per-user state does. Every key is opened for reading only.
bool IsRunAtStartup(IRegistry& registry, std::u16string_view exePath, PathKeyProc pathKey = &AsciiPathKey);
// On: the per-machine value, or the per-user one when the per-machine key refuses the write,
// and a disabled state cleared where the user may write it; a per-user copy is removed once the
// per-machine value runs for this user, so no log-on starts the program twice (a second start
// would show the hidden window). Off: the values removed from both hives where the user may; a
// per-machine value the user cannot remove is disabled for this user through the per-user state.
// With no known path nothing is written. Registry failures are not reported: the state read
// back tells.
void SetRunAtStartup(IRegistry& registry, bool bEnable, std::u16string_view exePath,
                     PathKeyProc pathKey = &AsciiPathKey);
// The menu item's choice: off when it is checked now, else on. Returns the check mark the item
// must show: the state read back from the registry, not the state asked for.
bool ToggleRunAtStartup(IRegistry& registry, bool bCheckedNow, std::u16string_view exePath,
                        PathKeyProc pathKey = &AsciiPathKey);

} // namespace tavoro
