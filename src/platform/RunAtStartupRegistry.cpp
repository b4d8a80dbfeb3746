#include "platform/RunAtStartupRegistry.h"

#include <string>

#include "fw/DroppedResult.h"
#include "platform/WideString.h"

namespace tavoro {

namespace {

class CWin32RegistryKey : public IRegistryKey {
  public:
    explicit CWin32RegistryKey(HKEY hKey) : m_hKey(hKey) {}
    ~CWin32RegistryKey() override { RegCloseKey(m_hKey); }
    CWin32RegistryKey(const CWin32RegistryKey&) = delete;
    CWin32RegistryKey& operator=(const CWin32RegistryKey&) = delete;

    bool QueryValue(std::u16string_view name, std::size_t cbBuffer, std::uint32_t& type,
                    std::vector<std::uint8_t>& data) override {
        if (cbBuffer > MAXDWORD) {
            return false;
        }
        data.assign(cbBuffer, 0);
        DWORD dwType = 0;
        DWORD cb = DWORD(cbBuffer);
        const LSTATUS status =
            RegQueryValueExW(m_hKey, ToWide(name).c_str(), nullptr, &dwType, data.data(), &cb);
        if (status != ERROR_SUCCESS) {
            data.clear();
            return false;
        }
        data.resize(cb);
        type = dwType;
        return true;
    }

    bool SetValue(std::u16string_view name, std::uint32_t type,
                  const std::vector<std::uint8_t>& data) override {
        return data.size() <= MAXDWORD &&
               LogIfFailedWin32("RegSetValueExW", RegSetValueExW(m_hKey, ToWide(name).c_str(), 0, type, data.data(),
                                                                 DWORD(data.size()))) == ERROR_SUCCESS;
    }

    bool DeleteValue(std::u16string_view name) override {
        const LSTATUS status = RegDeleteValueW(m_hKey, ToWide(name).c_str());
        // A value that is not there is already what was asked for.
        if (status != ERROR_FILE_NOT_FOUND) {
            LogIfFailedWin32("RegDeleteValueW", status);
        }
        return status == ERROR_SUCCESS;
    }

  private:
    HKEY m_hKey;
};

} // namespace

std::unique_ptr<IRegistryKey> CWin32Registry::OpenKey(RegHive hive, std::u16string_view path,
                                                      RegAccess access) {
    const HKEY hRoot = hive == RegHive::localMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    const std::wstring subKey = ToWide(path);
    HKEY hKey = nullptr;
    LSTATUS status = ERROR_SUCCESS;
    if (access == RegAccess::read) {
        status = RegOpenKeyExW(hRoot, subKey.c_str(), 0, KEY_QUERY_VALUE, &hKey);
    } else {
        // A user's Run key may not exist yet; the machine's always does.
        status = LogIfFailedWin32("RegCreateKeyExW", RegCreateKeyExW(hRoot, subKey.c_str(), 0, nullptr,
                                                                      REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                                                                      &hKey, nullptr));
    }
    if (status != ERROR_SUCCESS) {
        return nullptr;
    }
    return std::make_unique<CWin32RegistryKey>(hKey);
}

std::u16string Win32PathKey(std::u16string_view path) {
    std::wstring full = ToWide(path);
    DWORD cch = GetFullPathNameW(full.c_str(), 0, nullptr, nullptr);
    if (cch > 0) {
        std::wstring buffer(cch, L'\0');
        cch = GetFullPathNameW(full.c_str(), cch, buffer.data(), nullptr);
        if (cch > 0 && cch < buffer.size()) {
            buffer.resize(cch);
            full = std::move(buffer);
        }
    }
    if (!full.empty()) {
        const int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, full.c_str(), int(full.size()), nullptr, 0,
                                    nullptr, nullptr, 0);
        if (n > 0) {
            std::wstring upper(size_t(n), L'\0');
            if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, full.c_str(), int(full.size()), upper.data(), n,
                              nullptr, nullptr, 0) == n) {
                full = std::move(upper);
            }
        }
    }
    return ToU16(full);
}

} // namespace tavoro
