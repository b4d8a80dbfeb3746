#include "core/NavigationRules.h"

namespace tavoro {

namespace {

char16_t AsciiUpper(char16_t c) {
    return c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c;
}

} // namespace

bool SuppressesNextNavigation(std::u16string_view previousUrl) {
    constexpr std::u16string_view marker = u"RIVI";
    if (previousUrl.size() != marker.size()) {
        return false;
    }
    for (size_t i = 0; i < marker.size(); ++i) {
        if (AsciiUpper(previousUrl[i]) != marker[i]) {
            return false;
        }
    }
    return true;
}

bool IsKeyLeavingTheWindow(unsigned vk, bool bCtrl, bool bAlt) {
    return bCtrl && !bAlt && (vk == 'N' || vk == 'O' || vk == 'L');
}

std::u16string_view OpenUrlRequestTarget(std::u16string_view atomName, SpacePredicate isSpace) {
    return TrimCommandLine(atomName, isSpace);
}

std::u16string_view CommandLineUrl(std::u16string_view commandLine, SpacePredicate isSpace) {
    std::u16string_view url = TrimCommandLine(commandLine, isSpace);
    if (url.empty() || url.front() == u'-') {
        return {};
    }
    if (url.size() >= 2 && url.front() == u'"' && url.back() == u'"') {
        url = url.substr(1, url.size() - 2);
    }
    return url;
}

bool IsWebPageUrl(std::u16string_view url) {
    for (const std::u16string_view scheme : {std::u16string_view(u"HTTP://"), std::u16string_view(u"HTTPS://")}) {
        if (url.size() <= scheme.size()) {
            continue;
        }
        bool same = true;
        for (std::size_t i = 0; i < scheme.size() && same; ++i) {
            same = AsciiUpper(url[i]) == scheme[i];
        }
        const char16_t host = url[scheme.size()];
        if (same && host != u'/' && host != u'\\' && host != u'?' && host != u'#' && host > u' ') {
            return true;
        }
    }
    return false;
}

} // namespace tavoro
