// WAV and RF64 headers: RIFF chunks in little-endian order.

#include "write/WavHeader.h"

#include <cstring>
#include <stdexcept>

namespace orvpcm {

namespace {

// The KSDATAFORMAT_SUBTYPE GUID of a format tag: the tag, then a fixed tail.
constexpr unsigned char kSubtypeTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                            0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Largest value a 32-bit size field holds. It bounds the byte rate in checkFormat(), is the point
// past which chooseWavLayout() turns to RF64, and fills the RIFF and data size fields of an RF64
// header, whose real sizes stand in ds64.
constexpr uint32_t kRiffSizeLimit = 0xFFFFFFFFu;

// Keeps the low 16 bits and drops the rest without notice, so callers pass values already in
// range. Shifting makes the order little-endian on any host: 0x1234 gives 34 12.
void put16(std::string& out, uint32_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void put32(std::string& out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

void put64(std::string& out, uint64_t value) {
    put32(out, static_cast<uint32_t>(value & 0xFFFFFFFFu));
    put32(out, static_cast<uint32_t>(value >> 32));
}

// The id must have four characters, since append() reads exactly that many. The size field leaves
// out the pad byte: a body of 3 bytes is stored with size 3 but takes 4, which keeps the next
// chunk on an even offset.
void putChunk(std::string& out, const char* id, const std::string& body) {
    out.append(id, 4);
    put32(out, static_cast<uint32_t>(body.size()));
    out += body;
    if (body.size() % 2 != 0) out.push_back('\0');
}

uint32_t clamp32(uint64_t value) {
    return value > kRiffSizeLimit ? kRiffSizeLimit : static_cast<uint32_t>(value);
}

// Gives 16 bytes for plain PCM, 18 with an empty extension and 40 for the extensible form. The
// fields have no labels in the file, so their order here is the format itself.
std::string fmtBody(const WavFormat& format, const WavLayout& layout) {
    const uint32_t blockAlign = static_cast<uint32_t>(format.channelCount) *
                                static_cast<uint32_t>(format.bitsPerSample / 8);
    const uint16_t subtype =
            format.coding == WavCoding::Float32 ? kWaveFormatIeeeFloat : kWaveFormatPcm;
    std::string body;
    put16(body, layout.formatTag);
    put16(body, static_cast<uint32_t>(format.channelCount));
    put32(body, static_cast<uint32_t>(format.sampleRateHz));
    // Fits 32 bits because checkFormat() ran first. 48000 Hz stereo of 16 bits gives 48000 * 4 =
    // 192000.
    put32(body, static_cast<uint32_t>(format.sampleRateHz) * blockAlign);
    put16(body, blockAlign);
    put16(body, static_cast<uint32_t>(format.bitsPerSample));
    if (layout.formatTag == kWaveFormatExtensible) {
        // Counts the extension bytes that follow: 2 valid bits, 4 mask, 2 subtype and 14 tail.
        put16(body, 22);
        put16(body, static_cast<uint32_t>(format.bitsPerSample));  // valid bits: all of them
        put32(body, layout.channelMask);
        put16(body, subtype);
        // The length is passed because the tail holds zero bytes, at which a C string would end.
        body.append(reinterpret_cast<const char*>(kSubtypeTail), sizeof(kSubtypeTail));
    } else if (layout.hasCbSize) {
        put16(body, 0);
    }
    return body;
}

std::string infoString(const std::string& text) {
    // INFO strings are NUL-terminated; the size counts the NUL.
    std::string body = text;
    body.push_back('\0');
    return body;
}

// Returns an empty string when no text is set, so that wavHeader() leaves the LIST chunk out. A
// body of 4 bytes is the bare "INFO" tag.
std::string listInfo(const WavFormat& format) {
    std::string body = "INFO";
    if (!format.title.empty()) putChunk(body, "INAM", infoString(format.title));
    if (!format.comment.empty()) putChunk(body, "ICMT", infoString(format.comment));
    if (!format.software.empty()) putChunk(body, "ISFT", infoString(format.software));
    return body.size() > 4 ? body : std::string();
}

// The order matters: the bit and channel checks make blockAlign non-zero before it divides
// dataBytes. With 24-bit stereo a frame is 6 bytes, so 12 data bytes pass and 10 throw; 0 passes.
void checkFormat(const WavFormat& format) {
    const bool bitsFit = format.coding == WavCoding::Unsigned8 ? format.bitsPerSample == 8
                         : format.coding == WavCoding::Float32
                                 ? format.bitsPerSample == 32
                                 : format.bitsPerSample == 16 || format.bitsPerSample == 24 ||
                                           format.bitsPerSample == 32;
    if (!bitsFit) throw std::invalid_argument("no WAV coding of that many bits");
    if (format.channelCount < 1) throw std::invalid_argument("no channels");
    // Widened before multiplying, so a huge channel count cannot wrap round to a small frame.
    const uint64_t blockAlign = static_cast<uint64_t>(format.channelCount) *
                                static_cast<uint64_t>(format.bitsPerSample / 8);
    if (blockAlign > 0xFFFF) throw std::invalid_argument("a frame too large for a WAV header");
    if (format.sampleRateHz < 1 ||
        static_cast<uint64_t>(format.sampleRateHz) * blockAlign > kRiffSizeLimit) {
        throw std::invalid_argument("a byte rate too large for a WAV header");
    }
    if (format.dataBytes % blockAlign != 0) throw std::invalid_argument("a partial frame");
}

}  // namespace

// The mask has as many bits set as there are channels: 6 channels give 0x3F, six bits.
uint32_t wavChannelMask(int channelCount) {
    // FL 0x1, FR 0x2, FC 0x4, LFE 0x8, BL 0x10, BR 0x20, BC 0x100, SL 0x200, SR 0x400.
    static const uint32_t kMasks[] = {0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x70F, 0x63F};
    if (channelCount < 1 || channelCount > 8) return 0;
    return kMasks[channelCount - 1];
}

WavLayout chooseWavLayout(const WavFormat& format) {
    // Zeroed first, so channelMask stays 0 outside the extensible branch.
    WavLayout layout{};
    // Floats keep their own tag at any channel count, as sox writes them: sox's reader warns of
    // an extensible float fmt chunk.
    if (format.coding == WavCoding::Float32) {
        layout.formatTag = kWaveFormatIeeeFloat;
    } else if (format.channelCount > 2 || format.bitsPerSample > 16) {
        layout.formatTag = kWaveFormatExtensible;
        layout.channelMask = wavChannelMask(format.channelCount);
    } else {
        layout.formatTag = kWaveFormatPcm;
    }
    layout.hasCbSize = layout.formatTag != kWaveFormatPcm;
    layout.hasFact = layout.formatTag != kWaveFormatPcm;
    // Everything but the samples is small; the RIFF size counts from after its own field.
    const uint64_t riffBytes = 4 + 2048 + format.title.size() + format.comment.size() +
                               format.software.size() + format.dataBytes + format.dataBytes % 2;
    // The sum is a little above the real size, so RF64 can start slightly early: 4294966000 data
    // bytes plus 2052 already pass the limit. Erring this way keeps the 32-bit casts in
    // wavHeader() lossless.
    layout.rf64 = riffBytes > kRiffSizeLimit;
    return layout;
}

std::string wavHeader(const WavFormat& format) {
    checkFormat(format);
    const WavLayout layout = chooseWavLayout(format);
    const uint64_t frames = format.dataBytes / (static_cast<uint64_t>(format.channelCount) *
                                                static_cast<uint64_t>(format.bitsPerSample / 8));

    // Built apart from the header because the RIFF size, which comes before these chunks, needs
    // their length.
    std::string chunks;
    putChunk(chunks, "fmt ", fmtBody(format, layout));
    if (layout.hasFact) {
        std::string fact;
        put32(fact, clamp32(frames));
        putChunk(chunks, "fact", fact);
    }
    const std::string info = listInfo(format);
    if (!info.empty()) putChunk(chunks, "LIST", info);

    // The RIFF size: "WAVE", the chunks, the data chunk's header, the samples and their pad.
    const uint64_t ds64Bytes = layout.rf64 ? 8 + 28 : 0;
    // 64 bytes of 16-bit mono without texts give 4 + 24 + 8 + 64 = 100, for a file of 108 bytes.
    const uint64_t riffBytes =
            4 + ds64Bytes + chunks.size() + 8 + format.dataBytes + format.dataBytes % 2;

    std::string header;
    header.append(layout.rf64 ? "RF64" : "RIFF", 4);
    put32(header, layout.rf64 ? kRiffSizeLimit : static_cast<uint32_t>(riffBytes));
    header.append("WAVE", 4);
    if (layout.rf64) {
        std::string ds64;
        put64(ds64, riffBytes);
        put64(ds64, format.dataBytes);
        put64(ds64, frames);
        put32(ds64, 0);  // no table of other chunk sizes
        putChunk(header, "ds64", ds64);
    }
    header += chunks;
    // Written by hand, not with putChunk(), because the samples are not here. The caller adds
    // them, then wavTrailer(), whose pad byte riffBytes has already counted.
    header.append("data", 4);
    put32(header, layout.rf64 ? kRiffSizeLimit : static_cast<uint32_t>(format.dataBytes));
    return header;
}

std::string wavTrailer(const WavFormat& format) {
    return format.dataBytes % 2 != 0 ? std::string(1, '\0') : std::string();
}

}  // namespace orvpcm
