// A dump file's base name read back into the descriptor it was built from.
#ifndef ORV_ORVPCM_DUMPNAME_H
#define ORV_ORVPCM_DUMPNAME_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvpcm {

/** How the samples of a dump file are stored on disk. */
enum class Encoding {
    Unknown,     /**< the name does not say */
    Pcm16,       /**< "_16bit": signed 16-bit little-endian */
    Pcm8,        /**< "_8bit": unsigned 8-bit */
    Pcm24Packed, /**< "_24bit": signed 24-bit little-endian in 3 bytes (both 24-bit kinds) */
    Pcm32,       /**< "_32bit": signed 32-bit little-endian */
    Float,       /**< "_float": 32-bit float little-endian */
    Dsd,         /**< "_dsd": DSD, no PCM samples */
    Other,       /**< "_format_<n>": a format code without a known coding */
};

/** The uses and points as dump names spell them, indexed by the library's enumerations. */
inline constexpr const char* kUseNames[] = {"debug", "playback", "apcall", "record"};
inline constexpr const char* kPointNames[] = {"proxy",   "track",  "resampler",
                                              "effects", "thread", "hal"};
inline constexpr int kUseCount = 4;
inline constexpr int kPointCount = 6;

/** The platform's audio format codes that dump names spell out. */
inline constexpr int32_t kFormatPcm16 = 1;
inline constexpr int32_t kFormatPcm8 = 2;
inline constexpr int32_t kFormatPcm32 = 3;
inline constexpr int32_t kFormatPcm8_24 = 4;
inline constexpr int32_t kFormatPcm24Packed = 6;
inline constexpr int32_t kFormatFloat = 5;
inline constexpr int32_t kFormatDsd = 0x1A000000;

/** What a dump file's name says about its stream; every field may be unknown. */
struct Descriptor {
    std::optional<int> use;           /**< index into kUseNames */
    std::optional<int> point;         /**< index into kPointNames */
    std::optional<std::string> label; /**< free text; present but empty for "record_proxy_" */
    int32_t sampleRateHz = 0;         /**< 0: unknown */
    Encoding encoding = Encoding::Unknown;
    int32_t formatCode = 0;   /**< the code of Encoding::Other, else 0 */
    int32_t channelCount = 0; /**< 0: unknown */
};

/**
 * Reads a base name (no directory, no ".pcm") the way the library builds it: from the right an
 * optional "_<n>ch", an optional format suffix and an optional "_<n>hz", then at the front an
 * optional "<use>_<point>" pair; what remains is the label. Numbers are positive decimals as the
 * library writes them. Never fails: a name that says little leaves its fields unknown.
 */
Descriptor parseDumpName(std::string_view baseName);

/** The base name of a dump file path: the directory and a ".pcm" extension removed. */
std::string baseNameOf(std::string_view path);

/** The last component of @p path, as it is on disk (with its ".pcm", or whatever it ends in). */
std::string fileNameOf(std::string_view path);

/**
 * Reads a --format value: a name's token ("16bit", "8bit", "24bit", "32bit", "float", "dsd"), the
 * word encodingText() prints for it ("16-bit", "8-bit unsigned" or "8-bit", ...), in any case, or
 * a platform format code in decimal or 0x-hexadecimal, alone or as "format <n>" or "format_<n>".
 * Sets @p encoding and @p formatCode; false when unreadable.
 */
bool parseFormatOption(std::string_view text, Encoding& encoding, int32_t& formatCode);

/** The encoding of a platform format code (Other for codes without a known coding). */
Encoding encodingOfCode(int32_t formatCode);

/** Bytes per sample on disk; 0 for encodings without PCM samples. */
int bytesPerSample(Encoding encoding);

/** A short human name: "16-bit", "8-bit unsigned", "24-bit", "32-bit", "float", "DSD",
 * "format <n>", or "?" when unknown. */
std::string encodingText(Encoding encoding, int32_t formatCode);

/** The name's own token: "16bit", ..., "dsd", "format_<n>"; empty when unknown. */
std::string encodingToken(Encoding encoding, int32_t formatCode);

/** One line naming what the dump holds, e.g. "playback · hal · 48000 Hz · 16-bit · 2 ch". */
std::string describeStream(const Descriptor& stream);

}  // namespace orvpcm

#endif  // ORV_ORVPCM_DUMPNAME_H
