// Ordering, bounds, and the events each point adds to the one before.

#include "analyse/PipelineCompare.h"

#include <algorithm>
#include <cmath>

#include "analyse/PcmStats.h"

namespace orvpcm {

namespace {

// Puts the dumps of one stream in pipeline order, checks that they can be compared, then fits each
// to its predecessor and sorts out which events each one added. comparePoints() relies on the
// order from inPipelineOrder() and runs requireComparable() itself before any analysis. Event
// times are carried back through the fitted delays to the first point's axis, the common clock on
// which events of different points are matched. firstPointWithNewEvents() then picks the earliest
// point that added something.
double delayAt(const std::vector<DelaySegment>& delays, double seconds) {
    // Times at or before the first segment's start take that segment's delay. The loop keeps the
    // last match, so segments must be in time order.
    double delay = delays.empty() ? 0.0 : delays.front().delaySeconds;
    for (const DelaySegment& segment : delays) {
        // A change applies after its instant: what is at it came before.
        if (segment.startSeconds < seconds) delay = segment.delaySeconds;
    }
    return delay;
}

}  // namespace

std::vector<DumpFile> inPipelineOrder(std::vector<DumpFile> files) {
    // Checked before sorting because the comparator dereferences the point of both files.
    for (const DumpFile& file : files) {
        if (!file.named.point) {
            throw ToolError(file.path +
                            ": the name gives no point of the pipeline (proxy, track, "
                            "resampler, effects, thread or hal)");
        }
    }
    std::stable_sort(files.begin(), files.end(), [](const DumpFile& a, const DumpFile& b) {
        if (*a.named.point != *b.named.point) return *a.named.point < *b.named.point;
        return a.baseName < b.baseName;
    });
    return files;
}

void requireComparable(const std::vector<DumpFile>& files) {
    for (size_t k = 0; k < files.size(); ++k) {
        const DumpFile& file = files[k];
        const int32_t rate = file.stream.sampleRateHz;
        if (rate < kCompareMinRateHz || rate > kCompareMaxRateHz) {
            throw ToolError(file.path + ": " + std::to_string(rate) +
                            " Hz is outside the rates compare reads (" +
                            std::to_string(kCompareMinRateHz) + " to " +
                            std::to_string(kCompareMaxRateHz) + " Hz); give --rate");
        }
        // Device and inode identify the file itself, so one dump given by two paths or links is
        // caught too.
        for (size_t j = 0; j < k; ++j) {
            if (files[j].device == file.device && files[j].inode == file.inode) {
                throw ToolError(file.path + ": the same file as " + files[j].path +
                                "; compare needs the dumps of different points");
            }
        }
        if (k == 0) continue;
        const int32_t before = files[k - 1].stream.sampleRateHz;
        // The ratio counts in both directions and the limit itself passes: 48000 to 768000 Hz is
        // 16:1 and accepted, 192000 to 8000 Hz is 24:1 and refused.
        if (std::max(rate, before) > int64_t{kCompareMaxRateRatio} * std::min(rate, before)) {
            throw ToolError(file.path + ": " + std::to_string(rate) + " Hz after " +
                            std::to_string(before) + " Hz at " + files[k - 1].path +
                            " is a step of rate no pipeline takes (at most " +
                            std::to_string(kCompareMaxRateRatio) + ":1)");
        }
    }
}

// Walks back one point at a time, since each delay is looked up on its own point's axis. With
// constant delays of 0.020 s at point 2 and 0.005 s at point 1, 1.000 s becomes 0.980 s, then
// 0.975 s. An index past the end counts as the last point.
double onFirstAxis(const std::vector<ComparedPoint>& points, size_t index, double seconds) {
    for (size_t k = std::min(index, points.size() - 1); k >= 1; --k) {
        seconds -= delayAt(points[k].delays, seconds);
    }
    return seconds;
}

std::vector<ComparedPoint> comparePoints(const std::vector<DumpFile>& files,
                                         const CompareOptions& options) {
    requireComparable(files);
    std::vector<ComparedPoint> points;
    PathFitOptions fitOptions;
    fitOptions.maxDelaySeconds = options.maxDelaySeconds;
    for (size_t k = 0; k < files.size(); ++k) {
        ComparedPoint point;
        point.file = files[k];
        point.point = kPointNames[*files[k].named.point];
        if (k == 0) {
            // The first point has nothing before it: its events are its own, found blind.
            const FileAnalysis analysis = analyzeFile(files[k], {}, options.thresholds);
            for (const Event& event : analysis.events) {
                const double seconds =
                        static_cast<double>(event.frame) / files[k].stream.sampleRateHz;
                point.events.push_back({event, seconds, std::nullopt, std::nullopt});
            }
            point.newEvents = point.events;
            points.push_back(std::move(point));
            continue;
        }
        PathFit fit = fitPath(files[k - 1], files[k], fitOptions);
        if (!fit.refusal.empty()) {
            throw ToolError(files[k].path + ": cannot be compared with " + files[k - 1].path +
                            ": " + fit.refusal);
        }
        point.delays = fit.delays;
        // An aligned fit has at least one segment, so front() is valid once the refusal has been
        // ruled out.
        point.delaySeconds = fit.delays.front().delaySeconds;
        point.totalDelaySeconds = points.back().totalDelaySeconds + point.delaySeconds;
        point.gainDb = fit.gainDb;
        point.residualDb = fit.residualDb;
        // Added before its events are placed: onFirstAxis() reads this point's delays from the
        // vector, and without them would clamp to the previous point and leave out this delay.
        points.push_back(std::move(point));
        ComparedPoint& added = points.back();
        for (const ResidualEvent& found : fit.events) {
            const double seconds = onFirstAxis(points, k, found.ownSeconds);
            added.events.push_back({found.event, seconds, found.residualDbfs, found.levelDbfs});
        }
        // New where no earlier point has an event: what passes through is not this point's.
        for (const PointEvent& event : added.events) {
            bool seen = false;
            // Compares with all events of the earlier points, not just their new ones. With
            // matchSeconds at 0.010, an event at 1.008 s matches one at 1.000 s, while one at
            // 1.012 s is new.
            for (size_t j = 0; j < k && !seen; ++j) {
                for (const PointEvent& old : points[j].events) {
                    seen = seen ||
                           std::fabs(old.timeSeconds - event.timeSeconds) <= options.matchSeconds;
                }
            }
            if (!seen) added.newEvents.push_back(event);
        }
        // Moved last, because the loops above still read the fit's events.
        added.fit = std::move(fit);
    }
    return points;
}

// The result points into the caller's vector and is valid only as long as its elements stay in
// place.
const ComparedPoint* firstPointWithNewEvents(const std::vector<ComparedPoint>& points) {
    for (const ComparedPoint& point : points) {
        if (!point.newEvents.empty()) return &point;
    }
    return nullptr;
}

}  // namespace orvpcm
