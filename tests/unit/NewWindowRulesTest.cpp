// A page's requests for a new window: the site rule and the decision, as tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/NewWindowRules.h"
#include "core/SkinWriter.h"

using namespace tavoro;

TEST(SiteOf, TheLastTwoLabelsOrThreeUnderACountrysGenericDomain) {
    const std::vector<std::pair<std::u16string, std::u16string>> cases = {
        {u"http://tv.tavoro.example/a", u"tavoro.example"},
        {u"https://WWW.Tavoro.Example:8443/x?y#z", u"tavoro.example"},
        {u"http://tavoro.example", u"tavoro.example"},
        {u"http://a.b.tavoro.com.cn/", u"tavoro.com.cn"},
        {u"http://tavoro.com.cn/", u"tavoro.com.cn"},
        {u"http://x.tavoro.org.uk/", u"tavoro.org.uk"},
        {u"http://x.tavoro.co.uk/", u"co.uk"}, // only com, net, org, gov and edu count
        {u"http://x.tavoro.cn/", u"tavoro.cn"},
        {u"http://x.tavoro.example./", u"tavoro.example"},
        {u"http://user:pw@evil.example@tv.tavoro.example/", u"tavoro.example"},
        {u"http://tv.tavoro.example\\evil.example/", u"tavoro.example"},
        {u"http://127.0.0.1:8080/a", u"127.0.0.1"},
        {u"http://10.0.0.1/", u"10.0.0.1"},
        {u"http://[::1]:80/", u"[::1]"},
        {u"http://localhost/", u"localhost"},
        {u"javascript:alert(1)", u""},
        {u"file:///C:/x", u""},
        {u"http:///x", u""},
    };
    for (const auto& [url, site] : cases) {
        EXPECT_EQ(SiteOf(url), site) << ToUtf8(url);
    }
}

TEST(DecideNewWindow, PopUpsNothingOwnSiteHereOtherWebPagesInTheUsersBrowser) {
    const std::vector<std::u16string> own = {u"https://tv.tavoro.example/home", u"", u"RIVI",
                                             u"http://video.tavoro.com.cn/"};
    constexpr std::uint32_t user = kNewWindowUserInitiated;
    const struct {
        std::u16string url;
        std::uint32_t flags;
        NewWindowAction action;
    } cases[] = {
        {u"https://tv.tavoro.example/show/1", user, NewWindowAction::openInWindow},
        {u"HTTP://WWW.TAVORO.EXAMPLE/", user | 0x1, NewWindowAction::openInWindow},
        {u"http://pay.tavoro.com.cn/x", user, NewWindowAction::openInWindow},
        {u"https://elsewhere.example/", user, NewWindowAction::openInDefaultBrowser},
        {u"http://tavoro.example.evil.example/", user, NewWindowAction::openInDefaultBrowser},
        {u"http://other.com.cn/", user, NewWindowAction::openInDefaultBrowser},
        {u"https://tv.tavoro.example/show/1", 0, NewWindowAction::openNothing},
        {u"https://elsewhere.example/", 0x4, NewWindowAction::openNothing},
        {u"javascript:alert(1)", user, NewWindowAction::openNothing},
        {u"file:///C:/x", user, NewWindowAction::openNothing},
        {u"about:blank", user, NewWindowAction::openNothing},
        {u"", user, NewWindowAction::openNothing},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecideNewWindow(c.url, c.flags, own), c.action) << ToUtf8(c.url) << " flags " << c.flags;
    }
    EXPECT_EQ(DecideNewWindow(u"https://tv.tavoro.example/", user, {}), NewWindowAction::openInDefaultBrowser);
}
