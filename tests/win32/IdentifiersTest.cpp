// Every identifier the program writes out as bytes, against the string form its documentation
// gives, read by the system's own parser: one mistyped byte and the interface is never found.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <exdispid.h>

#include "browser/BrowserIds.h"
#include "controls/AccessibleName.h"

using namespace tavoro;

TEST(Identifiers, EverySpeltOutIdentifierIsTheDocumentedOne) {
    const struct {
        const char* name;
        const GUID& spelt;
        const wchar_t* documented;
    } rows[] = {
        {"CLSID WebBrowser", kClsidWebBrowser, L"{8856F961-340A-11D0-A96B-00C04FD705A2}"},
        {"IWebBrowser2", kIidWebBrowser2, L"{D30C1661-CDAF-11D0-8A3E-00C04FC9E26E}"},
        {"DWebBrowserEvents2", kIidDWebBrowserEvents2, L"{34A715A0-6587-11D0-924A-0020AFC7AC4D}"},
        {"IDocHostUIHandler", kIidDocHostUIHandler, L"{BD3F23C0-D43E-11CF-893B-00AA00BDCE1A}"},
        {"ICustomDoc", kIidCustomDoc, L"{3050F3F0-98B5-11CF-BB82-00AA00BDCE0B}"},
        {"IConnectionPointContainer", kIidConnectionPointContainer, L"{B196B284-BAB4-101A-B69C-00AA00341D07}"},
        {"IUnknown", kIidUnknown, L"{00000000-0000-0000-C000-000000000046}"},
        {"IDispatch", kIidDispatch, L"{00020400-0000-0000-C000-000000000046}"},
        {"IAccessible", kIidAccessible, L"{618736E0-3C3D-11CF-810C-00AA00389B71}"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        GUID parsed{};
        ASSERT_EQ(IIDFromString(row.documented, &parsed), S_OK);
        EXPECT_TRUE(SameGuid(row.spelt, parsed));
    }
    // The dialog template names the control by the same class id, as a string.
    CLSID fromClassName{};
    ASSERT_EQ(CLSIDFromString(kBrowserControlClass, &fromClassName), S_OK);
    EXPECT_TRUE(SameGuid(kClsidWebBrowser, fromClassName));
}

TEST(Identifiers, EveryEventNumberIsTheOneTheSdkNames) {
    const struct {
        const char* name;
        DISPID ours;
        DISPID sdk;
    } rows[] = {
        {"BeforeNavigate2", kDispidBeforeNavigate2, DISPID_BEFORENAVIGATE2},
        {"NewWindow2", kDispidNewWindow2, DISPID_NEWWINDOW2},
        {"NavigateComplete2", kDispidNavigateComplete2, DISPID_NAVIGATECOMPLETE2},
        {"WindowClosing", kDispidWindowClosing, DISPID_WINDOWCLOSING},
        {"NavigateError", kDispidNavigateError, DISPID_NAVIGATEERROR},
        {"NewWindow3", kDispidNewWindow3, DISPID_NEWWINDOW3},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.ours, row.sdk) << row.name;
    }
}
