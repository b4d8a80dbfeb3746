// The settings target: a settings file followed by a few bytes that choose the query.
//
//   [file][default][len][key][len][section][len][limit: 2][capacity: 2][flags]
//
// read from the back: flags bit 0 takes a section name from the input (else "Main"), bit 1 a
// key (else "Skin"), bit 2 a default (else "main"), bit 3 a capacity (else the platform's
// 2048), bit 4 reads the names as UTF-16LE instead of single bytes, bit 5 takes a read limit
// (else the program's). Fields a flag does not ask for are absent, so a config.ini followed by
// one 0 byte is the program's own query.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "FuzzSupport.h"
#include "core/IniFile.h"
#include "core/SkinWriter.h"

namespace tavoro::fuzz {

namespace ini_detail {

inline std::u16string TakeName(CFuzzParams& params, bool wide) {
    const auto bytes = params.TakeBytes(std::size_t(params.TakeInt(0, 64)));
    if (!wide) {
        return DecodeWindows1252(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    std::u16string out;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        out.push_back(char16_t(bytes[i] | (bytes[i + 1] << 8)));
    }
    return out;
}

inline std::u16string FlipAsciiCase(std::u16string s) {
    for (char16_t& c : s) {
        if (c >= u'a' && c <= u'z') {
            c = char16_t(c - u'a' + u'A');
        } else if (c >= u'A' && c <= u'Z') {
            c = char16_t(c - u'A' + u'a');
        }
    }
    return s;
}

// The text against the bytes it came from: one unit per byte without a byte-order mark, one
// per pair for UTF-16, and UTF-8 that turns back into the same bytes when it held no errors.
inline void CheckDecoding(std::span<const std::uint8_t> file, const std::u16string& text) {
    const std::size_t n = file.size();
    if (n >= 3 && file[0] == 0xEF && file[1] == 0xBB && file[2] == 0xBF) {
        FuzzCheck(text.size() <= n - 3, "UTF-8: more units than bytes");
        for (std::size_t i = 0; i < text.size(); ++i) {
            const bool high = text[i] >= 0xD800 && text[i] < 0xDC00;
            const bool low = text[i] >= 0xDC00 && text[i] < 0xE000;
            const bool lowFollows = i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
            FuzzCheck(!low || (i > 0 && text[i - 1] >= 0xD800 && text[i - 1] < 0xDC00),
                      "UTF-8: a lone low surrogate");
            FuzzCheck(!high || lowFollows, "UTF-8: a lone high surrogate");
        }
        if (text.find(u'\xFFFD') == std::u16string::npos) {
            const std::string again = ToUtf8(text);
            FuzzCheck(again.size() == n - 3 && std::memcmp(again.data(), file.data() + 3, n - 3) == 0,
                      "UTF-8: well-formed text does not encode back to its bytes");
        }
    } else if (n >= 2 && ((file[0] == 0xFF && file[1] == 0xFE) || (file[0] == 0xFE && file[1] == 0xFF))) {
        FuzzCheck(text.size() == (n - 2) / 2, "UTF-16: not one unit per byte pair");
        const bool big = file[0] == 0xFE;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const std::uint8_t a = file[2 + 2 * i], b = file[3 + 2 * i];
            FuzzCheck(text[i] == (big ? char16_t((a << 8) | b) : char16_t(a | (b << 8))),
                      "UTF-16: wrong unit");
        }
    } else {
        FuzzCheck(text.size() == n, "single-byte text: not one unit per byte");
    }
}

} // namespace ini_detail

// True when the file gave an answer other than the default.
inline bool RunIniInput(std::span<const std::uint8_t> data) {
    using namespace ini_detail;
    CFuzzParams params(data);
    const std::uint8_t flags = params.TakeByte();
    const std::size_t capacity = (flags & 8) ? std::size_t(params.TakeInt(0, 4100)) : kProfileValueCapacity;
    const std::size_t limit = (flags & 32) ? std::size_t(params.TakeInt(0, 4100)) : kMaxSettingsFileSize;
    const bool wide = (flags & 16) != 0;
    const std::u16string section = (flags & 1) ? TakeName(params, wide) : u"Main";
    const std::u16string key = (flags & 2) ? TakeName(params, wide) : u"Skin";
    const std::u16string def = (flags & 4) ? TakeName(params, wide) : u"main";
    const auto file = params.Rest();

    const std::u16string full = DecodeProfileText(file, DecodeWindows1252);
    CheckDecoding(file, full);
    // What the program reads: a file over the limit loses the line the limit cuts through, and
    // everything after it, so no value is ever taken cut short.
    const std::u16string text = DecodeSettingsFile(file, DecodeWindows1252, limit);
    if (file.size() <= limit) {
        FuzzCheck(text == full, "a file within the limit is not read whole");
    } else {
        auto isLineEnd = [](char16_t c) { return c == u'\r' || c == u'\n'; };
        FuzzCheck(text.size() <= limit && full.compare(0, text.size(), text) == 0,
                  "a file over the limit does not give a beginning of its text");
        FuzzCheck(text.empty() || isLineEnd(text.back()) || isLineEnd(full[text.size()]),
                  "a file over the limit is cut inside a line");
    }

    const std::u16string value = ReadProfileString(text, section, key, def, capacity);
    FuzzCheck(value.size() < std::max<std::size_t>(capacity, 1), "value longer than the buffer holds");

    // Without a file, and with an empty one, the answer is the default.
    const std::u16string fromDefault = ReadProfileString(std::nullopt, section, key, def, capacity);
    FuzzCheck(ReadProfileString(std::u16string_view(), section, key, def, capacity) == fromDefault,
              "an empty file and no file give different answers");
    FuzzCheck(value == fromDefault || text.find(value) != std::u16string::npos,
              "the value is neither the default nor a piece of the file");

    // Names match regardless of ASCII letter case and surrounding blanks.
    FuzzCheck(ReadProfileString(text, u" \t" + FlipAsciiCase(section) + u"  ", FlipAsciiCase(key) + u"\t",
                                def, capacity) == value,
              "the answer depends on the names' letter case or blanks");

    // A smaller buffer cuts the same value.
    const std::u16string whole = ReadProfileString(text, section, key, def, SIZE_MAX);
    FuzzCheck(value == whole.substr(0, capacity == 0 ? 0 : capacity - 1),
              "a smaller buffer changed the value");
    return value != fromDefault;
}

} // namespace tavoro::fuzz
