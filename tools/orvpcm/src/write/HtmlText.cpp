// Escaping text and encoding bytes for the report's page.

#include "write/HtmlText.h"

#include "base/PrintableText.h"

namespace orvpcm {

namespace {

// Prepares text and bytes for an HTML page: escaping for markup, percent-encoding for URL paths
// and base64 for embedded data. Names and log lines pass through printable() first and are escaped
// for HTML last, so the markup step sees text that is already spelled out. The base64 encoder is
// the one part with state: it carries up to two bytes from one feed() to the next, and finish()
// must follow the last piece to write them out.
constexpr char kBase64Alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs one to three bytes into 24 bits and writes them as four 6-bit digits, with "=" for each
// missing byte. "Man" gives "TWFu"; "M" alone is 0x4D0000, digits 19 and 16, so "TQ==". Bytes past
// the count are not read.
void appendGroup(const uint8_t* bytes, size_t count, std::string& out) {
    const uint32_t group = (static_cast<uint32_t>(bytes[0]) << 16) |
                           (count > 1 ? static_cast<uint32_t>(bytes[1]) << 8 : 0) |
                           (count > 2 ? static_cast<uint32_t>(bytes[2]) : 0);
    out += kBase64Alphabet[(group >> 18) & 63];
    out += kBase64Alphabet[(group >> 12) & 63];
    out += count > 1 ? kBase64Alphabet[(group >> 6) & 63] : '=';
    out += count > 2 ? kBase64Alphabet[group & 63] : '=';
}

}  // namespace

// Each input character is handled once, so the "&" of a reference just written is not escaped
// again.
std::string htmlEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string htmlName(std::string_view text) {
    return htmlEscaped(printable(text));
}

std::string logLineText(std::string_view line) {
    // printable() spells out all that a page must not carry, but also the backslash and the
    // tab, which a log line keeps as written: those two are passed through between the pieces.
    std::string kept;
    size_t start = 0;
    // The loop runs one step past the last character so that the piece after the last backslash or
    // tab is written too. Cutting at these two bytes cannot split a UTF-8 character, whose bytes
    // are all 0x80 or above when there is more than one.
    for (size_t i = 0; i <= line.size(); ++i) {
        if (i < line.size() && line[i] != '\\' && line[i] != '\t') continue;
        kept += printable(line.substr(start, i - start));
        if (i < line.size()) kept += line[i];
        start = i + 1;
    }
    return htmlEscaped(kept);
}

std::string urlPathEscaped(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : path) {
        // Unsigned, so that the shift below gives an index from 0 to 15 for bytes above 0x7F as
        // well: 0xC3 becomes "%C3".
        const unsigned char byte = static_cast<unsigned char>(c);
        // The slash is kept so that directories stay separate; a percent sign is encoded, as
        // "%25", so it cannot be read as the start of an escape.
        const bool unreserved = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                                byte == '_' || byte == '~' || byte == '/';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

void Base64Encoder::feed(const void* data, size_t size, std::string& out) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    size_t i = 0;
    if (mHeldCount > 0) {
        // The group is completed in a local array because the held bytes have only two slots. With
        // one byte held and four fed, two complete the group and the other two are held for the
        // next call.
        uint8_t group[3] = {mHeld[0], mHeld[1], 0};
        while (mHeldCount < 3 && i < size) group[mHeldCount++] = bytes[i++];
        // The input ended before the group was full, so at most two bytes are in it and both fit
        // back into the held slots.
        if (mHeldCount < 3) {
            mHeld[0] = group[0];
            mHeld[1] = group[1];
            return;
        }
        appendGroup(group, 3, out);
        mHeldCount = 0;
    }
    out.reserve(out.size() + (size - i) / 3 * 4 + 4);
    for (; i + 3 <= size; i += 3) appendGroup(bytes + i, 3, out);
    while (i < size) mHeld[mHeldCount++] = bytes[i++];
}

// Padding ends base64 text, so this belongs after the last feed() only. One held byte gives "==",
// two give "=", none adds nothing.
void Base64Encoder::finish(std::string& out) {
    if (mHeldCount > 0) appendGroup(mHeld, mHeldCount, out);
    mHeldCount = 0;
}

std::string base64(std::string_view bytes) {
    std::string out;
    Base64Encoder encoder;
    encoder.feed(bytes.data(), bytes.size(), out);
    encoder.finish(out);
    return out;
}

}  // namespace orvpcm
