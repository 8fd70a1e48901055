// What `orvpcm report` is asked for, what it wrote, and the bounds of its page.
#ifndef ORV_ORVPCM_REPORTOPTIONS_H
#define ORV_ORVPCM_REPORTOPTIONS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "analyse/PipelineCompare.h"
#include "read/DumpFile.h"

namespace orvpcm {

/** What to report on and how. */
struct ReportOptions {
    std::vector<std::string> inputs; /**< dump directories, dump files and audio logs */
    std::string outputPath;          /**< the page, "*.html" or "*.htm" */
    bool force = false;              /**< replace an existing page (and linked WAV files) */
    bool linkAudio = false;          /**< WAV files beside the page instead of inside it */
    int widthPx = 1200;              /**< of the compare pictures */
    Overrides overrides;
    CompareOptions compare;
    bool progress = false; /**< a line per file on stderr */
};

/** What was written. */
struct ReportSummary {
    size_t dumps = 0;   /**< dump files with a player and stats */
    size_t streams = 0; /**< stream groups */
    size_t notRead = 0; /**< entries listed as not dumps, unreadable or read in part */
    std::vector<std::string> audioFiles; /**< the WAV files written beside the page */
    uint64_t inlineAudioBytes = 0;       /**< of the audio inside the page */
};

/** Past this much audio inside a page, browsers open it slowly, if at all: --audio linked is
 * suggested. */
inline constexpr uint64_t kLargeInlineAudioBytes = 256000000;

/** The close-ups drawn per stream at most (those of new events first); the rest of the events
 * are listed without one. */
inline constexpr size_t kMaxZoomsPerStream = 120;
/** The close-ups' time span, seconds, and how long before an event its player is set. */
inline constexpr double kZoomSpanSeconds = 0.050;
inline constexpr double kSeekLeadSeconds = 0.050;

}  // namespace orvpcm

#endif  // ORV_ORVPCM_REPORTOPTIONS_H
