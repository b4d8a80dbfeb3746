// Sequential little-endian reader over a skin file held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/SkinError.h"

namespace tavoro {

// Turns single-byte archive strings into UTF-16. The Windows build passes the thread's ANSI
// code page; the host tools use Windows-1252, which covers the ASCII that skinpack writes.
using AnsiDecoder = std::u16string (*)(std::string_view);
std::u16string DecodeWindows1252(std::string_view bytes);

class CArchiveReader {
public:
    explicit CArchiveReader(std::span<const std::uint8_t> data, AnsiDecoder decoder = DecodeWindows1252)
        : m_data(data), m_decoder(decoder) {}

    std::size_t Tell() const { return m_pos; }
    std::size_t Remaining() const { return m_data.size() - m_pos; }

    // Each read throws CSkinError(endOfFile) at the first byte of a field that does not fit.
    std::uint8_t ReadU8();
    std::uint16_t ReadU16();
    std::int16_t ReadI16() { return static_cast<std::int16_t>(ReadU16()); }
    std::uint32_t ReadU32();
    std::int32_t ReadI32() { return static_cast<std::int32_t>(ReadU32()); }
    std::uint64_t ReadU64();
    std::span<const std::uint8_t> ReadBytes(std::size_t count);
    std::u16string ReadString();

    // Bytes at an absolute offset, without moving; for a caller that needs a field's source.
    std::span<const std::uint8_t> Slice(std::size_t offset, std::size_t count) const {
        return m_data.subspan(offset, count);
    }

    [[noreturn]] void Fail(CSkinError::Cause cause, std::string message, std::size_t offset) const;

private:
    void Need(std::size_t count, std::size_t fieldStart) const;

    std::span<const std::uint8_t> m_data;
    std::size_t m_pos = 0;
    AnsiDecoder m_decoder;
};

} // namespace tavoro
