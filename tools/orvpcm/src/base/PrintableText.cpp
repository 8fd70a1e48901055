// Escaping names and messages for the terminal.

#include "base/PrintableText.h"

#include <cstdint>
#include <cstdio>

namespace orvpcm {

namespace {

void appendHexByte(std::string& out, unsigned char byte) {
    char escaped[8];
    snprintf(escaped, sizeof(escaped), "\\x%02x", byte);
    out += escaped;
}

void appendCodePoint(std::string& out, uint32_t codePoint) {
    char escaped[16];
    snprintf(escaped, sizeof(escaped), "\\u%04x", static_cast<unsigned>(codePoint));
    out += escaped;
}

// The length of the well-formed UTF-8 sequence at the start of @p text (RFC 3629: no overlong
// forms, no surrogates, nothing past U+10FFFF) and its code point; 0 when there is none.
size_t decodeUtf8(std::string_view text, uint32_t& codePoint) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    size_t length = 0;
    uint32_t lowest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, lowest = 0x80, codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, lowest = 0x800, codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, lowest = 0x10000, codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (byte(i) & 0x3F);
    }
    if (codePoint < lowest || codePoint > 0x10FFFF) return 0;
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return 0;
    return length;
}

// Code points that reorder or hide the text around them, or that terminals treat as controls.
bool isInvisibleControl(uint32_t codePoint) {
    return (codePoint >= 0x80 && codePoint <= 0x9F) ||
           (codePoint >= 0x202A && codePoint <= 0x202E) ||
           (codePoint >= 0x2066 && codePoint <= 0x2069);
}

}  // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c == '\\') {
                out += "\\\\";
            } else if (c == '\t') {
                out += "\\t";
            } else if (c == '\n') {
                out += "\\n";
            } else if (c == '\r') {
                out += "\\r";
            } else if (c < 0x20 || c == 0x7F) {
                appendHexByte(out, c);
            } else {
                out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        uint32_t codePoint = 0;
        const size_t length = decodeUtf8(text.substr(i), codePoint);
        if (length == 0) {
            appendHexByte(out, c);
            ++i;
        } else if (isInvisibleControl(codePoint)) {
            appendCodePoint(out, codePoint);
            i += length;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

}  // namespace orvpcm
