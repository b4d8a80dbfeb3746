// openurl [--name NAME] URL: hands a URL to the running program, as a protocol handler or a
// script would. It finds the instance the way a second start does (the top-level window
// carrying the window property named after the executable's base name), names the URL by a
// global atom, sends the open-URL message and deletes its atom once the message is handled.
//
// Exit status: 0 delivered, 1 no instance runs, 2 URL refused (longer than an atom can hold),
// 3 wrong usage, 4 the instance did not answer or no atom could be made, 5 URL refused (an atom
// of the same name in other letter case exists, so the program would get that spelling), 6 URL
// refused (not an http or https address: the program opens no other).
#include <windows.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>

#include "core/NavigationRules.h"
#include "platform/SingleInstance.h"
#include "platform/WideString.h"

namespace {

constexpr UINT WM_OPENURL = 6702;
// The longest name a global atom holds, in UTF-16 units.
constexpr size_t kMaxUrlLength = 255;
// Long enough for a busy program, short enough that a hung one does not hang its caller.
constexpr UINT kAnswerTimeoutMs = 30000;

enum ExitCode {
    kDelivered = 0,
    kNoInstance = 1,
    kRefused = 2,
    kUsage = 3,
    kNotAnswered = 4,
    kOtherCase = 5,
    kNotWebPage = 6
};

std::string Utf8(const std::wstring& s) {
    int n = WideCharToMultiByte(CP_UTF8, 0, s.c_str(), int(s.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? size_t(n) : 0, '\0');
    if (n > 0) {
        WideCharToMultiByte(CP_UTF8, 0, s.c_str(), int(s.size()), out.data(), n, nullptr, nullptr);
    }
    return out;
}

int Usage(FILE* to, int code) {
    std::fputs("usage: openurl [--name NAME] URL\n"
               "Opens URL in the running Tavoro (or the running copy whose executable is NAME.exe).\n"
               "Exit status: 0 delivered, 1 no instance runs, 2 URL longer than 255 characters,\n"
               "3 wrong usage, 4 the instance did not answer, 5 a global atom holds the URL in\n"
               "other letter case (the program would get that spelling; nothing is sent), 6 not an\n"
               "http:// or https:// URL (the program opens no other; nothing is sent).\n",
               to);
    return code;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring name = L"Tavoro";
    int next = 1;
    if (argc == 2 && (std::wstring(argv[1]) == L"--help" || std::wstring(argv[1]) == L"-h")) {
        return Usage(stdout, kDelivered);
    }
    if (argc > 1 && std::wstring(argv[1]) == L"--name") {
        if (argc < 3 || argv[2][0] == L'\0') {
            std::fputs("openurl: --name needs the executable's base name\n", stderr);
            return Usage(stderr, kUsage);
        }
        name = argv[2];
        next = 3;
    }
    if (argc - next != 1) {
        return Usage(stderr, kUsage);
    }
    const std::wstring url = argv[next];
    if (url.empty() || url.rfind(L"--", 0) == 0) {
        std::fputs(url.empty() ? "openurl: the URL is empty\n" : "openurl: unknown option\n", stderr);
        return Usage(stderr, kUsage);
    }
    // The program opens web pages only; a caller learns here why another URL would not open.
    if (!tavoro::IsWebPageUrl(tavoro::OpenUrlRequestTarget(tavoro::ToU16(url), &tavoro::IsCrtSpace))) {
        std::fprintf(stderr, "openurl: %s is not an http:// or https:// URL; the program opens no other. "
                             "Nothing was sent.\n",
                     Utf8(url).c_str());
        return kNotWebPage;
    }
    // A longer name cannot be an atom: sending a cut URL would open the wrong page.
    if (url.size() > kMaxUrlLength) {
        std::fprintf(stderr,
                     "openurl: the URL is %zu characters long; the running program can be sent at most %zu. "
                     "Nothing was sent.\n",
                     url.size(), kMaxUrlLength);
        return kRefused;
    }

    HWND hWnd = tavoro::FindInstanceWindow(name);
    if (hWnd == nullptr) {
        std::fprintf(stderr, "openurl: no running instance of %s\n", Utf8(name).c_str());
        return kNoInstance;
    }
    ATOM atom = GlobalAddAtomW(url.c_str());
    if (atom == 0) {
        std::fprintf(stderr, "openurl: could not make a global atom for the URL (error %lu)\n",
                     GetLastError());
        return kNotAnswered;
    }
    // Atom names compare without regard to case: when the name already exists in another
    // spelling, the atom carries that spelling, and a path or query in other letters is
    // another page.
    wchar_t stored[kMaxUrlLength + 2] = {};
    const UINT storedLength = GlobalGetAtomNameW(atom, stored, int(std::size(stored)));
    if (storedLength == 0) {
        const DWORD error = GetLastError();
        GlobalDeleteAtom(atom);
        std::fprintf(stderr, "openurl: could not read back the global atom for the URL (error %lu)\n", error);
        return kNotAnswered;
    }
    if (std::wstring_view(stored, storedLength) != url) {
        GlobalDeleteAtom(atom);
        std::fprintf(stderr,
                     "openurl: a global atom already names the URL in other letter case (%s), and atom names "
                     "ignore case, so the running program would get that spelling. Nothing was sent.\n",
                     Utf8(std::wstring(stored, storedLength)).c_str());
        return kOtherCase;
    }
    // Sent, not posted: the program reads the atom while handling the message, so the atom
    // may go only after the answer.
    DWORD_PTR result = 0;
    LRESULT sent = SendMessageTimeoutW(hWnd, WM_OPENURL, 0, LPARAM(atom), SMTO_NORMAL | SMTO_ABORTIFHUNG,
                                       kAnswerTimeoutMs, &result);
    DWORD error = sent ? 0 : GetLastError();
    GlobalDeleteAtom(atom);
    if (sent) {
        return kDelivered;
    }
    if (!IsWindow(hWnd)) {
        std::fprintf(stderr, "openurl: the instance of %s ended before it took the URL\n",
                     Utf8(name).c_str());
        return kNoInstance;
    }
    std::fprintf(stderr, "openurl: the instance of %s did not answer (error %lu)\n", Utf8(name).c_str(),
                 error);
    return kNotAnswered;
}
