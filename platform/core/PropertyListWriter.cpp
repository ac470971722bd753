// The XML writer of property lists: one pass over the value into one string, in libplist's
// layout, writing only characters that XML 1.0 allows (see PropertyList.h).

#include "core/PropertyList.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <ctime>
#include <fstream>

namespace core::plist {

namespace {

// Both document() and toXMLArrayDocument() take the header and footer from here, so the two ways
// of building an array's document start and end with the same bytes.
constexpr std::string_view kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                     "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                     "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                     "<plist version=\"1.0\">\n";
constexpr std::string_view kFooter = "</plist>\n";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD
constexpr double kReferenceDateOffset = 978307200.0;      // 2001-01-01 in seconds since 1970

// The length of the well-formed UTF-8 sequence at the start of text whose code point XML 1.0
// allows (U+FFFE and U+FFFF are not allowed), or 0.
std::size_t xmlCharacterLength(std::string_view text) {
    // Reads the first byte without a check, so text must not be empty. text() calls this only at a
    // position inside its input and only for bytes from 0x80 up.
    const auto b0 = static_cast<unsigned char>(text[0]);
    auto continuation = [&](std::size_t i) {
        return i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    };
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Two-byte forms start at 0xC2 because 0xC0 and 0xC1 could only encode ASCII in overlong form.
    // A stray continuation byte (0x80 to 0xBF) matches no range and ends at the final return of 0.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        return continuation(1) ? 2 : 0;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (!continuation(1) || !continuation(2)) {
            return 0;
        }
        if ((b0 == 0xE0 && byte(1) < 0xA0) || (b0 == 0xED && byte(1) >= 0xA0)) {
            return 0; // overlong, or a surrogate
        }
        if (b0 == 0xEF && byte(1) == 0xBF && byte(2) >= 0xBE) {
            return 0; // U+FFFE, U+FFFF
        }
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3)) {
            return 0;
        }
        if ((b0 == 0xF0 && byte(1) < 0x90) || (b0 == 0xF4 && byte(1) >= 0x90)) {
            return 0; // overlong, or beyond U+10FFFF
        }
        return 4;
    }
    return 0;
}

// The bytes that stand for themselves in character data: printable ASCII and DEL, but the markup
// characters.
constexpr auto kPlain = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c <= 0x7F; ++c) {
        plain[static_cast<std::size_t>(c)] = c != '&' && c != '<' && c != '>';
    }
    return plain;
}();

// Appends to a string that the caller owns and that must outlive the writer. The write() overload
// for the stored type is picked by std::visit in value(), and the container overloads call value()
// again for their items, one level of recursion per level of nesting.
class XMLWriter {
  public:
    explicit XMLWriter(std::string& out) : out_(out) {}

    void value(const Value& v, int depth) {
        std::visit([&](const auto& x) { write(x, depth); }, v.storage());
    }

    // T is either Value or Array. An Array goes straight to its own overload, which is what spares
    // toXML(const Array&) a copy.
    template <typename T> void document(const T& root) {
        out_ += kHeader;
        write(root, 0);
        out_ += kFooter;
    }

  private:
    void write(const Value& v, int depth) { value(v, depth); }

    void indent(int depth) { out_.append(static_cast<std::size_t>(depth), '\t'); }

    // Puts content in unescaped, so it suits only text without markup characters, such as numbers
    // and dates. Strings and keys go through text() instead.
    void element(std::string_view tag, std::string_view content, int depth) {
        indent(depth);
        out_ += '<';
        out_ += tag;
        out_ += '>';
        out_ += content;
        out_ += "</";
        out_ += tag;
        out_ += ">\n";
    }

    // Character data: runs of plain ASCII are copied whole; everything else one character at a time.
    void text(std::string_view s) {
        // Between steps, the bytes from run up to i are plain and not yet written. Any other byte
        // first flushes them, then is handled itself, and run restarts after it.
        std::size_t run = 0;
        std::size_t i = 0;
        while (i < s.size()) {
            const auto c = static_cast<unsigned char>(s[i]);
            if (kPlain[c]) {
                ++i;
                continue;
            }
            out_.append(s.data() + run, i - run);
            std::size_t length = 1;
            switch (c) {
            case '&':
                out_ += "&amp;";
                break;
            case '<':
                out_ += "&lt;";
                break;
            case '>':
                out_ += "&gt;";
                break;
            case '\r':
                out_ += "&#13;";
                break;
            case '\t':
            case '\n':
                out_ += static_cast<char>(c);
                break;
            default:
                // Below 0x80 only control characters and NUL get here. A rejected byte is replaced
                // alone and scanning resumes at the next one, so a valid character after it is
                // kept: the cut-off sequence E2 82 gives two replacement characters.
                length = c >= 0x80 ? xmlCharacterLength(s.substr(i)) : 0;
                if (length == 0) {
                    out_ += kReplacement;
                    length = 1;
                } else {
                    out_.append(s.data() + i, length);
                }
            }
            i += length;
            run = i;
        }
        out_.append(s.data() + run, i - run);
    }

    void write(bool b, int depth) {
        indent(depth);
        out_ += b ? "<true/>\n" : "<false/>\n";
    }

    void write(std::int64_t i, int depth) {
        // The longest value, -9223372036854775808, takes 20 characters, so the conversion can't
        // run out of room.
        char buffer[24];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, i).ptr;
        element("integer", std::string_view(buffer, static_cast<std::size_t>(end - buffer)), depth);
    }

    void write(double d, int depth) {
        // Without a precision, to_chars gives the shortest text that reads back as the same
        // double, whatever the locale: 0.1 gives "0.1" and 2.0 gives "2". The real tag still marks
        // the latter as a real.
        char buffer[32];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, d).ptr;
        element("real", std::string_view(buffer, static_cast<std::size_t>(end - buffer)), depth);
    }

    void write(const std::string& s, int depth) {
        indent(depth);
        out_ += "<string>";
        text(s);
        out_ += "</string>\n";
    }

    void write(const Date& date, int depth) {
        // Whole seconds since 2001, as libplist keeps them; the years 1 to 9999 can be written.
        double since2001 = std::floor(date.secondsSince1970 - kReferenceDateOffset);
        // The bounds are 0001-01-01T00:00:00Z and 9999-12-31T23:59:59Z, counted from 2001.
        // Infinities and NaN become 2001-01-01T00:00:00Z; they are sorted out before the cast
        // below, which is undefined for values time_t can't hold. As floor rounds towards the
        // past, half a second before 2001 is written as 2000-12-31T23:59:59Z.
        since2001 = std::isfinite(since2001) ? std::clamp(since2001, -63113904000.0, 252423993599.0) : 0.0;
        const auto seconds = static_cast<std::time_t>(since2001 + kReferenceDateOffset);
        std::tm tm{};
        gmtime_r(&seconds, &tm);
        char buffer[32];
        const auto n = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
        element("date", std::string_view(buffer, n), depth);
    }

    void write(const Data& data, int depth) {
        static constexpr char kAlphabet[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        indent(depth);
        out_ += "<data>";
        std::size_t i = 0;
        for (; i + 3 <= data.size(); i += 3) {
            // Base64: three bytes form 24 bits, cut into four 6-bit indexes from the top. 4D 61 6E
            // gives 19, 22, 5, 46, or "TWFu".
            const unsigned v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
            out_ += kAlphabet[(v >> 18) & 63];
            out_ += kAlphabet[(v >> 12) & 63];
            out_ += kAlphabet[(v >> 6) & 63];
            out_ += kAlphabet[v & 63];
        }
        // One or two bytes are left over; the missing ones count as zero bits and "=" fills the
        // group to four characters. 4D alone gives "TQ==", 4D 61 gives "TWE=".
        if (i < data.size()) {
            const bool two = i + 1 < data.size();
            const unsigned v = (data[i] << 16) | (two ? data[i + 1] << 8 : 0);
            out_ += kAlphabet[(v >> 18) & 63];
            out_ += kAlphabet[(v >> 12) & 63];
            out_ += two ? kAlphabet[(v >> 6) & 63] : '=';
            out_ += '=';
        }
        out_ += "</data>\n";
    }

    void write(const Array& array, int depth) {
        indent(depth);
        if (array.empty()) {
            out_ += "<array/>\n";
            return;
        }
        out_ += "<array>\n";
        for (const auto& item : array) {
            value(item, depth + 1);
        }
        indent(depth);
        out_ += "</array>\n";
    }

    void write(const Dictionary& dict, int depth) {
        indent(depth);
        if (dict.empty()) {
            out_ += "<dict/>\n";
            return;
        }
        out_ += "<dict>\n";
        // The map iterates in key order, so equal dictionaries give identical text however they
        // were filled.
        for (const auto& [key, item] : dict) {
            indent(depth + 1);
            out_ += "<key>";
            text(key);
            out_ += "</key>\n";
            value(item, depth + 1);
        }
        indent(depth);
        out_ += "</dict>\n";
    }

    std::string& out_;
};

} // namespace

std::string toXML(const Value& value) {
    std::string out;
    XMLWriter(out).document(value);
    return out;
}

std::string toXML(const Array& array) {
    std::string out;
    XMLWriter(out).document(array);
    return out;
}

std::string toXMLArrayItem(const Value& item) {
    std::string out;
    // Depth 1 is where write(const Array&) puts the items of a root array, so the text can be
    // pasted into toXMLArrayDocument() with its indentation right.
    XMLWriter(out).value(item, 1);
    return out;
}

std::string toXMLArrayDocument(const std::vector<std::string>& itemTexts) {
    std::string out;
    // The 32 spare bytes cover the array's own tags, 17 bytes with their line feeds, so the string
    // is allocated once.
    std::size_t size = kHeader.size() + kFooter.size() + 32;
    for (const auto& text : itemTexts) {
        size += text.size();
    }
    out.reserve(size);
    out += kHeader;
    // Mirrors the empty case of write(const Array&); otherwise the result would differ from
    // toXML() for an empty array.
    if (itemTexts.empty()) {
        out += "<array/>\n";
    } else {
        out += "<array>\n";
        for (const auto& text : itemTexts) {
            out += text;
        }
        out += "</array>\n";
    }
    out += kFooter;
    return out;
}

bool writeFile(const std::filesystem::path& path, const Value& value) {
    const std::string xml = toXML(value);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(xml.data(), static_cast<std::streamsize>(xml.size()));
    // Flushed before the state is tested, because an error in writing buffered bytes would
    // otherwise surface only in the destructor, too late to return. A file that can't be opened
    // also gives false, as the stream has already failed.
    out.flush();
    return static_cast<bool>(out);
}

} // namespace core::plist
