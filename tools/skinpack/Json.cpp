/*
 * Parses JSON text into a tree of CJsonValue by recursive descent and throws CJsonError, with a
 * line and column, at the first fault. Document reads one root value and lets only white space
 * follow it. Value picks a reader by the first byte, and the object and array readers call Value
 * again one level deeper. All readers share one cursor, which Advance keeps in step with the line
 * and column, and m_where, the place that Fail reports. A reader therefore has to set m_where
 * before calling Fail, or use FailHere to report at the cursor.
 */
#include "Json.h"

#include <charconv>

namespace tavoro {

namespace {

// Deep enough for any manifest, shallow enough that hostile input cannot exhaust the stack.
constexpr int kMaxDepth = 64;

} // namespace

// Gives a phrase with its article, ready to stand in a message. The return after the switch serves
// a value outside the enumeration.
const char* CJsonValue::KindName(Kind kind) {
    switch (kind) {
    case null:
        return "null";
    case boolean:
        return "a boolean";
    case number:
        return "a number";
    case string:
        return "a string";
    case array:
        return "an array";
    case object:
        return "an object";
    }
    return "a value";
}

// Searches the members in order and returns null when the name is missing. Values the parser read
// as another kind have no members, so they give null too. The pointer refers into this value's own
// member list and lasts no longer than that does.
const CJsonValue* CJsonValue::Find(std::string_view name) const {
    for (const auto& [key, value] : m_members) {
        if (key == name) {
            return &value;
        }
    }
    return nullptr;
}

// Reads one text once: the cursor only moves forward and is not reset. It keeps a view of the
// text, which has to outlive the parser.
class CJsonParser {
  public:
    explicit CJsonParser(std::string_view text) : m_text(text) {}

    CJsonValue Document() {
        if (m_text.substr(0, 3) == "\xEF\xBB\xBF") {
            // The byte order mark is skipped by setting m_pos directly; Advance would count it as
            // a column, and the first visible character would be reported at column 2.
            m_pos = 3;
        }
        SkipSpace();
        // Tested here to give an empty file its own message; Value would only report an unexpected
        // end.
        if (AtEnd()) {
            FailHere("the file is empty; a JSON value was expected");
        }
        CJsonValue root = Value(0);
        SkipSpace();
        if (!AtEnd()) {
            FailHere("unexpected text after the end of the JSON value");
        }
        return root;
    }

  private:
    bool AtEnd() const { return m_pos >= m_text.size(); }
    // The caller must have ruled out AtEnd first. The byte is unsigned so that range tests such as
    // c >= 0x80 work.
    unsigned char Peek() const { return static_cast<unsigned char>(m_text[m_pos]); }

    // Reports at m_where, which is often the start of a value or name already passed, while
    // FailHere first moves m_where to the cursor.
    [[noreturn]] void Fail(const std::string& message) const { throw CJsonError(m_where, message); }
    [[noreturn]] void FailHere(const std::string& message) {
        m_where = Here();
        Fail(message);
    }

    CJsonPosition Here() const { return {m_line, m_column}; }

    // Moves over one byte; a UTF-8 continuation byte does not start a new column.
    void Advance() {
        const unsigned char c = Peek();
        ++m_pos;
        if (c == '\n') {
            ++m_line;
            m_column = 1;
        } else if ((c & 0xC0) != 0x80) {
            // Of the two bytes C3 A9, which make one character, only C3 counts, so columns follow
            // code points and not bytes.
            ++m_column;
        }
    }

    void SkipSpace() {
        while (!AtEnd()) {
            const unsigned char c = Peek();
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
                break;
            }
            Advance();
        }
    }

    // Shows a visible ASCII character in quotes and anything else as hexadecimal, such as byte
    // 0x20 for a space. This keeps control bytes and pieces of a UTF-8 sequence out of the
    // message.
    static std::string Describe(unsigned char c) {
        if (c >= 0x21 && c < 0x7F) {
            return std::string("'") + char(c) + "'";
        }
        static const char kHex[] = "0123456789ABCDEF";
        return std::string("byte 0x") + kHex[c >> 4] + kHex[c & 15];
    }

    // Expects the cursor on the value's first byte, with white space already skipped, and leaves
    // it just past the value. m_where is set to the start here, which is why Literal and the
    // leading-zero check can call Fail directly.
    CJsonValue Value(int depth) {
        m_where = Here();
        if (AtEnd()) {
            Fail("unexpected end of file; a value was expected");
        }
        // Checked before going deeper, so recursion is bounded. The root has depth 0: 64 arrays
        // inside one another pass if the innermost is empty, and any value inside that one has
        // depth 64 and fails.
        if (depth >= kMaxDepth) {
            Fail("values are nested too deeply");
        }
        CJsonValue v;
        v.m_pos = Here();
        const unsigned char c = Peek();
        if (c == '{') {
            ObjectBody(v, depth);
        } else if (c == '[') {
            ArrayBody(v, depth);
        } else if (c == '"') {
            v.m_kind = CJsonValue::string;
            v.m_text = StringBody();
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            NumberBody(v);
        } else if (c >= 'a' && c <= 'z') {
            Literal(v);
        } else {
            Fail("unexpected " + Describe(c) + "; a value was expected");
        }
        return v;
    }

    // Takes the whole run of lower-case letters before comparing, so nullx is reported as one
    // unknown word and not as null followed by stray text.
    void Literal(CJsonValue& v) {
        const std::size_t start = m_pos;
        while (!AtEnd() && Peek() >= 'a' && Peek() <= 'z') {
            Advance();
        }
        const std::string_view word = m_text.substr(start, m_pos - start);
        if (word == "true" || word == "false") {
            v.m_kind = CJsonValue::boolean;
            v.m_bool = word == "true";
        } else if (word == "null") {
            v.m_kind = CJsonValue::null;
        } else {
            Fail("unknown word '" + std::string(word) + "' (strings need double quotes)");
        }
    }

    // Enters with the cursor on the opening brace and leaves it past the closing one. Members keep
    // the order of the text.
    void ObjectBody(CJsonValue& v, int depth) {
        v.m_kind = CJsonValue::object;
        Advance(); // {
        SkipSpace();
        if (!AtEnd() && Peek() == '}') {
            Advance();
            return;
        }
        for (;;) {
            SkipSpace();
            m_where = Here();
            if (AtEnd()) {
                Fail("unexpected end of file inside an object");
            }
            if (Peek() != '"') {
                Fail("a member name in double quotes was expected, found " + Describe(Peek()));
            }
            const CJsonPosition namePos = Here();
            std::string name = StringBody();
            if (v.Find(name) != nullptr) {
                m_where = namePos;
                Fail("duplicate member \"" + name + "\"");
            }
            SkipSpace();
            if (AtEnd() || Peek() != ':') {
                FailHere("':' was expected after the member name \"" + name + "\"");
            }
            Advance();
            SkipSpace();
            // Reading the member moves m_where into its value, so the faults found after it use
            // FailHere.
            CJsonValue member = Value(depth + 1);
            v.m_members.emplace_back(std::move(name), std::move(member));
            SkipSpace();
            if (AtEnd()) {
                FailHere("unexpected end of file inside an object; '}' was expected");
            }
            if (Peek() == ',') {
                Advance();
                SkipSpace();
                // Only the trailing comma is handled here; if the text ends after the comma, the
                // next turn of the loop reports it.
                if (!AtEnd() && Peek() == '}') {
                    FailHere("a trailing comma before '}' is not allowed");
                }
                continue;
            }
            if (Peek() == '}') {
                Advance();
                return;
            }
            FailHere("',' or '}' was expected, found " + Describe(Peek()));
        }
    }

    // Follows the same pattern as ObjectBody, but needs no check before an item: Value itself
    // reports a missing or wrong one, as for the comma in [,1].
    void ArrayBody(CJsonValue& v, int depth) {
        v.m_kind = CJsonValue::array;
        Advance(); // [
        SkipSpace();
        if (!AtEnd() && Peek() == ']') {
            Advance();
            return;
        }
        for (;;) {
            SkipSpace();
            v.m_items.push_back(Value(depth + 1));
            SkipSpace();
            if (AtEnd()) {
                FailHere("unexpected end of file inside an array; ']' was expected");
            }
            if (Peek() == ',') {
                Advance();
                SkipSpace();
                if (!AtEnd() && Peek() == ']') {
                    FailHere("a trailing comma before ']' is not allowed");
                }
                continue;
            }
            if (Peek() == ']') {
                Advance();
                return;
            }
            FailHere("',' or ']' was expected, found " + Describe(Peek()));
        }
    }

    // Checks the number's form by hand and keeps its spelling in m_text. Only a number without
    // fraction or exponent is converted, so 1.0 and 1e3 stay text with m_isInteger not set here.
    void NumberBody(CJsonValue& v) {
        v.m_kind = CJsonValue::number;
        const std::size_t start = m_pos;
        // Returns how many digits it passed, so that the fraction and the exponent can reject a
        // count of zero.
        auto digits = [&] {
            const std::size_t from = m_pos;
            while (!AtEnd() && Peek() >= '0' && Peek() <= '9') {
                Advance();
            }
            return m_pos - from;
        };
        bool integer = true;
        if (Peek() == '-') {
            Advance();
        }
        if (AtEnd() || Peek() < '0' || Peek() > '9') {
            FailHere("a digit was expected in the number");
        }
        // A leading zero must stand alone before the point or exponent: 0 and 0.5 pass, 007 and
        // -01 do not.
        if (Peek() == '0') {
            Advance();
            if (!AtEnd() && Peek() >= '0' && Peek() <= '9') {
                Fail("numbers may not have leading zeros"); // reported at the number's start
            }
        } else {
            digits();
        }
        if (!AtEnd() && Peek() == '.') {
            integer = false;
            Advance();
            if (digits() == 0) {
                FailHere("a digit was expected after the decimal point");
            }
        }
        if (!AtEnd() && (Peek() == 'e' || Peek() == 'E')) {
            integer = false;
            Advance();
            if (!AtEnd() && (Peek() == '+' || Peek() == '-')) {
                Advance();
            }
            if (digits() == 0) {
                FailHere("a digit was expected in the exponent");
            }
        }
        v.m_text = std::string(m_text.substr(start, m_pos - start));
        if (integer) {
            const char* first = v.m_text.data();
            const char* last = first + v.m_text.size();
            // An integer too large for m_integer is not a parse fault: from_chars reports it in
            // ec, m_integer stays unchanged and m_isInteger becomes false. Users of the value must
            // look at m_isInteger first; the digits remain in m_text.
            const auto result = std::from_chars(first, last, v.m_integer);
            v.m_isInteger = result.ec == std::errc() && result.ptr == last;
        }
    }

    // Reads exactly four digits of either case and leaves the cursor after them; 00E9 gives 14 *
    // 16 + 9 = 233. A wrong character is reported at its own place.
    unsigned Hex4() {
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            if (AtEnd()) {
                FailHere("unexpected end of file in a \\u escape");
            }
            const unsigned char c = Peek();
            unsigned digit;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            } else {
                FailHere("a \\u escape needs four hexadecimal digits");
            }
            value = value * 16 + digit;
            Advance();
        }
        return value;
    }

    // Encodes one code point in one to four bytes: U+20AC becomes E2 82 AC. It does not check cp;
    // StringBody rejects lone surrogates beforehand, and a joined pair cannot exceed U+10FFFF.
    static void AppendUtf8(std::string& out, char32_t cp) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }

    // One UTF-8 sequence copied through, checked for the forms RFC 3629 allows.
    void Utf8Sequence(std::string& out) {
        const unsigned char lead = Peek();
        int extra;
        char32_t cp;
        // C0 and C1 are left out because they could only start overlong forms, and leads above F4
        // because they would pass U+10FFFF.
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            cp = lead & 0x07;
        } else {
            FailHere("invalid UTF-8 (" + Describe(lead) + ")");
        }
        // m_pos + extra is the index of the sequence's last byte, so it has to be below the size
        // before the loop reads that far.
        if (m_pos + std::size_t(extra) >= m_text.size()) {
            FailHere("invalid UTF-8 (a sequence is cut short by the end of the file)");
        }
        for (int i = 1; i <= extra; ++i) {
            const unsigned char c = static_cast<unsigned char>(m_text[m_pos + std::size_t(i)]);
            if ((c & 0xC0) != 0x80) {
                FailHere("invalid UTF-8 (" + Describe(lead) + " is not followed by a continuation byte)");
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        // The smallest code point that needs this length. E0 80 80 decodes to 0, below 0x800, and
        // is refused as overlong; ED A0 80 decodes to 0xD800 and is refused as a surrogate.
        const char32_t minimum = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            FailHere("invalid UTF-8 (an overlong form, a surrogate or a code point above U+10FFFF)");
        }
        out.append(m_text.substr(m_pos, std::size_t(extra) + 1));
        // The cursor moves only after all checks, so a fault is reported at the lead byte. The
        // whole sequence adds one column.
        for (int i = 0; i <= extra; ++i) {
            Advance();
        }
    }

    // Reads both string values and member names, from the opening quote to just past the closing
    // one, and returns the text with escapes decoded to UTF-8.
    std::string StringBody() {
        // Kept because a missing quote is noticed only at the end of the text, far from the string
        // that caused it.
        const CJsonPosition open = Here();
        Advance(); // "
        std::string out;
        for (;;) {
            if (AtEnd()) {
                m_where = open;
                Fail("this string is not closed before the end of the file");
            }
            const unsigned char c = Peek();
            if (c == '"') {
                Advance();
                return out;
            }
            if (c < 0x20) {
                FailHere(c == '\n' ? "a string may not span lines (missing closing quote?)"
                                   : "a control character must be escaped inside a string");
            }
            if (c >= 0x80) {
                Utf8Sequence(out);
                continue;
            }
            if (c != '\\') {
                out += char(c);
                Advance();
                continue;
            }
            // The position of the backslash; the cursor is past the escape by the time most of its
            // faults are known.
            const CJsonPosition escape = Here();
            Advance();
            if (AtEnd()) {
                continue; // reported as an unclosed string
            }
            const unsigned char e = Peek();
            Advance();
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out += char(e);
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                char32_t cp = Hex4();
                if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    m_where = escape;
                    Fail("a \\u escape gives a lone low surrogate");
                }
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    // At the end of the text substr gives an empty view, so the test fails there
                    // without a separate AtEnd check.
                    if (m_text.substr(m_pos, 2) != "\\u") {
                        m_where = escape;
                        Fail("a \\u escape gives a high surrogate without its low half");
                    }
                    Advance();
                    Advance();
                    const char32_t low = Hex4();
                    if (low < 0xDC00 || low > 0xDFFF) {
                        m_where = escape;
                        Fail("a \\u escape gives a high surrogate without its low half");
                    }
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                AppendUtf8(out, cp);
                break;
            }
            default:
                m_where = escape;
                Fail("unknown escape '\\" + std::string(1, char(e)) + "' in a string");
            }
        }
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    // Line and column count from 1 and belong to m_pos; apart from the byte order mark, m_pos must
    // move through Advance or the reported places drift.
    int m_line = 1;
    int m_column = 1;
    CJsonPosition m_where; // where the current fault is reported
};

// Strings and names are copied while reading, so text need only last for this call. A fault
// throws, so no partial tree is returned.
CJsonValue ParseJson(std::string_view text) {
    return CJsonParser(text).Document();
}

} // namespace tavoro
