// The one error type of skin reading: a cause, a readable message and the file offset.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tavoro {

class CSkinError : public std::runtime_error {
public:
    enum Cause {
        generic = 1,    // the archive's generic error (a 64-bit string length above 0x7FFFFFFF)
        endOfFile = 3,  // a field cut short by the end of the file
        badBitmap = 10, // a bitmap format error
        invalid = 11,   // the skin reads but cannot be used (a button without its looks)
        io = 12,        // the file cannot be opened or read
    };

    CSkinError(Cause cause, std::string message, std::uint64_t offset)
        : std::runtime_error(std::move(message)), m_cause(cause), m_nOffset(offset) {}

    Cause GetCause() const { return m_cause; }
    std::uint64_t GetOffset() const { return m_nOffset; }

private:
    Cause m_cause;
    std::uint64_t m_nOffset;
};

} // namespace tavoro
