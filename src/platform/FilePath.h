// Paths handed to the file API at any length.
#pragma once

#include <string>

namespace tavoro {

// The path in a form the file API opens at any length. A path of MAX_PATH characters or more
// is made absolute and normalised the way the API itself would ("." and ".." resolved, "/" as
// "\"), then given the extended-length prefix: "\\?\C:\..." or "\\?\UNC\server\share\...".
// Shorter paths, paths that already carry a "\\?\" or "\\.\" prefix and paths the system
// cannot make absolute come back unchanged.
//
// Without the prefix, CreateFileW and FindFirstFileW refuse such paths unless the program
// declares itself long-path aware AND the machine's long-path policy is on (Windows 10 1607
// and later, off by default); the prefix works on every version and every machine. It also
// turns off the API's own normalisation, which is why that is done here first.
std::wstring ToExtendedLengthPath(const std::wstring& path);

} // namespace tavoro
