#include "core/NavigationRules.h"

namespace tavoro {

namespace {

char16_t AsciiUpper(char16_t c) {
    return c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c;
}

bool StartsWithAscii(std::u16string_view text, std::u16string_view upperPrefix) {
    if (text.size() < upperPrefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < upperPrefix.size(); ++i) {
        if (AsciiUpper(text[i]) != upperPrefix[i]) {
            return false;
        }
    }
    return true;
}

bool EndsWithAscii(std::u16string_view text, std::u16string_view upperSuffix) {
    return text.size() >= upperSuffix.size() &&
           StartsWithAscii(text.substr(text.size() - upperSuffix.size()), upperSuffix);
}

bool IsResPageCalled(std::u16string_view url, std::u16string_view upperName) {
    return StartsWithAscii(url, u"RES://") && url.size() > 6 + upperName.size() && EndsWithAscii(url, upperName);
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

std::u16string ErrorPageUrl(std::u16string_view exePath) {
    return u"res://" + std::u16string(exePath) + u"/error.htm";
}

bool IsErrorPageUrl(std::u16string_view url) {
    return IsResPageCalled(url, u"/ERROR.HTM");
}

bool IsErrorPageRetryUrl(std::u16string_view url) {
    return IsResPageCalled(url, u"/RETRY.HTM");
}

std::u16string ControlMissingMessage(std::int32_t hr) {
    std::u16string_view cause;
    switch (std::uint32_t(hr)) {
    case 0x80040154u: // REGDB_E_CLASSNOTREG
    case 0x80040111u: // CLASS_E_CLASSNOTAVAILABLE
        cause = u"浏览器控件没有注册";
        break;
    case 0x8007007Eu: // the module was not found
    case 0x80070002u: // the file was not found
    case 0x800700C1u: // not a valid program file
    case 0x800401F8u: // CO_E_DLLNOTFOUND
    case 0x800401F9u: // CO_E_ERRORINDLL
    case 0x80040155u: // REGDB_E_IIDNOTREG
        cause = u"浏览器控件的程序文件缺失或已损坏";
        break;
    case 0x800401F0u: // CO_E_NOTINITIALIZED
    case 0x80010106u: // RPC_E_CHANGED_MODE
        cause = u"OLE 不可用";
        break;
    default:
        cause = u"浏览器控件无法启动";
        break;
    }
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    std::u16string code = u"0x";
    for (int shift = 28; shift >= 0; shift -= 4) {
        code += kDigits[(std::uint32_t(hr) >> shift) & 0xF];
    }
    return u"无法创建网页浏览控件：" + std::u16string(cause) + u"（错误代码 " + code +
           u"）。\n网页无法显示；托盘菜单、标签按钮和退出仍可使用。";
}

} // namespace tavoro
