/*
 * Builds a skin file from a JSON manifest and the images it names. The text is parsed into a value
 * tree, a reader checks each value and copies it into the skin's source form, and images are
 * loaded and checked on the way, so one pass yields everything the writer needs. Every fault ends
 * as a single exception type: lower layers state only the cause, and the layers above add field,
 * path and position. The finished bytes are loaded once more before they are returned.
 */
#include "SkinPack.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>

#include "Json.h"
#include "PngFile.h"
#include "core/ArchiveReader.h"
#include "core/Dib.h"
#include "core/SkinObject.h"

namespace tavoro {

namespace {

namespace fs = std::filesystem;

// Images larger than this are not skin pieces; refusing them early keeps errors readable.
constexpr std::uintmax_t kMaxImageFileSize = std::uintmax_t(64) << 20;

// The position in this list is also the index into the skin's frame array, corners first and then
// edges, so reordering the names would put images into the wrong slots.
const char* const kFramePieceNames[8] = {"topLeft", "topRight", "bottomLeft", "bottomRight",
                                         "top",     "right",    "bottom",     "left"};

std::string Quote(const std::string& s) {
    return "\"" + s + "\"";
}

// Gives forward slashes on every platform, so messages look the same everywhere.
std::string Display(const fs::path& p) {
    return p.generic_string();
}

// Turns manifest values into the skin's fields, reporting faults at the value's position.
class CManifestReader {
  public:
    // The base folder is empty when the manifest is given as a bare file name; joining onto it
    // then leaves image paths relative to the current folder. inputs may be null, and otherwise
    // must outlive the reader.
    CManifestReader(const fs::path& manifest, std::vector<fs::path>* inputs)
        : m_manifest(manifest), m_base(manifest.parent_path()), m_inputs(inputs) {}

    CSkinSource Read(std::string_view text) {
        CJsonValue root;
        try {
            root = ParseJson(text);
        } catch (const CJsonError& e) {
            FailAt(e.Position(), e.what());
        }
        if (root.GetKind() != CJsonValue::object) {
            Fail(root, "the manifest must be a JSON object, found " +
                           std::string(CJsonValue::KindName(root.GetKind())));
        }
        // This must run before the lookups below: they dereference the result of Find directly,
        // which is valid only once every required member is known to exist.
        CheckMembers(
            root, "the manifest",
            {"initialSize", "maxSize", "minSize", "title", "frameKey", "browserMargins", "frame", "buttons"},
            {"initialSize", "maxSize", "minSize", "title", "frameKey", "browserMargins", "frame", "buttons"});

        CSkinSource src;
        src.initial = Size(*root.Find("initialSize"), "initialSize");
        src.max = Size(*root.Find("maxSize"), "maxSize");
        src.min = Size(*root.Find("minSize"), "minSize");
        if (src.max.cx != 0 && src.min.cx != 0 && (src.min.cx > src.max.cx || src.min.cy > src.max.cy)) {
            Fail(*root.Find("minSize"), "minSize is larger than maxSize");
        }
        src.title = FromUtf8(String(*root.Find("title"), "title"));
        {
            // These stay uninitialised because Colour either sets all three or throws.
            std::uint8_t r, g, b;
            Colour(*root.Find("frameKey"), "frameKey", r, g, b);
            // The frame key is compared with 32-bit pixels, so it is stored blue first.
            src.frameKey = std::uint32_t(b) | (std::uint32_t(g) << 8) | (std::uint32_t(r) << 16);
        }
        {
            const auto m = IntArray(*root.Find("browserMargins"), "browserMargins", 4, 0, kInt32Max);
            src.margins = {int(m[0]), int(m[1]), int(m[2]), int(m[3])};
        }

        const CJsonValue& frame = *root.Find("frame");
        ExpectKind(frame, CJsonValue::object, "frame");
        // The same list serves as known and as required, so all eight pieces must be written, even
        // those that are null.
        std::vector<std::string> pieces(std::begin(kFramePieceNames), std::end(kFramePieceNames));
        CheckMembers(frame, "frame", pieces, pieces);
        for (int i = 0; i < 8; ++i) {
            const std::string field = std::string("frame.") + kFramePieceNames[i];
            src.frame[i] = Bitmap(*frame.Find(kFramePieceNames[i]), field);
        }

        const CJsonValue& buttons = *root.Find("buttons");
        ExpectKind(buttons, CJsonValue::array, "buttons");
        for (std::size_t i = 0; i < buttons.Items().size(); ++i) {
            // The index goes into the field name, so a fault in the third button is reported under
            // buttons[2].
            src.buttons.push_back(Button(buttons.Items()[i], "buttons[" + std::to_string(i) + "]"));
        }
        return src;
    }

  private:
    static constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
    static constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

    // Every manifest fault leaves through here, prefixed in the style of "skin.json:3:14: ". Being
    // noreturn, it lets callers such as Bitmap end in a failing branch without returning a value.
    [[noreturn]] void FailAt(CJsonPosition pos, const std::string& message) const {
        throw CSkinPackError(Display(m_manifest) + ":" + std::to_string(pos.line) + ":" +
                             std::to_string(pos.column) + ": " + message);
    }
    [[noreturn]] void Fail(const CJsonValue& v, const std::string& message) const {
        FailAt(v.Position(), message);
    }

    void ExpectKind(const CJsonValue& v, CJsonValue::Kind kind, const std::string& field) const {
        if (v.GetKind() != kind) {
            Fail(v, field + " must be " + CJsonValue::KindName(kind) + ", found " +
                        CJsonValue::KindName(v.GetKind()));
        }
    }

    // Unknown members are refused: a misspelt optional member would otherwise vanish silently.
    void CheckMembers(const CJsonValue& obj, const std::string& what, const std::vector<std::string>& known,
                      const std::vector<std::string>& required) const {
        // Unknown members are looked for before missing ones, so writing "minsize" for "minSize"
        // is reported at the misspelling and not as a missing member.
        for (const auto& [name, value] : obj.Members()) {
            bool found = false;
            for (const auto& k : known) {
                found = found || k == name;
            }
            if (!found) {
                std::string list;
                for (const auto& k : known) {
                    list += (list.empty() ? "" : ", ") + k;
                }
                Fail(value, "unknown member " + Quote(name) + " in " + what + " (known: " + list + ")");
            }
        }
        for (const auto& r : required) {
            if (!obj.Find(r)) {
                Fail(obj, what + " lacks the member " + Quote(r));
            }
        }
    }

    // Both bounds are inclusive. Callers pass limits that fit the type they cast to afterwards, so
    // their conversions to int lose nothing.
    std::int64_t Integer(const CJsonValue& v, const std::string& field, std::int64_t lo,
                         std::int64_t hi) const {
        if (v.GetKind() != CJsonValue::number) {
            Fail(v, field + " must be an integer, found " + CJsonValue::KindName(v.GetKind()));
        }
        // IsInteger is tested first, because Integer holds a usable value only when it is true.
        // The message quotes the number as the author wrote it.
        if (!v.IsInteger() || v.Integer() < lo || v.Integer() > hi) {
            Fail(v, field + " must be an integer from " + std::to_string(lo) + " to " + std::to_string(hi) +
                        ", found " + v.NumberText());
        }
        return v.Integer();
    }

    std::vector<std::int64_t> IntArray(const CJsonValue& v, const std::string& field, std::size_t count,
                                       std::int64_t lo, std::int64_t hi) const {
        // A wrong kind and a wrong length share one message; the elements are then checked singly,
        // so a bad one is reported at its own position.
        if (v.GetKind() != CJsonValue::array || v.Items().size() != count) {
            Fail(v, field + " must be an array of " + std::to_string(count) + " integers");
        }
        std::vector<std::int64_t> out;
        for (std::size_t i = 0; i < count; ++i) {
            out.push_back(Integer(v.Items()[i], field + "[" + std::to_string(i) + "]", lo, hi));
        }
        return out;
    }

    // Reads width and height in that order. Zero is accepted, negative values are refused.
    CSize Size(const CJsonValue& v, const std::string& field) const {
        const auto s = IntArray(v, field, 2, 0, kInt32Max);
        return {int(s[0]), int(s[1])};
    }

    std::string String(const CJsonValue& v, const std::string& field) const {
        ExpectKind(v, CJsonValue::string, field);
        return v.String();
    }

    void Colour(const CJsonValue& v, const std::string& field, std::uint8_t& r, std::uint8_t& g,
                std::uint8_t& b) const {
        if (v.GetKind() != CJsonValue::string || !ParseHexColour(v.String(), r, g, b)) {
            Fail(v, field + " must be a colour written \"#RRGGBB\"");
        }
    }

    // Loads one image slot. Null yields an empty bitmap, so a slot can be left blank on purpose,
    // whereas an empty string is refused as a mistake.
    std::vector<std::uint8_t> Bitmap(const CJsonValue& v, const std::string& field) const {
        if (v.GetKind() == CJsonValue::null) {
            return EmptyBmp();
        }
        if (v.GetKind() != CJsonValue::string || v.String().empty()) {
            Fail(v, field + " must be an image path or null");
        }
        // Going through u8string makes the path read as UTF-8, as JSON text is, and not in the
        // platform's narrow encoding.
        const fs::path relative(std::u8string(v.String().begin(), v.String().end()));
        const fs::path path = relative.is_absolute() ? relative : m_base / relative;
        // Recorded before the file is opened, so the list also names an image that then fails to
        // load. An image used in several slots is listed once for each use.
        if (m_inputs) {
            m_inputs->push_back(path);
        }
        std::vector<std::uint8_t> file;
        try {
            file = ReadWholeFile(path);
            return EmbeddableBitmap(file);
        } catch (const CSkinPackError& e) {
            // The caught message has only the cause; the field, the path and the manifest position
            // are added here.
            Fail(v, field + ": " + Display(path) + ": " + e.what());
        }
    }

    // Reads one entry of the button list. Optional members that are absent leave the defaults of
    // CButtonSource in place, and the required ones are checked before Find is dereferenced.
    CButtonSource Button(const CJsonValue& v, const std::string& field) const {
        ExpectKind(v, CJsonValue::object, field);
        CheckMembers(v, field, {"name", "type", "rect", "key", "caption", "url", "anchors", "bitmaps"},
                     {"name", "rect", "key", "bitmaps"});
        CButtonSource b;
        b.name = FromUtf8(String(*v.Find("name"), field + ".name"));
        if (const CJsonValue* type = v.Find("type")) {
            b.type = FromUtf8(String(*type, field + ".type"));
        }
        if (const CJsonValue* caption = v.Find("caption")) {
            b.caption = FromUtf8(String(*caption, field + ".caption"));
        }
        if (const CJsonValue* url = v.Find("url")) {
            b.url = FromUtf8(String(*url, field + ".url"));
        }
        // Unlike sizes and margins, the rectangle may hold negative numbers, over the whole 32-bit
        // range.
        const auto r = IntArray(*v.Find("rect"), field + ".rect", 4, kInt32Min, kInt32Max);
        b.rect = {int(r[0]), int(r[1]), int(r[2]), int(r[3])};
        std::uint8_t red, green, blue;
        Colour(*v.Find("key"), field + ".key", red, green, blue);
        // A COLORREF: red in the low byte, the fourth byte 0 so that key pixels match.
        b.key = std::uint32_t(red) | (std::uint32_t(green) << 8) | (std::uint32_t(blue) << 16);

        if (const CJsonValue* anchors = v.Find("anchors")) {
            const std::string where = field + ".anchors";
            ExpectKind(*anchors, CJsonValue::object, where);
            CheckMembers(*anchors, where, {"left", "top", "right", "bottom"}, {});
            // slots and names run in parallel: the value found under names[i] goes to slots[i].
            // Anchors that are not written keep their defaults.
            int* slots[4] = {&b.anchorLeft, &b.anchorTop, &b.anchorRight, &b.anchorBottom};
            const char* names[4] = {"left", "top", "right", "bottom"};
            for (int i = 0; i < 4; ++i) {
                if (const CJsonValue* a = anchors->Find(names[i])) {
                    *slots[i] = int(Integer(*a, where + "." + names[i], -32768, 32767));
                }
            }
        }

        const CJsonValue& bitmaps = *v.Find("bitmaps");
        ExpectKind(bitmaps, CJsonValue::array, field + ".bitmaps");
        // The program refuses a button without its looks; say so here, where it can be fixed.
        const std::size_t required = b.name == u"BUTTON_MAXIMIZE" ? 6 : 3;
        // Only a minimum is enforced: further looks are embedded too, and a null entry counts
        // towards the number.
        if (bitmaps.Items().size() < required) {
            Fail(bitmaps, field + ".bitmaps must list at least " + std::to_string(required) + " looks" +
                              (required == 6 ? " (normal, pressed, hover, then the same while maximised)"
                                             : " (normal, pressed, hover)") +
                              ", found " + std::to_string(bitmaps.Items().size()));
        }
        for (std::size_t i = 0; i < bitmaps.Items().size(); ++i) {
            b.bitmaps.push_back(Bitmap(bitmaps.Items()[i], field + ".bitmaps[" + std::to_string(i) + "]"));
        }
        return b;
    }

    fs::path m_manifest;
    fs::path m_base;
    std::vector<fs::path>* m_inputs;
};

// Returns 0 to 15, or -1 for any other character, which the caller must test before combining
// digits.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string EscapeForDepfile(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == ' ' || c == '#') {
            out += '\\';
        } else if (c == '$') {
            out += '$';
        }
        out += c;
    }
    return out;
}

} // namespace

// The outputs are written only after all six digits have passed, so a refused text leaves them
// untouched. "#1A2b3C" gives 26, 43 and 60: the first pair is 1 * 16 + 10.
bool ParseHexColour(std::string_view text, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b) {
    if (text.size() != 7 || text[0] != '#') {
        return false;
    }
    std::uint8_t parts[3];
    for (int i = 0; i < 3; ++i) {
        const int hi = HexDigit(text[std::size_t(1 + 2 * i)]);
        const int lo = HexDigit(text[std::size_t(2 + 2 * i)]);
        if (hi < 0 || lo < 0) {
            return false;
        }
        parts[i] = std::uint8_t(hi * 16 + lo);
    }
    r = parts[0];
    g = parts[1];
    b = parts[2];
    return true;
}

// Serves the manifest as well as the images, so the size limit applies to both. Messages leave out
// the path, which callers add.
std::vector<std::uint8_t> ReadWholeFile(const fs::path& path) {
    std::error_code ec;
    // Folders are refused before opening, since on some platforms a folder opens as a stream and
    // fails only when read. If the query itself fails, the open below reports the reason.
    if (fs::is_directory(path, ec)) {
        throw CSkinPackError("is a folder, not a file");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw CSkinPackError(std::string("cannot open: ") + std::strerror(errno));
    }
    const auto size = fs::file_size(path, ec);
    // A file of exactly 64 MB still passes. When the size cannot be determined, the limit is
    // skipped and reading goes ahead.
    if (!ec && size > kMaxImageFileSize) {
        throw CSkinPackError("the file is larger than " + std::to_string(kMaxImageFileSize >> 20) + " MB");
    }
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw CSkinPackError("read error");
    }
    return data;
}

std::vector<std::uint8_t> EmbeddableBitmap(std::span<const std::uint8_t> file) {
    if (LooksLikePng(file)) {
        try {
            return EncodeBmp(DecodePng(file), 24);
        } catch (const CPngError& e) {
            // Rethrown as the type that Bitmap catches; a CPngError would pass it by and lose the
            // field and position.
            throw CSkinPackError(e.what());
        }
    }
    // The length test guards the two byte accesses, so an empty file gets this message too.
    if (file.size() < 2 || file[0] != 'B' || file[1] != 'M') {
        throw CSkinPackError("neither a PNG nor a BMP file");
    }
    // Read it exactly as the program will, so that what we embed is what it reads.
    CArchiveReader ar(file);
    CDib dib;
    try {
        dib.Read(ar);
    } catch (const CSkinError& e) {
        throw CSkinPackError(std::string("bad BMP: ") + e.what() + " (at byte " +
                             std::to_string(e.GetOffset()) + ")");
    }
    if (dib.ImageSize() == 0) {
        throw CSkinPackError("the BMP has no pixel data, so the program would load no bitmap (write null "
                             "in the manifest if that is meant)");
    }
    bool decoded = false;
    try {
        // Decoding can fail in two ways, by throwing or by returning a null image. The decoded
        // image is dropped, as only the file's own bytes are embedded.
        decoded = !dib.Decode().IsNull();
    } catch (const CSkinError& e) {
        throw CSkinPackError(std::string("bad BMP: ") + e.what());
    }
    if (!decoded) {
        throw CSkinPackError("the program cannot display this BMP (" + std::to_string(dib.BitCount()) +
                             " bits per pixel, compression " + std::to_string(dib.Compression()) +
                             "); use an uncompressed 24-bit BMP or a PNG");
    }
    // The reader's position after dib.Read marks the end of the bitmap. If it stopped at byte 1078
    // of a 1100-byte file, the last 22 bytes are left out.
    const auto used = file.first(ar.Tell());
    return {used.begin(), used.end()};
}

CSkinSource ParseManifest(std::string_view text, const fs::path& manifestPath,
                          std::vector<fs::path>* inputs) {
    return CManifestReader(manifestPath, inputs).Read(text);
}

// Reads, parses, writes and then reloads the skin, and returns only if every step succeeds. Faults
// from ParseManifest already name the manifest, so only the other messages get its path added.
CPackedSkin PackSkin(const fs::path& manifestPath) {
    CPackedSkin out;
    out.inputs.push_back(manifestPath);
    std::vector<std::uint8_t> text;
    try {
        text = ReadWholeFile(manifestPath);
    } catch (const CSkinPackError& e) {
        throw CSkinPackError(Display(manifestPath) + ": " + e.what());
    }
    // The view points into text without copying it, so text must stay alive and unchanged until
    // the parse is done.
    out.source = ParseManifest(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
                               manifestPath, &out.inputs);
    out.bytes = WriteSkin(out.source);

    // The file must load in the program; a fault here would otherwise surface only at start-up.
    CSkinObject check;
    // A result that tests true is an error, and its offset refers to the packed bytes, not to the
    // manifest.
    if (auto error = check.LoadFromMemory(out.bytes)) {
        throw CSkinPackError(Display(manifestPath) + ": the packed skin does not load: " + error->what() +
                             " (at byte " + std::to_string(error->GetOffset()) + ")");
    }
    return out;
}

// Puts each input on its own line, joined by backslash continuations, so make reads the whole list
// as one rule. Inputs appear in the order given, repeats included.
std::string MakeDepfile(const fs::path& target, const std::vector<fs::path>& inputs) {
    std::string out = EscapeForDepfile(target.string()) + ":";
    for (const auto& p : inputs) {
        out += " \\\n  " + EscapeForDepfile(p.string());
    }
    return out + "\n";
}

} // namespace tavoro
