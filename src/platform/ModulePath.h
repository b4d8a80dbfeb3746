// Where the running executable is.
#pragma once

#include <string>

namespace tavoro {

// The full path of the running executable, at any length; empty when the system cannot say.
std::wstring GetModuleFileNameString();

// The folder of the running executable, without a trailing backslash; empty if unknown.
std::wstring GetModuleDirectory();

} // namespace tavoro
