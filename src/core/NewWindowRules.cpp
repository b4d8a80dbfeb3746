#include "core/NewWindowRules.h"

#include <algorithm>

#include "core/NavigationRules.h"

namespace tavoro {

namespace {

char16_t AsciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

bool IsIpv4(std::u16string_view host) {
    int parts = 0;
    std::size_t digits = 0;
    for (char16_t c : host) {
        if (c == u'.') {
            if (digits == 0) {
                return false;
            }
            ++parts;
            digits = 0;
        } else if (c >= u'0' && c <= u'9' && digits < 3) {
            ++digits;
        } else {
            return false;
        }
    }
    return digits > 0 && parts == 3;
}

} // namespace

std::u16string SiteOf(std::u16string_view url) {
    if (!IsWebPageUrl(url)) {
        return {};
    }
    std::u16string_view rest = url.substr(url.find(u"://") + 3);
    rest = rest.substr(0, std::min(rest.size(), rest.find_first_of(u"/?#\\")));
    if (const std::size_t at = rest.rfind(u'@'); at != std::u16string_view::npos) {
        rest = rest.substr(at + 1); // user information is not the host
    }
    std::u16string_view host;
    if (!rest.empty() && rest.front() == u'[') {
        const std::size_t close = rest.find(u']');
        host = close == std::u16string_view::npos ? rest : rest.substr(0, close + 1);
    } else {
        host = rest.substr(0, std::min(rest.size(), rest.find(u':')));
    }
    while (!host.empty() && host.back() == u'.') {
        host.remove_suffix(1);
    }
    std::u16string lower(host.size(), u'\0');
    std::transform(host.begin(), host.end(), lower.begin(), AsciiLower);
    if (lower.empty() || lower.front() == u'[' || IsIpv4(lower)) {
        return lower;
    }
    // The labels from the right: the last two, or three under a country's com, net, org ...
    std::vector<std::u16string_view> labels;
    std::u16string_view all = lower;
    for (std::size_t end = all.size(); labels.size() < 3;) {
        const std::size_t dot = all.rfind(u'.', end == 0 ? 0 : end - 1);
        if (dot == std::u16string_view::npos || end == 0) {
            labels.push_back(all.substr(0, end));
            break;
        }
        labels.push_back(all.substr(dot + 1, end - dot - 1));
        end = dot;
    }
    std::size_t keep = std::min<std::size_t>(2, labels.size());
    if (labels.size() >= 3 && labels[0].size() == 2) {
        for (std::u16string_view generic : {u"com", u"net", u"org", u"gov", u"edu"}) {
            if (labels[1] == generic) {
                keep = 3;
            }
        }
    }
    std::u16string site;
    for (std::size_t i = keep; i-- > 0;) {
        site += labels[i];
        if (i != 0) {
            site += u'.';
        }
    }
    return site;
}

NewWindowAction DecideNewWindow(std::u16string_view url, std::uint32_t flags,
                                const std::vector<std::u16string>& ownPages) {
    if ((flags & kNewWindowUserInitiated) == 0 || !IsWebPageUrl(url)) {
        return NewWindowAction::openNothing;
    }
    const std::u16string site = SiteOf(url);
    for (const std::u16string& page : ownPages) {
        if (!site.empty() && SiteOf(page) == site) {
            return NewWindowAction::openInWindow;
        }
    }
    return NewWindowAction::openInDefaultBrowser;
}

} // namespace tavoro
