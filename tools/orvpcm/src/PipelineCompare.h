// Dumps of one stream at several points of the pipeline, aligned and compared in order.
#ifndef ORV_ORVPCM_PIPELINECOMPARE_H
#define ORV_ORVPCM_PIPELINECOMPARE_H

#include <optional>
#include <string>
#include <vector>

#include "DumpFile.h"
#include "EventDetector.h"

namespace orvpcm {

/** How compare aligns and matches events. */
struct CompareOptions {
    /** Seconds from the start of each dump that the cross-correlation looks at. */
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
};

/** One point's dump, compared with the point before it. */
struct ComparedPoint {
    DumpFile file;
    std::string point;            /**< "proxy" ... "hal" */
    double delaySeconds = 0;      /**< how much later than the previous point it plays (0: first) */
    double totalDelaySeconds = 0; /**< how much later than the first point */
    std::optional<double> gainDb; /**< least-squares gain over the previous point */
    std::optional<double> residualDb;  /**< what the gain leaves unexplained, dB of the signal */
    std::vector<PointEvent> events;    /**< every event found in it */
    std::vector<PointEvent> newEvents; /**< those no earlier point has */
};

/**
 * Puts @p files in pipeline order: by the point their names give (proxy, track, resampler,
 * effects, thread, hal), then by name. Throws ToolError for a file whose name gives no point.
 */
std::vector<DumpFile> inPipelineOrder(std::vector<DumpFile> files);

/**
 * Compares @p files, already in pipeline order and each with a known rate: each is read as the
 * mean of its channels at the first file's rate (resampled where it differs), aligned to the one
 * before by cross-correlating the first alignSeconds of both, then compared over all of their
 * overlap for gain and residual, and searched for events. Memory stays bounded whatever the
 * files' sizes. Throws ToolError on read errors.
 */
std::vector<ComparedPoint> comparePoints(const std::vector<DumpFile>& files,
                                         const CompareOptions& options);

/** The first point with new events; nullptr when none has any. */
const ComparedPoint* firstPointWithNewEvents(const std::vector<ComparedPoint>& points);

}  // namespace orvpcm

#endif  // ORV_ORVPCM_PIPELINECOMPARE_H
