#include "core/ArchiveReader.h"

#include <cstring>

namespace tavoro {

std::u16string DecodeWindows1252(std::string_view bytes) {
    // 0x80..0x9F differ from Latin-1; the five unassigned bytes map to themselves.
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::u16string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        out.push_back(c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : char16_t(c));
    }
    return out;
}

void CArchiveReader::Fail(CSkinError::Cause cause, std::string message, std::size_t offset) const {
    throw CSkinError(cause, std::move(message), offset);
}

void CArchiveReader::Need(std::size_t count, std::size_t fieldStart) const {
    if (count > Remaining()) {
        Fail(CSkinError::endOfFile, "unexpected end of file", fieldStart);
    }
}

std::uint8_t CArchiveReader::ReadU8() {
    Need(1, m_pos);
    return m_data[m_pos++];
}

std::uint16_t CArchiveReader::ReadU16() {
    Need(2, m_pos);
    std::uint16_t v = std::uint16_t(m_data[m_pos] | (m_data[m_pos + 1] << 8));
    m_pos += 2;
    return v;
}

std::uint32_t CArchiveReader::ReadU32() {
    Need(4, m_pos);
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | m_data[m_pos + std::size_t(i)];
    }
    m_pos += 4;
    return v;
}

std::uint64_t CArchiveReader::ReadU64() {
    Need(8, m_pos);
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) {
        v = (v << 8) | m_data[m_pos + std::size_t(i)];
    }
    m_pos += 8;
    return v;
}

std::span<const std::uint8_t> CArchiveReader::ReadBytes(std::size_t count) {
    Need(count, m_pos);
    auto out = m_data.subspan(m_pos, count);
    m_pos += count;
    return out;
}

std::u16string CArchiveReader::ReadString() {
    const std::size_t start = m_pos;
    // The whole string is one field: a short read anywhere in it reports its first byte.
    try {
        bool wide = false;
        std::uint64_t length = ReadU8();
        if (length == 0xFF) {
            length = ReadU16();
            if (length == 0xFFFE) {
                wide = true;
                length = ReadU8();
                if (length == 0xFF) {
                    length = ReadU16();
                }
            }
            if (length == 0xFFFF) {
                length = ReadU32();
                if (length == 0xFFFFFFFF) {
                    length = ReadU64();
                    if (length > 0x7FFFFFFF) {
                        Fail(CSkinError::generic, "string length out of range", start);
                    }
                }
            }
        }
        const std::uint64_t bytes = wide ? length * 2 : length;
        if (bytes > Remaining()) {
            Fail(CSkinError::endOfFile, "unexpected end of file", start);
        }
        auto raw = ReadBytes(std::size_t(bytes));
        if (!wide) {
            return m_decoder(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
        }
        std::u16string out(std::size_t(length), u'\0');
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i] = char16_t(raw[2 * i] | (raw[2 * i + 1] << 8));
        }
        return out;
    } catch (const CSkinError& e) {
        if (e.GetOffset() == start) {
            throw;
        }
        throw CSkinError(e.GetCause(), e.what(), start);
    }
}

} // namespace tavoro
