// Decisions of the program's navigation requests that need no browser.
#pragma once

#include <string_view>

#include "core/StartupRules.h"

namespace tavoro {

// A page that names "RIVI" (ASCII letters in any case, nothing else around them) makes the
// program's next own navigation request start nothing: the page asked for one request to be
// skipped. Only the URL of the previous request counts.
bool SuppressesNextNavigation(std::u16string_view previousUrl);

// The URL an atom of an open-URL request names, trimmed; empty opens nothing.
std::u16string_view OpenUrlRequestTarget(std::u16string_view atomName, SpacePredicate isSpace = IsAsciiSpace);

// The URL the command line asks for: the whole trimmed command line, unless it is empty or
// starts with '-' (a switch such as the hidden start); then empty.
std::u16string_view CommandLineUrl(std::u16string_view commandLine, SpacePredicate isSpace = IsAsciiSpace);

} // namespace tavoro
