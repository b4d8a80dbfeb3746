// Running at log-on, on the real registry: the Run keys of the machine and of the user.
#pragma once

#include <windows.h>

#include <memory>

#include "core/RunAtStartup.h"

namespace tavoro {

// The platform's registry behind the portable interface. Reading opens a key for querying
// values only; writing opens (or creates) it for setting values only.
class CWin32Registry : public IRegistry {
  public:
    std::unique_ptr<IRegistryKey> OpenKey(RegHive hive, std::u16string_view path, RegAccess access) override;
};

// The platform's way of making paths comparable: the full path (GetFullPathNameW, at any
// length) in upper case as the invariant locale maps it, as file names compare without regard
// to case. A path the system cannot resolve is only upper-cased.
std::u16string Win32PathKey(std::u16string_view path);

} // namespace tavoro
