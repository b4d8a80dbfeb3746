// A small strict JSON reader for the skin manifest: every value remembers where it starts, so
// a manifest error can point at the line and column the author has to fix.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavoro {

struct CJsonPosition {
    int line = 1;   // 1-based
    int column = 1; // 1-based, in characters (UTF-8 sequences count once)
};

class CJsonError : public std::runtime_error {
  public:
    CJsonError(CJsonPosition pos, const std::string& message) : std::runtime_error(message), m_pos(pos) {}
    CJsonPosition Position() const { return m_pos; }

  private:
    CJsonPosition m_pos;
};

class CJsonValue {
  public:
    enum Kind { null, boolean, number, string, array, object };

    Kind GetKind() const { return m_kind; }
    CJsonPosition Position() const { return m_pos; }
    static const char* KindName(Kind kind);

    bool Bool() const { return m_bool; }
    // Numbers: the text as written, and whether it is an integer that fits in 64 bits.
    const std::string& NumberText() const { return m_text; }
    bool IsInteger() const { return m_isInteger; }
    std::int64_t Integer() const { return m_integer; }
    const std::string& String() const { return m_text; } // UTF-8
    const std::vector<CJsonValue>& Items() const { return m_items; }
    // Members in the order written; names are unique (the parser refuses duplicates).
    const std::vector<std::pair<std::string, CJsonValue>>& Members() const { return m_members; }
    const CJsonValue* Find(std::string_view name) const;

  private:
    friend class CJsonParser;
    Kind m_kind = null;
    CJsonPosition m_pos;
    bool m_bool = false;
    bool m_isInteger = false;
    std::int64_t m_integer = 0;
    std::string m_text;
    std::vector<CJsonValue> m_items;
    std::vector<std::pair<std::string, CJsonValue>> m_members;
};

// Parses one JSON document (RFC 8259: no comments, no trailing commas; a leading UTF-8 byte
// order mark is skipped). Throws CJsonError at the first fault.
CJsonValue ParseJson(std::string_view text);

} // namespace tavoro
