// Measuring and comparing the report's streams.

#include "report/ReportAnalysis.h"

#include <cmath>

#include "read/DumpName.h"
#include "write/ComparePlot.h"

namespace orvpcm {

namespace {

// How far apart the dump's own event and compare's new event may be and still be one.
constexpr double kNewEventMatchSeconds = 0.010;

}  // namespace

namespace {

// Keeps the first kMaxEventRowsPerDump of @p events.
template <typename T>
void cut(std::vector<T>& events) {
    if (events.size() <= kMaxEventRowsPerDump) return;
    events.resize(kMaxEventRowsPerDump);
    events.shrink_to_fit();
}

}  // namespace

std::vector<ReportedStream> analyseStreams(const std::vector<ListedFile>& dumps,
                                           const CompareOptions& options,
                                           const ReportPictures& pictures,
                                           const ReportProgress& progress) {
    std::vector<ReportedStream> streams;
    size_t index = 0;
    for (StreamDumps& group : groupByStream(dumps)) {
        ReportedStream stream;
        std::vector<DumpFile> comparable;
        std::vector<size_t> comparableDumps;
        for (const ListedFile& listed : group.dumps) {
            ReportedDump dump;
            dump.listed = listed;
            if (progress) progress("reading", ++index, dumps.size(), listed.file.path);
            try {
                requirePcm(listed.file, true);
                dump.analysis = analyzeFile(listed.file, {}, options.thresholds);
                dump.analysed = true;
                dump.eventCount = dump.analysis.events.size() + dump.analysis.droppedEvents;
                dump.channelEventCounts.assign(dump.analysis.channels.size(), 0);
                for (const Event& event : dump.analysis.events) {
                    for (size_t c = 0; c < dump.channelEventCounts.size(); ++c) {
                        dump.channelEventCounts[c] +=
                                event.channel == 0 || event.channel == static_cast<int>(c + 1);
                    }
                }
                cut(dump.analysis.events);
                if (listed.file.named.point) {
                    comparable.push_back(listed.file);
                    comparableDumps.push_back(stream.dumps.size());
                }
            } catch (const ToolError& error) {
                dump.problem = error.what();
            }
            stream.dumps.push_back(std::move(dump));
        }
        if (comparable.size() >= 2) {
            if (progress) {
                Descriptor named;
                named.use = group.stream.use;
                named.label = group.stream.label;
                progress("comparing", index, dumps.size(),
                         std::to_string(comparable.size()) + " points of " + describeStream(named));
            }
            try {
                // The group is in pipeline order already; compare's own order decides.
                stream.compared = comparePoints(inPipelineOrder(comparable), options);
                for (size_t k = 0; k < stream.compared.size(); ++k) {
                    for (size_t d : comparableDumps) {
                        if (stream.dumps[d].listed.file.path == stream.compared[k].file.path) {
                            stream.dumps[d].comparedIndex = static_cast<int>(k);
                        }
                    }
                }
            } catch (const ToolError& error) {
                stream.compared.clear();
                stream.compareProblem = error.what();
            }
            if (!stream.compared.empty() && pictures.scratchFile) {
                try {
                    const std::string path = pictures.scratchFile(
                            "compare-" + std::to_string(streams.size()) + ".png");
                    writeComparePlot(stream.compared, path, true, pictures.widthPx);
                    stream.comparePicture = path;
                } catch (const ToolError& error) {
                    stream.comparePictureProblem = error.what();
                }
            }
            for (ComparedPoint& point : stream.compared) {
                stream.newEventCounts.push_back(point.newEvents.size());
                cut(point.events);
                cut(point.newEvents);
            }
        }
        stream.group = std::move(group);
        streams.push_back(std::move(stream));
    }
    return streams;
}

bool isNewEvent(const ReportedStream& stream, const ReportedDump& dump, const Event& event) {
    if (dump.comparedIndex < 0) return false;
    const ComparedPoint& point = stream.compared[dump.comparedIndex];
    const int32_t rateHz = dump.listed.file.stream.sampleRateHz;
    if (rateHz <= 0) return false;
    // Compare finds what a point adds in what the fit to the point before leaves, on the first
    // point's time axis; the dump's own detector, on its own frames. An event of the dump is the
    // new one where the two meet, within the length of a short buffer.
    const double eventSeconds = static_cast<double>(event.frame) / rateHz;
    for (const PointEvent& found : point.newEvents) {
        const double foundSeconds = found.timeSeconds + point.totalDelaySeconds;
        if (std::fabs(foundSeconds - eventSeconds) <= kNewEventMatchSeconds) return true;
    }
    return false;
}

}  // namespace orvpcm
