// A private folder under the temporary directory, removed with everything in it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tavoro::test {

class CTempFolder {
public:
    CTempFolder() {
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        static unsigned s_counter = 0;
        for (;;) {
            m_path = std::wstring(base) + L"tavoro-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                     std::to_wstring(++s_counter);
            if (CreateDirectoryW(m_path.c_str(), nullptr)) {
                break;
            }
        }
    }
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;
    ~CTempFolder() { Remove(m_path); }

    const std::wstring& Path() const { return m_path; }
    std::wstring operator/(const std::wstring& name) const { return m_path + L"\\" + name; }

    static bool Write(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            return false;
        }
        DWORD written = 0;
        bool ok = bytes.empty() || WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr);
        CloseHandle(h);
        return ok && written == bytes.size();
    }

private:
    static void Remove(const std::wstring& path) {
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                std::wstring name = fd.cFileName;
                if (name == L"." || name == L"..") {
                    continue;
                }
                std::wstring child = path + L"\\" + name;
                if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    Remove(child);
                } else {
                    DeleteFileW(child.c_str());
                }
            } while (FindNextFileW(h, &fd));
            FindClose(h);
        }
        RemoveDirectoryW(path.c_str());
    }

    std::wstring m_path;
};

} // namespace tavoro::test
