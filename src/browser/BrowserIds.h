// The identifiers of the browser control and of the interfaces the program uses on it, spelled
// out here so that nothing depends on the bytes a toolchain's import libraries carry for them.
#pragma once

#include <windows.h>

namespace tavoro {

// Dialog template 102 names its browser control by this class id.
inline constexpr wchar_t kBrowserControlClass[] = L"{8856F961-340A-11D0-A96B-00C04FD705A2}";

inline constexpr GUID kClsidWebBrowser = {
    0x8856F961, 0x340A, 0x11D0, {0xA9, 0x6B, 0x00, 0xC0, 0x4F, 0xD7, 0x05, 0xA2}};
inline constexpr GUID kIidWebBrowser2 = {
    0xD30C1661, 0xCDAF, 0x11D0, {0x8A, 0x3E, 0x00, 0xC0, 0x4F, 0xC9, 0xE2, 0x6E}};
inline constexpr GUID kIidDWebBrowserEvents2 = {
    0x34A715A0, 0x6587, 0x11D0, {0x92, 0x4A, 0x00, 0x20, 0xAF, 0xC7, 0xAC, 0x4D}};
inline constexpr GUID kIidDocHostUIHandler = {
    0xBD3F23C0, 0xD43E, 0x11CF, {0x89, 0x3B, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x1A}};
inline constexpr GUID kIidCustomDoc = {
    0x3050F3F0, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
inline constexpr GUID kIidConnectionPointContainer = {
    0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr GUID kIidUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID kIidDispatch = {
    0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Members of the control called late-bound.
inline constexpr DISPID kDispidNavigate = 104;
inline constexpr DISPID kDispidSilent = 551;
inline constexpr DISPID kDispidNavigateComplete2 = 252;
inline constexpr DISPID kDispidNewWindow2 = 251;
inline constexpr DISPID kDispidNewWindow3 = 273;
inline constexpr DISPID kDispidWindowClosing = 263;
inline constexpr DISPID kDispidBeforeNavigate2 = 250;
inline constexpr DISPID kDispidNavigateError = 271;

// Compares the 16 bytes, as the interfaces' contracts define identity.
inline bool SameGuid(REFGUID a, const GUID& b) {
    return memcmp(&a, &b, sizeof(GUID)) == 0;
}

} // namespace tavoro
