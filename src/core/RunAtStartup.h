// Running at log-on: one string value under the Run key, per machine where the user may write
// there, else per user. These are the decisions; the registry is behind a small interface.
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

inline constexpr std::u16string_view kRunKeyPath = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::u16string_view kRunValueName = u"tavoro";
// Data of at most this many bytes, terminator included, are read as a string.
inline constexpr std::size_t kRunValueReadBytes = 520;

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

// What the program stores: a quotation mark, the executable's full path, a quotation mark and
// " -h", so a start at log-on is hidden.
std::u16string RunAtStartupCommand(std::u16string_view exePath);
// The stored bytes: that text in UTF-16 little-endian with its terminating null.
std::vector<std::uint8_t> RunAtStartupData(std::u16string_view exePath);

// Whether data read as a value counts as a registration: REG_SZ or REG_EXPAND_SZ, of at most
// kRunValueReadBytes, and either empty or an even number of bytes ending in a null character.
// The program's own data (ownData) count at any length: in a deep folder they are longer than
// that limit, and the check mark must still show what the program itself wrote.
bool CountsAsRunString(std::uint32_t type, const std::vector<std::uint8_t>& data,
                       const std::vector<std::uint8_t>& ownData);

// On when either hive holds a value that counts; both are opened for reading only.
bool IsRunAtStartup(IRegistry& registry, std::u16string_view exePath);
// On: the per-machine value, or the per-user one when the per-machine key refuses the write;
// a per-user copy is removed once the per-machine value is written, so no log-on starts the
// program twice (a second start would show the hidden window). Off: removed from both, where
// the user may. With no known path nothing is written. Registry failures are not reported:
// the state read back tells.
void SetRunAtStartup(IRegistry& registry, bool bEnable, std::u16string_view exePath);
// The menu item's choice: off when it is checked now, else on. Returns the check mark the item
// must show: the state read back from the registry, not the state asked for.
bool ToggleRunAtStartup(IRegistry& registry, bool bCheckedNow, std::u16string_view exePath);

} // namespace tavoro
