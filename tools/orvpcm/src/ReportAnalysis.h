// What `orvpcm report` measures before it writes a line: per stream its dumps' stats and events,
// and the comparison of its points.
#ifndef ORV_ORVPCM_REPORTANALYSIS_H
#define ORV_ORVPCM_REPORTANALYSIS_H

#include <functional>
#include <string>
#include <vector>

#include "PcmStats.h"
#include "PipelineCompare.h"
#include "PipelineListing.h"

namespace orvpcm {

/** One dump of a stream, measured (or why not). */
struct ReportedDump {
    ListedFile listed;
    bool analysed = false;
    std::string problem; /**< why it was not analysed; empty when it was */
    FileAnalysis analysis;
    int comparedIndex = -1; /**< its place in ReportedStream::compared; -1 when not compared */
};

/** One stream group of `ls --pipeline`, measured. */
struct ReportedStream {
    StreamDumps group;
    std::vector<ReportedDump> dumps; /**< in the group's order */
    std::vector<ComparedPoint> compared;
    std::string compareProblem; /**< why its points were not compared; empty when they were or
                                   when there were fewer than two */
};

/** Called before each dump is measured ("reading") and each stream compared ("comparing"): the
 * step, the number of the dump (from 1), the count of dumps and the dump's path or the
 * stream's name. */
using ReportProgress =
        std::function<void(const char* step, size_t index, size_t count, const std::string& what)>;

/**
 * Groups @p dumps by stream (groupByStream()), measures each dump that can be read as PCM with a
 * rate (analyzeFile(), the whole file) and compares the points of each stream that has two or
 * more (comparePoints()). A dump that cannot be read, or a comparison that fails, is kept with
 * the reason rather than failing the whole. Streams the files in bounded memory but for the
 * events kept. Calls @p progress (when set) before each step.
 */
std::vector<ReportedStream> analyseStreams(const std::vector<ListedFile>& dumps,
                                           const CompareOptions& options,
                                           const ReportProgress& progress);

/** Whether @p event of @p dump (frames of its file) first appears at that point. */
bool isNewEvent(const ReportedStream& stream, const ReportedDump& dump, const Event& event);

}  // namespace orvpcm

#endif  // ORV_ORVPCM_REPORTANALYSIS_H
