// Measuring and comparing the report's streams.

#include "ReportAnalysis.h"

#include "PcmPlot.h"

namespace orvpcm {

// Measures each dump of each stream, then compares the dumps of a stream that were measured and
// have a known point. A ToolError stays with the dump or stream it struck, so the rest still gets
// its results. comparedIndex ties a dump to its compared point, and isNewEvent follows it to look
// an event up among that point's new ones.
std::vector<ReportedStream> analyseStreams(const std::vector<ListedFile>& dumps,
                                           const CompareOptions& options,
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
            // The index advances only when progress is set; nothing but the progress calls uses
            // it.
            if (progress) progress("reading", ++index, dumps.size(), listed.file.path);
            try {
                requirePcm(listed.file, true);
                dump.analysis = analyzeFile(listed.file, {}, options.thresholds);
                dump.analysed = true;
                if (listed.file.named.point) {
                    comparable.push_back(listed.file);
                    // The position this dump takes when it is pushed below. A dump whose analysis
                    // threw never gets here.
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
                        // Matched by path, since sorting may have changed the order.
                        if (stream.dumps[d].listed.file.path == stream.compared[k].file.path) {
                            stream.dumps[d].comparedIndex = static_cast<int>(k);
                        }
                    }
                }
            } catch (const ToolError& error) {
                // The dumps keep comparedIndex -1, so isNewEvent answers false for them.
                stream.compared.clear();
                stream.compareProblem = error.what();
            }
        }
        // Moved last, because the progress text and the loop above still read the group.
        stream.group = std::move(group);
        streams.push_back(std::move(stream));
    }
    return streams;
}

bool isNewEvent(const ReportedStream& stream, const ReportedDump& dump, const Event& event) {
    if (dump.comparedIndex < 0) return false;
    for (const PointEvent& found : stream.compared[dump.comparedIndex].newEvents) {
        // Exact equality works because comparePoints analyses the same file with the same
        // thresholds, and both count frames of that file.
        if (found.event.kind == event.kind && found.event.frame == event.frame &&
            found.event.channel == event.channel) {
            return true;
        }
    }
    return false;
}

}  // namespace orvpcm
