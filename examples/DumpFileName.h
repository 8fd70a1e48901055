// What a dump file's base name says about its stream, read back from the name alone.
//
// Dump files are raw PCM without a header, so their names are all there is: an optional
// "<use>_<point>" pair, a label, and optional "_<n>hz", format and "_<n>ch" parts. The name is read
// from the right, so that a label may hold underscores of its own.

#ifndef ORV_EXAMPLES_DUMPFILENAME_H
#define ORV_EXAMPLES_DUMPFILENAME_H

#include <cstdint>
#include <string>

namespace orv_demo {

/** The parts of one dump file's base name (without directory and ".pcm"). */
struct DumpFileName {
    std::string use;          /**< "debug", "playback", "apcall", "record"; empty when absent */
    std::string point;        /**< "proxy" ... "hal"; empty when absent */
    bool hasLabel = false;    /**< the name has a label part (which may be empty) */
    std::string label;        /**< the label, without its leading "_" */
    int64_t sampleRateHz = 0; /**< 0 when the name gives no rate */
    std::string format;       /**< "16bit", "24bit", "format_7", ...; empty when absent */
    int bytesPerSample = 0;   /**< bytes per sample on disk; 0 when the format does not say */
    int64_t channelCount = 0; /**< 0 when the name gives no channel count */
};

/** Splits @p baseName into its parts; every part is optional, so this never fails. */
DumpFileName parseDumpFileName(const std::string& baseName);

/** Seconds of audio in @p bytes bytes of the stream @p name describes; negative when the name
 * lacks the rate, the channel count or a format of known sample size. */
double durationSeconds(const DumpFileName& name, uint64_t bytes);

}  // namespace orv_demo

#endif  // ORV_EXAMPLES_DUMPFILENAME_H
