// Dumps of one stream at several points of the pipeline, aligned and compared in order.
#ifndef ORV_ORVPCM_PIPELINECOMPARE_H
#define ORV_ORVPCM_PIPELINECOMPARE_H

#include <optional>
#include <string>
#include <vector>

#include "analyse/PathFit.h"
#include "detect/Event.h"
#include "read/DumpFile.h"

namespace orvpcm {

/** The rates compare reads, and the largest step of rate between two points: more is no
 * pipeline's, and would only make the resampling cost without bound. */
inline constexpr int32_t kCompareMinRateHz = 4000;
inline constexpr int32_t kCompareMaxRateHz = 768000;
inline constexpr int32_t kCompareMaxRateRatio = 16;

/** How compare aligns and matches events. */
struct CompareOptions {
    /** Kept for the command line; the delay is found in windows across the whole files. */
    double alignSeconds = 8.0;
    /** The largest delay looked for between two points, seconds. */
    double maxDelaySeconds = 2.0;
    /** Events of two points this close (seconds, on the first point's time axis) are one. */
    double matchSeconds = 0.010;
    DetectorThresholds thresholds;
};

/** One event, placed on the first point's time axis. */
struct PointEvent {
    Event event;
    double timeSeconds = 0; /**< on the first point's time axis */
    /** For an event found in the residual: its peak there, and the residual's level around it,
     * dBFS; unset for the first point's events, found by the blind detector. */
    std::optional<double> residualDbfs;
    std::optional<double> residualLevelDbfs;
};

/** One point's dump, compared with the point before it. */
struct ComparedPoint {
    DumpFile file;
    std::string point; /**< "proxy" ... "hal" */
    /** How much later than the previous point it plays at the start of their overlap (0: first);
     * later changes are in delays and among the events. */
    double delaySeconds = 0;
    double totalDelaySeconds = 0;      /**< the same, behind the first point */
    std::vector<DelaySegment> delays;  /**< along its own time axis; empty for the first point */
    std::optional<double> gainDb;      /**< of the filter fitted from the previous point */
    std::optional<double> residualDb;  /**< what the fit leaves unexplained, dB of the signal */
    std::optional<PathFit> fit;        /**< the fit to the previous point (not the first) */
    std::vector<PointEvent> events;    /**< every event found in it */
    std::vector<PointEvent> newEvents; /**< those no earlier point has */
};

/** The compared dumps of one stream, as `ls --pipeline` groups them. */
struct ComparedStream {
    std::string name;      /**< its use and label, as a listing describes them */
    std::string directory; /**< where its dumps are; empty for files given one by one */
    std::vector<ComparedPoint> points;
};

/**
 * Puts @p files in pipeline order: by the point their names give (proxy, track, resampler,
 * effects, thread, hal), then by name. Throws ToolError for a file whose name gives no point.
 */
std::vector<DumpFile> inPipelineOrder(std::vector<DumpFile> files);

/**
 * Throws ToolError unless @p files (in pipeline order) can be compared: each a different file,
 * at a rate within kCompareMinRateHz to kCompareMaxRateHz, no two neighbours' rates more than
 * kCompareMaxRateRatio apart.
 */
void requireComparable(const std::vector<DumpFile>& files);

/**
 * Compares @p files, already in pipeline order and passing requireComparable(): the first
 * point's events are its own, by the blind detector; each later one is fitted to the one before
 * (fitPath()) and its events are those of the residual, new where no earlier point has one
 * within matchSeconds. Memory stays bounded whatever the files' sizes and time grows linearly
 * with them. Throws ToolError, naming both files, when two neighbours cannot be aligned, and on
 * read errors.
 */
std::vector<ComparedPoint> comparePoints(const std::vector<DumpFile>& files,
                                         const CompareOptions& options);

/** @p seconds on the own time axis of @p points[@p index], on the first point's axis. */
double onFirstAxis(const std::vector<ComparedPoint>& points, size_t index, double seconds);

/** The first point with new events; nullptr when none has any. */
const ComparedPoint* firstPointWithNewEvents(const std::vector<ComparedPoint>& points);

}  // namespace orvpcm

#endif  // ORV_ORVPCM_PIPELINECOMPARE_H
