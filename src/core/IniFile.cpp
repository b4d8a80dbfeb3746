#include "core/IniFile.h"

#include <vector>

namespace tavoro {

namespace {

// The profile reader's blanks: the ASCII white space and ^Z, a DOS end-of-file mark that
// some old files still carry.
bool IsProfileSpace(char16_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x1A || c == 0x20;
}

std::u16string_view Trim(std::u16string_view s) {
    while (!s.empty() && IsProfileSpace(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsProfileSpace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// Names and values are C strings to the platform reader: a NUL ends them early.
std::u16string_view CutAtNul(std::u16string_view s) {
    auto nul = s.find(u'\0');
    return nul == std::u16string_view::npos ? s : s.substr(0, nul);
}

char16_t FoldAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) {
            return false;
        }
    }
    return true;
}

// Removes one pair of enclosing quotation marks, then cuts to what the buffer holds.
std::u16string CopyEntry(std::u16string_view value, std::size_t capacity) {
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    if (capacity == 0) {
        return {};
    }
    return std::u16string(value.substr(0, capacity - 1));
}

void AppendCodePoint(std::u16string& out, char32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(char16_t(0xD800 + (cp >> 10)));
        out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(char16_t(cp));
    }
}

// UTF-8 to UTF-16; each ill-formed sequence becomes one U+FFFD.
std::u16string DecodeUtf8(std::span<const std::uint8_t> in) {
    std::u16string out;
    out.reserve(in.size());
    std::size_t i = 0;
    while (i < in.size()) {
        std::uint8_t b = in[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        std::size_t need = 0;
        char32_t cp = 0;
        char32_t min = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1, cp = b & 0x1F, min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2, cp = b & 0x0F, min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3, cp = b & 0x07, min = 0x10000;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        std::size_t j = 1;
        for (; j <= need && i + j < in.size() && (in[i + j] & 0xC0) == 0x80; ++j) {
            cp = (cp << 6) | (in[i + j] & 0x3F);
        }
        if (j <= need || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            i += j; // skip the lead and the continuation bytes that belonged to it
            continue;
        }
        AppendCodePoint(out, cp);
        i += need + 1;
    }
    return out;
}

std::u16string DecodeUtf16(std::span<const std::uint8_t> in, bool bigEndian) {
    std::u16string out;
    out.reserve(in.size() / 2);
    for (std::size_t i = 0; i + 1 < in.size(); i += 2) {
        out.push_back(bigEndian ? char16_t((in[i] << 8) | in[i + 1]) : char16_t(in[i] | (in[i + 1] << 8)));
    }
    return out;
}

// How many leading bytes of a settings file longer than `limit` are decoded: through the last
// line end that lies whole within the limit, or exactly the limit when the unit right after it
// starts a line end. In UTF-8 and in every ANSI code page, double-byte ones included, the bytes
// 0x0A and 0x0D only ever stand for LF and CR, so a byte search finds the line ends there.
std::size_t SettingsTextLength(std::span<const std::uint8_t> bytes, std::size_t limit) {
    std::size_t mark = 0;
    std::size_t unit = 1;
    bool bigEndian = false;
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        mark = 3;
    } else if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        mark = 2, unit = 2;
    } else if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        mark = 2, unit = 2, bigEndian = true;
    }
    if (limit < mark) {
        return 0;
    }
    auto isLineEnd = [&](std::size_t at) {
        if (unit == 1) {
            return bytes[at] == 0x0D || bytes[at] == 0x0A;
        }
        const std::uint8_t low = bigEndian ? bytes[at + 1] : bytes[at];
        const std::uint8_t high = bigEndian ? bytes[at] : bytes[at + 1];
        return high == 0 && (low == 0x0D || low == 0x0A);
    };
    std::size_t end = mark + (limit - mark) / unit * unit;
    if (end + unit <= bytes.size() && isLineEnd(end)) {
        return end;
    }
    while (end > mark) {
        end -= unit;
        if (isLineEnd(end)) {
            return end + unit;
        }
    }
    return mark;
}

struct CProfileKey {
    std::u16string_view name;
    std::optional<std::u16string_view> value; // none for a line without "="
};

struct CProfileSection {
    std::u16string_view name;
    std::vector<CProfileKey> keys;
};

// Lines end at CR or LF; the lines before the first header form a section with no name.
std::vector<CProfileSection> ParseProfile(std::u16string_view text) {
    std::vector<CProfileSection> sections(1);
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of(u"\r\n", pos);
        if (end == std::u16string_view::npos) {
            end = text.size();
        }
        std::u16string_view line = Trim(text.substr(pos, end - pos));
        pos = text.find_first_not_of(u"\r\n", end);
        if (pos == std::u16string_view::npos) {
            pos = text.size();
        }
        if (line.empty()) {
            continue;
        }
        if (line.front() == u'[') {
            std::size_t close = line.rfind(u']');
            if (close != std::u16string_view::npos && close > 0) {
                sections.push_back({CutAtNul(Trim(line.substr(1, close - 1))), {}});
                continue;
            }
            // A "[" line without "]" is an ordinary key line.
        }
        CProfileKey key;
        std::size_t eq = line.find(u'=');
        if (eq == std::u16string_view::npos) {
            key.name = CutAtNul(line);
        } else {
            key.name = CutAtNul(Trim(line.substr(0, eq)));
            key.value = CutAtNul(Trim(line.substr(eq + 1)));
        }
        // Runs of lines with empty names keep only their first, as the platform reader does.
        auto& keys = sections.back().keys;
        if (!key.name.empty() || keys.empty() || !keys.back().name.empty()) {
            keys.push_back(key);
        }
    }
    return sections;
}

} // namespace

std::u16string DecodeProfileText(std::span<const std::uint8_t> bytes, AnsiDecoder ansi) {
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        return DecodeUtf8(bytes.subspan(3));
    }
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        return DecodeUtf16(bytes.subspan(2), false);
    }
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        return DecodeUtf16(bytes.subspan(2), true);
    }
    return ansi(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::u16string DecodeSettingsFile(std::span<const std::uint8_t> bytes, AnsiDecoder ansi, std::size_t limit) {
    if (bytes.size() > limit) {
        bytes = bytes.first(SettingsTextLength(bytes, limit));
    }
    return DecodeProfileText(bytes, ansi);
}

std::u16string ReadProfileString(std::optional<std::u16string_view> text, std::u16string_view section,
                                 std::u16string_view key, std::u16string_view defaultValue,
                                 std::size_t capacity) {
    // The platform drops trailing spaces (spaces only) of the default, keeping its first unit.
    std::u16string_view def = CutAtNul(defaultValue);
    while (def.size() > 1 && def.back() == u' ') {
        def.remove_suffix(1);
    }
    if (!text) {
        return CopyEntry(def, capacity);
    }
    section = Trim(section);
    key = Trim(key);
    for (const auto& s : ParseProfile(*text)) {
        if (!EqualsIgnoringCase(s.name, section)) {
            continue;
        }
        // Only the first section of a name is searched.
        for (const auto& k : s.keys) {
            if (EqualsIgnoringCase(k.name, key)) {
                return CopyEntry(k.value ? *k.value : def, capacity);
            }
        }
        break;
    }
    return CopyEntry(def, capacity);
}

} // namespace tavoro
