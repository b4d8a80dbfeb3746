// What becomes of a page's request for a new window (a link with target=_blank, window.open):
// the program has one window, so the control's own new window is never made.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavoro {

// The request's flags say the user started it (a click), not the page by itself (a pop-up).
inline constexpr std::uint32_t kNewWindowUserInitiated = 0x2; // NWMF_USERINITIATED

enum class NewWindowAction {
    openNothing,          // a pop-up, or not a web page
    openInWindow,         // a page of the service's own site: in the program's window
    openInDefaultBrowser, // any other web page: in the user's browser
};

// The site a web address belongs to, in lower case: the host's last two labels, or three when
// the last is a two-letter country code after com, net, org, gov or edu ("com.cn"); an IP
// address (or a host of one label) is a site of its own. Empty for anything but an http or
// https address with a host.
std::u16string SiteOf(std::u16string_view url);

// The decision for a request to open url with these flags, given the URLs of the skin's page
// buttons (the service's own pages).
NewWindowAction DecideNewWindow(std::u16string_view url, std::uint32_t flags,
                                const std::vector<std::u16string>& ownPages);

} // namespace tavoro
