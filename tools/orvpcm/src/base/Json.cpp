// JSON strings and numbers.

#include "base/Json.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace orvpcm {

namespace {

// Length of the valid UTF-8 sequence at @p text[i], or 0.
size_t utf8Length(const std::string& text, size_t i) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length;
    uint32_t codePoint;
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // Indexed by sequence length, to refuse overlong forms: E0 80 80 decodes to 0, under the 0x800
    // that three bytes need.
    const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < smallest[length] || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return 0;
    }
    return length;
}

}  // namespace

std::string jsonQuoted(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t length = utf8Length(text, i);
        // Only one byte is skipped, so a quote right after a broken sequence is still seen and
        // escaped.
        if (length == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        if (length > 1) {
            out.append(text, i, length);
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            snprintf(escaped, sizeof(escaped), "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
        i += length;
    }
    return out + "\"";
}

// Keeps invalid bytes distinguishable where jsonQuoted() alone would turn them all into the same
// replacement. Byte FF becomes \xff, while a backslash in the name is doubled, so a name spelling
// out those four characters gives \\xff instead. jsonQuoted() then escapes every backslash once
// more for JSON.
std::string jsonName(const std::string& name) {
    std::string escaped;
    for (size_t i = 0; i < name.size();) {
        const size_t length = utf8Length(name, i);
        if (length == 0) {
            char byte[8];
            snprintf(byte, sizeof(byte), "\\x%02x", static_cast<unsigned char>(name[i]));
            escaped += byte;
            ++i;
            continue;
        }
        if (name[i] == '\\') escaped += '\\';
        escaped.append(name, i, length);
        i += length;
    }
    return jsonQuoted(escaped);
}

std::string jsonNumber(double value, int decimals) {
    // JSON has no notation for NaN or infinity.
    if (!std::isfinite(value)) return "null";
    char text[64];
    snprintf(text, sizeof(text), "%.*f", decimals, value);
    // Trailing zeros say nothing.
    std::string out = text;
    // Without a point the zeros count: 100 with 0 decimals must not shrink to 1. With 2 decimals,
    // 2.50 becomes 2.5 and 3.00 becomes 3.
    if (out.find('.') != std::string::npos) {
        while (out.back() == '0') out.pop_back();
        if (out.back() == '.') out.pop_back();
    }
    // A small negative value can round to zero: -0.001 with 2 decimals prints as -0.00 and is
    // trimmed to -0.
    if (out == "-0") out = "0";
    return out;
}

std::string jsonNumber(std::optional<double> value, int decimals) {
    return value ? jsonNumber(*value, decimals) : "null";
}

}  // namespace orvpcm
