// Decisions of the program's navigation requests that need no browser.
#pragma once

#include <cstdint>
#include <string>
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
// starts with '-' (a switch such as the hidden start); then empty. One pair of double quotes
// around all of it, as shells and shortcuts write a URL with blanks, is taken off.
std::u16string_view CommandLineUrl(std::u16string_view commandLine, SpacePredicate isSpace = IsAsciiSpace);

// Whether a URL another process asks for (message 6702, the command line) may be opened: an
// absolute web address, "http://" or "https://" (the scheme's letters in any case) and a host.
// Everything else (javascript:, vbscript:, file:, res:, about:, a UNC path ...) would run
// script in the page the user is logged into or reach beyond the web: refused.
bool IsWebPageUrl(std::u16string_view url);

// A key the page's UI handler keeps from the browser control: the control's own shortcuts that
// open a window or a dialog outside the program (Ctrl+N a new browser window, Ctrl+O and Ctrl+L
// an open-location dialog). vk is the virtual-key code of a key-down; every other key, and
// these with Alt, keep the control's path (F5, Ctrl+F, Ctrl+P, Backspace, Alt+Left ...).
bool IsKeyLeavingTheWindow(unsigned vk, bool bCtrl, bool bAlt);

// The program's own page for a page that cannot load: the HTML resource "error.htm" of the
// running executable, through the control's res: protocol.
std::u16string ErrorPageUrl(std::u16string_view exePath);
// Whether url is a res: address of a page called "error.htm" (letters in any case), the
// program's own error page wherever the executable lies.
bool IsErrorPageUrl(std::u16string_view url);
// The error page's retry link ("retry.htm" beside it, which no resource answers): a res:
// address whose last part is "retry.htm".
bool IsErrorPageRetryUrl(std::u16string_view url);

// What the user is told when the browser control cannot be created: the cause the result
// stands for (not registered, its program file missing or broken, OLE not available, or
// otherwise) and the result itself, then that the rest of the program works on.
std::u16string ControlMissingMessage(std::int32_t hr);

} // namespace tavoro
