// What `orvpcm report` measures before it writes a line: per stream its dumps' stats and events,
// and the comparison of its points.
#ifndef ORV_ORVPCM_REPORTANALYSIS_H
#define ORV_ORVPCM_REPORTANALYSIS_H

#include <functional>
#include <string>
#include <vector>

#include "analyse/PcmStats.h"
#include "analyse/PipelineCompare.h"
#include "read/PipelineListing.h"

namespace orvpcm {

/** The events kept per dump (the first ones) and per compared point's new events: what the
 * page lists. Those found beyond are counted, so that memory grows with the number of dumps but
 * not with what they hold. */
inline constexpr size_t kMaxEventRowsPerDump = 500;

/** One dump of a stream, measured (or why not). */
struct ReportedDump {
    ListedFile listed;
    bool analysed = false;
    std::string problem;     /**< why it was not analysed; empty when it was */
    FileAnalysis analysis;   /**< its events cut to kMaxEventRowsPerDump */
    uint64_t eventCount = 0; /**< every event found, kept or not */
    /** Per channel, the events on it or on every channel, kept or not. */
    std::vector<uint64_t> channelEventCounts;
    int comparedIndex = -1; /**< its place in ReportedStream::compared; -1 when not compared */
};

/** One stream group of `ls --pipeline`, measured. */
struct ReportedStream {
    StreamDumps group;
    std::vector<ReportedDump> dumps;     /**< in the group's order */
    std::vector<ComparedPoint> compared; /**< their events and new events cut as the dumps' */
    std::vector<size_t> newEventCounts;  /**< per compared point, kept or not */
    std::string compareProblem; /**< why its points were not compared; empty when they were or
                                   when there were fewer than two */
    std::string comparePicture; /**< the compare picture's file; empty when none */
    std::string comparePictureProblem; /**< why there is none, when compared */
};

/** Where and how large analyseStreams() draws the compare pictures. */
struct ReportPictures {
    int widthPx = 1200;
    /** The path of a new file @p name in a private directory, which the caller removes; when
     * unset, no picture is drawn. */
    std::function<std::string(const std::string& name)> scratchFile;
};

/** Called before each dump is measured ("reading") and each stream compared ("comparing"): the
 * step, the number of the dump (from 1), the count of dumps and the dump's path or the
 * stream's name. */
using ReportProgress =
        std::function<void(const char* step, size_t index, size_t count, const std::string& what)>;

/**
 * Groups @p dumps by stream (groupByStream()), measures each dump that can be read as PCM with
 * a rate (analyzeFile(), the whole file) and compares the points of each stream that has two or
 * more (comparePoints()), drawing their compare picture while all their events are at hand. A
 * dump that cannot be read, or a comparison that fails, is kept with the reason rather than
 * failing the whole. Streams the files in bounded memory; keeps kMaxEventRowsPerDump events a
 * dump. Calls @p progress (when set) before each step.
 */
std::vector<ReportedStream> analyseStreams(const std::vector<ListedFile>& dumps,
                                           const CompareOptions& options,
                                           const ReportPictures& pictures,
                                           const ReportProgress& progress);

/** Whether @p event of @p dump (frames of its file) first appears at that point. */
bool isNewEvent(const ReportedStream& stream, const ReportedDump& dump, const Event& event);

}  // namespace orvpcm

#endif  // ORV_ORVPCM_REPORTANALYSIS_H
