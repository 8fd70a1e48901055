// The header of a WAV or RF64 file laid out as sox lays it out, for data copied in unchanged.
#ifndef ORV_ORVPCM_WAVHEADER_H
#define ORV_ORVPCM_WAVHEADER_H

#include <cstdint>
#include <string>

namespace orvpcm {

/** How the samples of the data chunk are coded. */
enum class WavCoding {
    Unsigned8, /**< unsigned 8-bit */
    Signed,    /**< signed little-endian integers of 16, 24 or 32 bits */
    Float32,   /**< IEEE 754 32-bit floats */
};

/** What the header describes. */
struct WavFormat {
    WavCoding coding = WavCoding::Signed;
    int bitsPerSample = 16; /**< 8 for Unsigned8, 32 for Float32 */
    int channelCount = 1;   /**< at least 1; a frame of at most 65535 bytes */
    int32_t sampleRateHz = 0;
    uint64_t dataBytes = 0; /**< of whole frames; a pad byte follows when odd */
    std::string comment;    /**< LIST/INFO ICMT; omitted when empty */
    std::string title;      /**< LIST/INFO INAM; omitted when empty */
    std::string software;   /**< LIST/INFO ISFT; omitted when empty */
};

/** The format tags of the fmt chunk. */
inline constexpr uint16_t kWaveFormatPcm = 0x0001;
inline constexpr uint16_t kWaveFormatIeeeFloat = 0x0003;
inline constexpr uint16_t kWaveFormatExtensible = 0xFFFE;

/** The header's choices, as the tests and readers see them. */
struct WavLayout {
    uint16_t formatTag;   /**< kWaveFormat... */
    uint32_t channelMask; /**< of an extensible fmt chunk, else 0 */
    bool hasCbSize;       /**< fmt chunk of 18 or 40 bytes */
    bool hasFact;         /**< a 'fact' chunk (every format but plain PCM) */
    bool rf64;            /**< RF64 with a ds64 chunk, for a RIFF size past 32 bits */
};

/**
 * Chooses the layout sox uses: plain PCM (a 16-byte fmt chunk) for 8- and 16-bit mono and stereo;
 * WAVE_FORMAT_EXTENSIBLE with the channel mask of wavChannelMask() and a 'fact' chunk for
 * integers of more than 16 bits or more than 2 channels; IEEE float with an empty extension
 * (cbSize 0) and a 'fact' chunk for floats at any channel count. RF64 when the file would pass
 * 4 GiB.
 */
WavLayout chooseWavLayout(const WavFormat& format);

/** The speaker mask of @p channelCount channels: mono FC, stereo, 3.0, quad, 5.0, 5.1, 6.1 and
 * 7.1 as sox and ffmpeg assign them by default; 0 (no assignment) beyond 8 channels. */
uint32_t wavChannelMask(int channelCount);

/**
 * Every byte of the file before the samples: RIFF (or RF64 and ds64), fmt, fact when the layout
 * has one, LIST/INFO when any text is given, and the data chunk's header. Pure; throws
 * std::invalid_argument for a format the fields cannot describe.
 */
std::string wavHeader(const WavFormat& format);

/** The bytes after the samples: a pad byte when dataBytes is odd, else none. */
std::string wavTrailer(const WavFormat& format);

}  // namespace orvpcm

#endif  // ORV_ORVPCM_WAVHEADER_H
