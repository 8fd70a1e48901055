// The words and the JSON `orvpcm stats` prints for its measurements.
#ifndef ORV_ORVPCM_STATSREPORT_H
#define ORV_ORVPCM_STATSREPORT_H

#include <string>
#include <vector>

#include "analyse/PcmStats.h"
#include "read/DumpFile.h"

namespace orvpcm {

/** One measured file. */
struct StatsReportEntry {
    DumpFile file;
    FileAnalysis analysis;
};

/** The table of one file: a heading line, a row per channel, then a line per event. */
std::string formatStatsText(const StatsReportEntry& entry);

/**
 * All files as one JSON object: {"files": [{"file", "sample_rate_hz", "start_frame", "frames",
 * "start_s", "duration_s", "channels": [{"channel", "peak_dbfs", "rms_dbfs", "dc_offset",
 * "clipped_samples", "longest_silence_frames", "longest_silence_start_frame"}], "events":
 * [{"kind", "frame", "time_s", "channel", "severity_db", "length_frames"}],
 * "events_not_listed"}], "errors": [MESSAGE...]}. Levels of silence and times of a stream of
 * unknown rate are null; channel 0 is every channel.
 */
std::string formatStatsJson(const std::vector<StatsReportEntry>& entries,
                            const std::vector<std::string>& errors);

/** A time as "12.345678 s", or "frame N" when the rate is unknown. */
std::string positionText(uint64_t frame, int32_t sampleRateHz);

}  // namespace orvpcm

#endif  // ORV_ORVPCM_STATSREPORT_H
