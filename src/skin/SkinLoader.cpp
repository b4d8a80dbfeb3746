#include "skin/SkinLoader.h"

#include "fw/Handle.h"
#include "platform/FilePath.h"
#include "platform/WideString.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <exception>
#include <new>
#include <span>
#include <vector>

#include "resource.h"

namespace tavoro {

namespace {

std::wstring FromUtf8(const std::string& s) {
    if (s.empty() || s.size() > size_t(INT_MAX)) {
        return {};
    }
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring out(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) {
        MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), out.data(), n);
    }
    return out;
}

std::wstring SystemMessage(DWORD error) {
    wchar_t* text = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = n != 0 && text != nullptr ? std::wstring(text, n) : std::wstring();
    LocalFree(text);
    while (!message.empty() &&
           (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
        message.pop_back();
    }
    if (message.empty()) {
        message = L"系统错误";
    }
    return message + L" (" + std::to_wstring(error) + L")";
}

CSkinLoadFailure IoFailure(DWORD error) {
    return {SystemMessage(error), std::nullopt};
}

std::optional<CSkinLoadFailure> LoadFromBytes(std::span<const std::uint8_t> bytes, CSkinObject& skin) {
    try {
        if (auto error = skin.LoadFromMemory(bytes, &DecodeThreadAnsi)) {
            return CSkinLoadFailure{FromUtf8(error->what()), error->GetOffset()};
        }
    } catch (const std::bad_alloc&) {
        return CSkinLoadFailure{L"内存不足", std::nullopt};
    } catch (const std::exception& e) {
        return CSkinLoadFailure{FromUtf8(e.what()), std::nullopt};
    }
    return std::nullopt;
}

} // namespace

std::u16string DecodeThreadAnsi(std::string_view bytes) {
    return DecodeCodePage(CP_THREAD_ACP, bytes);
}

std::optional<CSkinLoadFailure> LoadSkinFile(const std::wstring& path, CSkinObject& skin) {
    // Shared for writing and deleting too: a skin that an editor holds open is still readable.
    const CFileHandle file(CreateFileW(ToExtendedLengthPath(path).c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return IoFailure(GetLastError());
    }
    std::optional<CSkinLoadFailure> failure;
    std::vector<std::uint8_t> bytes;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.Get(), &size)) {
        failure = IoFailure(GetLastError());
    } else if (std::uint64_t(size.QuadPart) > kMaxSkinFileSize) {
        failure = CSkinLoadFailure{L"文件过大：" + std::to_wstring(size.QuadPart) + L" 字节，上限为 " +
                                       std::to_wstring(kMaxSkinFileSize) + L" 字节",
                                   std::nullopt};
    } else {
        bytes.resize(size_t(size.QuadPart));
        size_t done = 0;
        while (done < bytes.size()) {
            DWORD chunk = DWORD(std::min<size_t>(bytes.size() - done, 1u << 24));
            DWORD read = 0;
            if (!ReadFile(file.Get(), bytes.data() + done, chunk, &read, nullptr)) {
                failure = IoFailure(GetLastError());
                break;
            }
            if (read == 0) {
                break; // the file got shorter meanwhile: what was read is the file
            }
            done += read;
        }
        bytes.resize(done);
    }
    if (failure) {
        return failure;
    }
    return LoadFromBytes(bytes, skin);
}

std::optional<CSkinLoadFailure> LoadBuiltInSkin(HMODULE hModule, CSkinObject& skin) {
    HRSRC hInfo =
        FindResourceW(hModule, MAKEINTRESOURCEW(IDR_DEFAULTSKIN), MAKEINTRESOURCEW(10)); // RT_RCDATA
    HGLOBAL hData = hInfo != nullptr ? LoadResource(hModule, hInfo) : nullptr;
    const void* data = hData != nullptr ? LockResource(hData) : nullptr;
    if (data == nullptr) {
        return CSkinLoadFailure{L"程序中没有内置皮肤", std::nullopt};
    }
    return LoadFromBytes({static_cast<const std::uint8_t*>(data), SizeofResource(hModule, hInfo)}, skin);
}

std::wstring FormatSkinFailure(const std::wstring& path, const CSkinLoadFailure& failure) {
    std::wstring text = L"无法加载皮肤文件：\n" + path + L"\n\n原因：" + failure.strCause;
    if (failure.nOffset) {
        text += L"（字节偏移 " + std::to_wstring(*failure.nOffset) + L"）";
    }
    return text + L"\n\n将使用内置皮肤。";
}

void LoadSkinOrBuiltIn(const std::wstring& path, CSkinObject& skin) {
    auto failure = LoadSkinFile(path, skin);
    if (!failure) {
        return;
    }
    // Nothing of the failed file may leak into the built-in skin.
    skin = CSkinObject();
    MessageBoxW(nullptr, FormatSkinFailure(path, *failure).c_str(), L"Tavoro", MB_OK | MB_ICONWARNING);
    if (LoadBuiltInSkin(GetModuleHandleW(nullptr), skin)) {
        skin = CSkinObject();
    }
}

} // namespace tavoro
