// A registry key for tests: its values in a map, read only through a key opened for reading and
// written only through one opened for writing, and data that do not fit the reader's buffer not
// read, as the real registry behaves.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/RunAtStartup.h"

namespace tavoro::test {

using Bytes = std::vector<std::uint8_t>;

struct Value {
    std::uint32_t type;
    Bytes data;
    bool operator==(const Value&) const = default;
};

using Values = std::map<std::u16string, Value>;

class CFakeKey : public IRegistryKey {
  public:
    CFakeKey(Values& values, RegAccess access) : m_values(values), m_access(access) {}

    bool QueryValue(std::u16string_view name, std::size_t cbBuffer, std::uint32_t& type, Bytes& data) override {
        if (m_access != RegAccess::read) {
            return false; // opened to set values only
        }
        const auto it = m_values.find(std::u16string(name));
        if (it == m_values.end() || it->second.data.size() > cbBuffer) {
            return false;
        }
        type = it->second.type;
        data = it->second.data;
        return true;
    }
    bool SetValue(std::u16string_view name, std::uint32_t type, const Bytes& data) override {
        if (m_access != RegAccess::write) {
            return false;
        }
        m_values[std::u16string(name)] = {type, data};
        return true;
    }
    bool DeleteValue(std::u16string_view name) override {
        return m_access == RegAccess::write && m_values.erase(std::u16string(name)) == 1;
    }

  private:
    Values& m_values;
    RegAccess m_access;
};

} // namespace tavoro::test
