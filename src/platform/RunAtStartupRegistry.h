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

} // namespace tavoro
