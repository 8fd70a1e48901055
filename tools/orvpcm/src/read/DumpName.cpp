// Reading dump names back into descriptors.

#include "read/DumpName.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "base/PrintableText.h"

namespace orvpcm {

namespace {

// A positive decimal as the library prints it: no sign, no leading zero, at most INT32_MAX.
std::optional<int32_t> positiveDecimal(std::string_view digits) {
    // Ten digits are at most 9999999999, which fits the 64-bit sum, so the range test can wait
    // until after the loop. "2147483648" is refused there.
    if (digits.empty() || digits.size() > 10 || digits[0] == '0') return std::nullopt;
    int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(value);
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Takes "_<n><unit>" off the end of @p rest.
std::optional<int32_t> takeNumberPart(std::string_view& rest, std::string_view unit) {
    // An empty unit matches any text; takeFormatPart() uses that to take a bare "_<n>".
    if (!endsWith(rest, unit)) return std::nullopt;
    std::string_view head = rest.substr(0, rest.size() - unit.size());
    size_t separator = head.rfind('_');
    if (separator == std::string_view::npos) return std::nullopt;
    std::optional<int32_t> value = positiveDecimal(head.substr(separator + 1));
    // rest is shortened only on success. A part that does not parse, such as "_0ch", stays in
    // place and ends up in the label.
    if (value) rest = head.substr(0, separator);
    return value;
}

struct FormatSuffix {
    std::string_view text;
    Encoding encoding;
};

// Shared by name parsing and parseFormatOption(). The leading underscore makes a suffix match a
// whole part only, so "x16bit" is not taken as 16-bit.
constexpr FormatSuffix kFormatSuffixes[] = {
        {"_16bit", Encoding::Pcm16},       {"_8bit", Encoding::Pcm8},   {"_32bit", Encoding::Pcm32},
        {"_24bit", Encoding::Pcm24Packed}, {"_float", Encoding::Float}, {"_dsd", Encoding::Dsd},
};

void takeFormatPart(std::string_view& rest, Descriptor& descriptor) {
    for (const FormatSuffix& suffix : kFormatSuffixes) {
        if (endsWith(rest, suffix.text)) {
            descriptor.encoding = suffix.encoding;
            rest.remove_suffix(suffix.text.size());
            return;
        }
    }
    // "_format_<n>" is written only for codes the table above does not name.
    std::string_view probe = rest;
    std::optional<int32_t> code = takeNumberPart(probe, "");
    constexpr std::string_view kFormatWord = "_format";
    // A code that has a suffix of its own is not accepted in this form, so such a name keeps the
    // text as part of its label.
    if (code && encodingOfCode(*code) == Encoding::Other && endsWith(probe, kFormatWord)) {
        descriptor.encoding = Encoding::Other;
        descriptor.formatCode = *code;
        rest = probe.substr(0, probe.size() - kFormatWord.size());
    }
}

void takeUsePoint(std::string_view rest, Descriptor& descriptor) {
    for (int use = 0; use < kUseCount; ++use) {
        std::string_view useName = kUseNames[use];
        // The size test comes first, so that reading the character after the use name stays in
        // range.
        if (rest.size() <= useName.size() || rest.compare(0, useName.size(), useName) != 0 ||
            rest[useName.size()] != '_') {
            continue;
        }
        std::string_view afterUse = rest.substr(useName.size() + 1);
        for (int point = 0; point < kPointCount; ++point) {
            std::string_view pointName = kPointNames[point];
            if (afterUse.compare(0, pointName.size(), pointName) != 0) continue;
            std::string_view tail = afterUse.substr(std::min(pointName.size(), afterUse.size()));
            // The point name must end at an underscore or at the end of the text; otherwise it is
            // just the start of a longer word.
            if (!tail.empty() && tail[0] != '_') continue;
            // Use and point are set together. A use name without a known point after it falls
            // through, and the whole text becomes the label.
            descriptor.use = use;
            descriptor.point = point;
            // Nothing after the point leaves the label unset, while a lone trailing underscore
            // gives an empty label. Listings show the two differently.
            if (!tail.empty()) descriptor.label = std::string(tail.substr(1));
            return;
        }
    }
    // No use and point: a stream with a negative point ("_<label>"), or a name its caller chose.
    if (rest.empty()) return;
    descriptor.label = std::string(rest[0] == '_' ? rest.substr(1) : rest);
}

}  // namespace

Descriptor parseDumpName(std::string_view baseName) {
    Descriptor descriptor;
    std::string_view rest = baseName;
    // Parts come off from the end, so the order channels, format, rate is fixed:
    // "x_48000hz_16bit_2ch" shrinks to "x_48000hz_16bit", "x_48000hz" and then "x". A missing part
    // leaves rest as it was for the next step.
    if (std::optional<int32_t> channels = takeNumberPart(rest, "ch")) {
        descriptor.channelCount = *channels;
    }
    takeFormatPart(rest, descriptor);
    if (std::optional<int32_t> rate = takeNumberPart(rest, "hz")) descriptor.sampleRateHz = *rate;
    takeUsePoint(rest, descriptor);
    return descriptor;
}

std::string baseNameOf(std::string_view path) {
    size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // The extension is matched in lower case only, as in the directory walk.
    if (endsWith(name, ".pcm")) name.remove_suffix(4);
    return std::string(name);
}

std::string fileNameOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

Encoding encodingOfCode(int32_t formatCode) {
    switch (formatCode) {
        case kFormatPcm16:
            return Encoding::Pcm16;
        case kFormatPcm8:
            return Encoding::Pcm8;
        case kFormatPcm32:
            return Encoding::Pcm32;
        // Both 24-bit codes share one encoding, and so a size of 3 bytes per sample.
        case kFormatPcm8_24:
        case kFormatPcm24Packed:
            return Encoding::Pcm24Packed;
        case kFormatFloat:
            return Encoding::Float;
        case kFormatDsd:
            return Encoding::Dsd;
        default:
            // Zero and negative codes count as no format at all rather than as an unnamed one.
            return formatCode > 0 ? Encoding::Other : Encoding::Unknown;
    }
}

bool parseFormatOption(std::string_view text, Encoding& encoding, int32_t& formatCode) {
    // The names' tokens ("16bit") and the tables' words ("16-bit", "8-bit unsigned", "DSD"), in
    // any case, so that what a listing prints can be typed back.
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const FormatSuffix& suffix : kFormatSuffixes) {
        // The table has no Other entry, so the code 0 passed here does not show up in the text.
        std::string shown = encodingText(suffix.encoding, 0);
        for (char& c : shown) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        // The text for this encoding is "8-bit unsigned" and its token "8bit", so plain "8-bit"
        // needs its own case.
        const bool shortEightBit = suffix.encoding == Encoding::Pcm8 && lower == "8-bit";
        if (lower == suffix.text.substr(1) || lower == shown || shortEightBit) {
            encoding = suffix.encoding;
            formatCode = 0;
            return true;
        }
    }
    for (std::string_view word : {"format ", "format_"}) {
        if (lower.compare(0, word.size(), word) == 0) {
            // Lowering changed no lengths, so a prefix found in lower can be cut from text by its
            // size.
            text.remove_prefix(word.size());
            break;
        }
    }
    // std::strtoll() needs a terminated string, which a string_view does not promise.
    std::string digits(text);
    if (digits.empty() || digits[0] == '-' || digits[0] == '+') return false;
    char* end = nullptr;
    errno = 0;
    // Base 0 accepts hexadecimal and octal too: "0x10" is 16 and "010" is 8.
    long long code = std::strtoll(digits.c_str(), &end, 0);
    // An empty rest after the number is required, so "16x" fails. On failure both output
    // parameters keep their old values.
    if (errno != 0 || *end != '\0' || code < 1 || code > INT32_MAX) return false;
    encoding = encodingOfCode(static_cast<int32_t>(code));
    // A code that has a named encoding is stored as that encoding with code 0, so typing the
    // number or the word gives the same result.
    formatCode = encoding == Encoding::Other ? static_cast<int32_t>(code) : 0;
    return true;
}

int bytesPerSample(Encoding encoding) {
    switch (encoding) {
        case Encoding::Pcm8:
            return 1;
        case Encoding::Pcm16:
            return 2;
        case Encoding::Pcm24Packed:
            return 3;
        case Encoding::Pcm32:
        case Encoding::Float:
            return 4;
        default:
            // DSD, Other and Unknown have no size here. DumpFile::frameBytes() then becomes 0,
            // which its callers take as unknown.
            return 0;
    }
}

std::string encodingText(Encoding encoding, int32_t formatCode) {
    switch (encoding) {
        case Encoding::Pcm16:
            return "16-bit";
        case Encoding::Pcm8:
            return "8-bit unsigned";
        case Encoding::Pcm24Packed:
            return "24-bit";
        case Encoding::Pcm32:
            return "32-bit";
        case Encoding::Float:
            return "float";
        case Encoding::Dsd:
            return "DSD";
        case Encoding::Other:
            return "format " + std::to_string(formatCode);
        case Encoding::Unknown:
            break;
    }
    return "?";
}

std::string encodingToken(Encoding encoding, int32_t formatCode) {
    switch (encoding) {
        case Encoding::Pcm16:
            return "16bit";
        case Encoding::Pcm8:
            return "8bit";
        case Encoding::Pcm24Packed:
            return "24bit";
        case Encoding::Pcm32:
            return "32bit";
        case Encoding::Float:
            return "float";
        case Encoding::Dsd:
            return "dsd";
        case Encoding::Other:
            // parseFormatOption() reads this form back. Unknown gives an empty token, which the
            // JSON listing writes as null.
            return "format_" + std::to_string(formatCode);
        case Encoding::Unknown:
            break;
    }
    return "";
}

std::string describeStream(const Descriptor& stream) {
    std::vector<std::string> parts;
    if (stream.use) parts.push_back(kUseNames[*stream.use]);
    if (stream.point) parts.push_back(kPointNames[*stream.point]);
    // The quotes keep an empty label visible and set a label apart from the use and point names.
    if (stream.label) parts.push_back("\"" + printable(*stream.label) + "\"");
    if (stream.sampleRateHz > 0) parts.push_back(std::to_string(stream.sampleRateHz) + " Hz");
    if (stream.encoding != Encoding::Unknown) {
        parts.push_back(encodingText(stream.encoding, stream.formatCode));
    }
    if (stream.channelCount > 0) parts.push_back(std::to_string(stream.channelCount) + " ch");
    std::string text;
    // The separator goes in only once there is text before it, so a stream with nothing known
    // gives an empty string.
    for (const std::string& part : parts) text += (text.empty() ? "" : " \u00b7 ") + part;
    return text;
}

}  // namespace orvpcm
