// One dump file on disk: its name read back, its size, and its samples.
#ifndef ORV_ORVPCM_DUMPFILE_H
#define ORV_ORVPCM_DUMPFILE_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/ToolError.h"
#include "base/UniqueFd.h"
#include "read/DumpName.h"

namespace orvpcm {

/** The largest channel count and sample rate orvpcm accepts, from a name or an option alike: more
 * is no stream a device dumps, and would only make every per-channel buffer a hazard. */
inline constexpr int32_t kMaxChannelCount = 1024;
inline constexpr int32_t kMaxSampleRateHz = 1536000;

/** Values given on the command line; each one, when set, replaces what the name says. */
struct Overrides {
    int32_t sampleRateHz = 0; /**< 0: not given */
    int32_t channelCount = 0; /**< 0: not given */
    std::optional<Encoding> encoding;
    int32_t formatCode = 0; /**< with encoding Other */
};

/** A dump file as found on disk. */
struct DumpFile {
    std::string path;     /**< as given */
    std::string baseName; /**< without directory and ".pcm" */
    Descriptor named;     /**< what the name says */
    Descriptor stream;    /**< what the name says, with the overrides applied */
    uint64_t sizeBytes = 0;
    uint64_t device = 0;       /**< st_dev when inspected: a later open must find the same file */
    uint64_t inode = 0;        /**< st_ino when inspected */
    uint32_t modeBits = 0;     /**< its permission bits when inspected */
    unsigned linkFreeTail = 0; /**< trailing names of the path that must not be links */

    /** Bytes of one frame; 0 while the encoding or the channel count is unknown. */
    uint64_t frameBytes() const;
    /** Whole frames in the file; 0 while frameBytes() is 0. */
    uint64_t frameCount() const;
    /** Bytes after the last whole frame. */
    uint64_t trailingBytes() const;
    /** Seconds of audio, when rate, encoding and channels are known. */
    std::optional<double> durationSeconds() const;
};

/**
 * Opens @p path for reading without blocking (a FIFO or device named like a dump neither hangs
 * nor is read) and without a descriptor leaking into children, following only the links that
 * openInputPath() allows. Throws ToolError unless it is a readable regular file. Does file I/O.
 */
UniqueFd openRegularInput(const std::string& path);

/**
 * Opens the file that @p file was inspected from, for reading: throws ToolError unless it is still
 * a regular file and the same one (device and inode), so a file swapped in between is not read.
 */
UniqueFd openDumpInput(const DumpFile& file);

/** The file's duration as "1.234 s" for a listing, or "-" while it is not known. */
std::string durationText(const DumpFile& file);

/**
 * Reads the name and size of @p path. Throws ToolError when it is not a readable file or when a
 * link on the way is one openInputPath() refuses; the last @p linkFreeTail names of the path
 * (those a directory walk found) may not be links at all, then or when the file is opened again.
 */
DumpFile inspectDumpFile(const std::string& path, const Overrides& overrides,
                         unsigned linkFreeTail = 0);

/**
 * Throws ToolError unless @p file has PCM samples of a known coding and a known channel count
 * (and sample rate when @p needRate): the message says what is missing and which option gives it.
 * A channel count above kMaxChannelCount or a rate above kMaxSampleRateHz, as a name may declare,
 * is refused the same way.
 */
void requirePcm(const DumpFile& file, bool needRate);

/** A warning for a file that ends inside a frame; empty when it ends on a frame boundary. */
std::string partialFrameWarning(const DumpFile& file);

}  // namespace orvpcm

#endif  // ORV_ORVPCM_DUMPFILE_H
