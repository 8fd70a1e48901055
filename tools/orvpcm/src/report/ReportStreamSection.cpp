// The report page's section of each stream: the compare table and picture, the stats rows, the
// players, and the events with their close-ups.

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "report/ReportPage.h"
#include "report/ReportZoom.h"
#include "write/HtmlText.h"
#include "write/WavConvert.h"

namespace orvpcm {

namespace {

// Writes one stream's HTML section straight into the page: the heading, the comparison or the
// reason there is none, then statistics, audio players and events. The parts are tied together by
// ids, as an event's button names the player of its dump and, if it has one, a hidden close-up
// written after the table. Running counters for dumps, linked audio names and events carry on from
// one stream to the next, so the streams have to be written in the order in which the linked names
// were handed out. A dump or picture that can't be read becomes a message in the page, and the
// section goes on.
constexpr int kZoomWidthPx = 760;

}  // namespace

void ReportWriter::stream(size_t index) {
    const ReportedStream& stream = mStreams[index];
    // The index keeps the ids distinct between sections: stream 2 gets "s2", and its heading
    // "s2-title", which aria-labelledby refers to.
    const std::string id = "s" + std::to_string(index);
    mPage << "<section id=\"" << id << "\" aria-labelledby=\"" << id << "-title\">\n<h2 id=\"" << id
          << "-title\">" << htmlName(streamTitle(stream.group)) << " <span class=\"muted\">in "
          << htmlName(directoryText(stream.group.directory)) << "</span></h2>\n";
    // With neither compared points nor a problem, nothing is said about comparing and the section
    // starts with the statistics.
    if (!stream.compared.empty()) {
        compareTable(stream);
        comparePicture(stream);
    } else if (!stream.compareProblem.empty()) {
        mPage << "<p class=\"problem\">Not compared: " << htmlName(stream.compareProblem)
              << "</p>\n";
    }
    statsTable(stream);
    players(stream);
    events(stream);
    mPage << "</section>\n";
}

// Writes one row per compared point. Delay, gain and residual relate a point to the row above it,
// so the order of stream.compared matters to the reader.
void ReportWriter::compareTable(const ReportedStream& stream) {
    mPage << "<div class=\"table-wrap\"><table>\n<caption>Compared in pipeline order, each point "
             "aligned to the one before</caption>\n<thead><tr><th scope=\"col\">point</th>"
             "<th scope=\"col\">file</th><th scope=\"col\">rate · format · channels</th>"
             "<th scope=\"col\" class=\"num\">delay</th><th scope=\"col\" class=\"num\">gain</th>"
             "<th scope=\"col\" class=\"num\">residual</th>"
             "<th scope=\"col\" class=\"num\">new events</th></tr></thead>\n<tbody>\n";
    for (size_t k = 0; k < stream.compared.size(); ++k) {
        const ComparedPoint& point = stream.compared[k];
        // newEventCounts runs parallel to compared and needs an entry for each point; the same k
        // reads both.
        const size_t newEvents = stream.newEventCounts[k];
        // The first point has none before it, so its delay is shown as "-" rather than as a
        // measured zero.
        const bool first = k == 0;
        mPage << "<tr" << (newEvents == 0 ? "" : " class=\"is-new\"") << "><th scope=\"row\">"
              << htmlEscaped(point.point) << "</th><td class=\"path\">"
              << htmlName(point.file.baseName + ".pcm") << "</td><td>"
              << htmlName(formatText(point.file.stream)) << "</td><td class=\"num\">"
              << (first ? std::string("-") : pageText("%+.6f s", point.delaySeconds))
              << "</td><td class=\"num\">"
              << (point.gainDb ? pageText("%.2f dB", *point.gainDb) : std::string("-"))
              << "</td><td class=\"num\">"
              << (point.residualDb ? pageText("%.2f dB", *point.residualDb) : std::string("-"))
              << "</td><td class=\"num" << (newEvents == 0 ? "" : " new") << "\">"
              << std::to_string(newEvents) << "</td></tr>\n";
    }
    mPage << "</tbody></table></div>\n<p class=\"muted\">Delay: how much later than the point "
             "before it plays; gain and residual: against the point before.</p>\n";
}

// Embeds the picture as base64, so the page doesn't depend on the picture file. It uses that file
// up: after a successful read the file is deleted, and a second call for the same stream would not
// find it.
void ReportWriter::comparePicture(const ReportedStream& stream) {
    const ComparedPoint* first = firstPointWithNewEvents(stream.compared);
    std::string png;
    // A problem noted earlier takes precedence, and the file is then not opened at all.
    std::string problem = stream.comparePictureProblem;
    if (problem.empty() && !stream.comparePicture.empty()) {
        try {
            png = readSmallFile(stream.comparePicture);
            // Comes after the read, so a read that throws skips it and leaves the file in place.
            unlink(stream.comparePicture.c_str());
        } catch (const ToolError& error) {
            problem = error.what();
        }
    }
    // No bytes and no problem means there is nothing to show, and the section goes on without a
    // message.
    if (png.empty()) {
        if (!problem.empty()) {
            mPage << "<p class=\"problem\">No compare picture: " << htmlName(problem) << "</p>\n";
        }
        return;
    }
    mPage << "<figure><img src=\"data:image/png;base64," << base64(png) << "\" alt=\"The "
          << std::to_string(stream.compared.size())
          << " points of the stream on the first point's time axis"
          << (first ? ", new events marked at " + htmlEscaped(first->point) : std::string())
          << "\"><figcaption>The points on one time axis, each shifted by its delay "
             "(orvpcm compare --plot).</figcaption></figure>\n";
}

// Gives each dump its own tbody, with one row per channel; the point and file cells are written
// once and span those rows.
void ReportWriter::statsTable(const ReportedStream& stream) {
    mPage << "<div class=\"table-wrap\"><table>\n<caption>Levels and events per point and "
             "channel</caption>\n<thead><tr><th scope=\"col\">point</th><th scope=\"col\">file</th>"
             "<th scope=\"col\" class=\"num\">ch</th><th scope=\"col\" class=\"num\">peak dBFS</th>"
             "<th scope=\"col\" class=\"num\">RMS dBFS</th><th scope=\"col\" class=\"num\">DC "
             "offset</th><th scope=\"col\" class=\"num\">clipped</th><th scope=\"col\">longest "
             "silence</th><th scope=\"col\" class=\"num\">events</th></tr></thead>\n";
    for (const ReportedDump& dump : stream.dumps) {
        const DumpFile& file = dump.listed.file;
        // At least 1, since a rowspan of 0 has a different meaning in HTML: the cell would reach
        // to the end of its row group.
        const size_t rows = dump.analysed ? std::max<size_t>(1, dump.analysis.channels.size()) : 1;
        mPage << "<tbody><tr><th scope=\"rowgroup\" rowspan=\"" << std::to_string(rows) << "\">"
              << htmlEscaped(pointText(file)) << "</th><td class=\"path\" rowspan=\""
              << std::to_string(rows) << "\">" << htmlName(file.baseName + ".pcm") << "</td>";
        if (!dump.analysed) {
            // Spans the 7 columns after point and file, from ch to events. Adding or removing a
            // column means changing this number too.
            mPage << "<td colspan=\"7\" class=\"problem\">not read: " << htmlName(dump.problem)
                  << "</td></tr></tbody>\n";
            continue;
        }
        // Held as a double so that the divisions below keep fractions: 24000 frames at 48000 Hz
        // give 0.5 s.
        const double rate = file.stream.sampleRateHz;
        for (size_t c = 0; c < dump.analysis.channels.size(); ++c) {
            const ChannelStats& stats = dump.analysis.channels[c];
            const uint64_t events = dump.channelEventCounts[c];
            const std::string silence =
                    stats.longestSilenceFrames == 0
                            ? std::string("none")
                            : secondsText(stats.longestSilenceFrames / rate) + " at " +
                                      secondsText(stats.longestSilenceStart / rate);
            // The first channel continues the row that the point and file cells opened; later
            // channels open their own.
            mPage << (c ? "<tr>" : "") << "<td class=\"num\">" << std::to_string(c + 1)
                  << "</td><td class=\"num\">" << dbText(stats.peak) << "</td><td class=\"num\">"
                  << dbText(stats.rms) << "</td><td class=\"num\">"
                  << pageText("%+.5f", stats.dcOffset) << "</td><td class=\"num\">"
                  << std::to_string(stats.clippedSamples) << "</td><td>" << silence
                  << "</td><td class=\"num\">" << std::to_string(events) << "</td></tr>\n";
        }
        mPage << "</tbody>\n";
    }
    mPage << "</table></div>\n";
}

// Writes a player for each analysed dump whose WAV can be made, either linking to a file written
// here or holding the audio inline. The ids it sets through audioId() are the ones the buttons
// from events() refer to.
void ReportWriter::players(const ReportedStream& stream) {
    mPage << "<div class=\"players\">\n";
    for (const ReportedDump& dump : stream.dumps) {
        ++mDumpIndex;
        const DumpFile& file = dump.listed.file;
        // Linked names were given to the playable dumps, in this order, before any was read.
        const bool hasLinkedName = mOptions.linkAudio && playable(file);
        // Taken before the checks below can skip the dump, because a dump that is skipped still
        // used up a name. If dumps A, B and C have names 0, 1 and 2 and B was not read, C must
        // still get 2. The 0 is only a filler for dumps without a name.
        const size_t linkedIndex = hasLinkedName ? mLinkedIndex++ : 0;
        // statsTable() has already shown why this dump was not read.
        if (!dump.analysed) continue;
        const std::string problem = wavProblem(file);
        mPage << "<figure><figcaption><strong>" << htmlEscaped(pointText(file))
              << "</strong> <span class=\"path\">" << htmlName(file.baseName + ".pcm")
              << "</span>, " << secondsText(file.durationSeconds().value_or(0))
              << "</figcaption>\n";
        if (!problem.empty()) {
            mPage << "<p class=\"problem\">No player: " << htmlName(problem) << "</p></figure>\n";
            continue;
        }
        // mDumpIndex also counted the skipped dumps, so the position stays in step with the total,
        // which is given as 0 when the options hold no inputs.
        mProgress("writing", mDumpIndex, mOptions.inputs.empty() ? 0 : mInputs.dumps.size(),
                  file.path);
        mPage << "<audio controls preload=\"metadata\" id=\"" << audioId(dump) << "\" data-dump=\""
              << htmlName(file.path) << "\" aria-label=\"" << htmlEscaped(pointText(file)) << ": "
              << htmlName(file.baseName) << "\" src=\"";
        if (mOptions.linkAudio) {
            // Escaped for the URL first and for the HTML attribute second. The target in the page
            // and the path written next share one index, so the link leads to this dump's file.
            mPage << htmlEscaped(urlPathEscaped(linkedAudioTargets[linkedIndex]));
            writeWav({file, linkedAudio[linkedIndex], {}, {}, {}}, mOptions.force);
        } else {
            mPage << "data:audio/wav;base64,";
            // Writes directly into the page, inside the src attribute that is still open; nothing
            // else may be written until the quote is closed below.
            writeInlineWav(mPage, file);
        }
        mPage << "\"></audio></figure>\n";
    }
    mPage << "</div>\n";
}

// Collects the listed events of all dumps, picks which of them get a close-up, writes the table,
// then the close-ups. A row's position in the collected list forms its id, so the list must not
// change between the table and the figures.
void ReportWriter::events(const ReportedStream& stream) {
    // Both pointers refer into the stream passed in, which outlives the rows; nothing is copied.
    struct Row {
        const ReportedDump* dump;
        const Event* event;
        bool isNew;
    };
    std::vector<Row> rows;
    uint64_t unlisted = 0;
    for (const ReportedDump& dump : stream.dumps) {
        for (const Event& event : dump.analysis.events) {
            rows.push_back({&dump, &event, isNewEvent(stream, dump, event)});
        }
        // Events that were counted but not kept in the list: 1200 counted with 1000 listed adds
        // 200.
        unlisted += dump.eventCount - dump.analysis.events.size();
    }
    if (rows.empty()) {
        mPage << "<p>No events found at any point.</p>\n";
        return;
    }
    // Close-ups for the new events first, then for the others, up to the limit.
    std::vector<bool> zoomed(rows.size(), false);
    size_t zooms = 0;
    // With a limit of 3 and rows old, new, old, new, the first pass takes rows 1 and 3 and the
    // second takes row 0. The table itself keeps its order.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < rows.size() && zooms < kMaxZoomsPerStream; ++i) {
            if (!zoomed[i] && rows[i].isNew == (pass == 0)) zoomed[i] = true, ++zooms;
        }
    }
    const bool compared = !stream.compared.empty();
    const std::string firstPoint = compared ? stream.compared.front().point : "";
    mPage << "<div class=\"table-wrap\"><table>\n<caption>Events: a button sets the point's "
             "player to just before the event and shows its close-up</caption>\n<thead><tr>"
             "<th scope=\"col\">time in file</th>";
    // This column depends on the same flag as its cell in each row below; the two conditions must
    // stay equal or the columns shift.
    if (compared)
        mPage << "<th scope=\"col\" class=\"num\">at " << htmlEscaped(firstPoint) << "</th>";
    mPage << "<th scope=\"col\">point</th><th scope=\"col\">kind</th><th scope=\"col\" "
             "class=\"num\">ch</th><th scope=\"col\" class=\"num\">severity</th>"
             "<th scope=\"col\">new here</th></tr></thead>\n<tbody>\n";
    std::vector<size_t> zoomRows;
    // Kept from before the counter moves on, so that the buttons and the figures compute the same
    // id from firstEvent + i.
    const size_t firstEvent = mEventIndex;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const DumpFile& file = row.dump->listed.file;
        // The cast avoids an integer division: frame 72000 at 48000 Hz is 1.5 s, not 1.
        const double seconds = static_cast<double>(row.event->frame) / file.stream.sampleRateHz;
        const std::string id = std::to_string(firstEvent + i);
        const std::string point = pointText(file);
        mPage << "<tr" << (row.isNew ? " class=\"is-new\"" : "")
              << "><td><button type=\"button\" class=\"seek\" data-audio=\"" << audioId(*row.dump)
              << "\" data-seek=\"" << pageText("%.6f", seconds) << "\" data-point=\""
              << htmlEscaped(point) << "\" data-kind=\"" << eventKindName(row.event->kind) << "\""
              << (row.isNew ? " data-new=\"1\"" : "");
        // Only rows with a close-up name one, so no button refers to a figure that isn't written.
        if (zoomed[i]) {
            mPage << " data-zoom=\"z" << id << "\" aria-controls=\"z" << id
                  << "\" aria-expanded=\"false\"";
            zoomRows.push_back(i);
        }
        // Its name starts with what it shows, then says what it does.
        mPage << " aria-label=\"" << secondsText(seconds) << ": set the " << htmlEscaped(point)
              << " player just before this " << eventKindName(row.event->kind) << " (channel "
              << channelText(row.event->channel) << ")"
              << (zoomed[i] ? " and show its close-up" : "") << "\">" << secondsText(seconds)
              << "</button></td>";
        // Moves the time onto the first point's clock by taking off the total delay: an event at
        // 2.5 s in a file that runs 0.02 s late is at 2.48 s there. A negative comparedIndex marks
        // a dump outside the comparison, which has no such time.
        if (compared) {
            mPage << "<td class=\"num\">"
                  << (row.dump->comparedIndex >= 0
                              ? secondsText(
                                        seconds -
                                        stream.compared[row.dump->comparedIndex].totalDelaySeconds)
                              : std::string("-"))
                  << "</td>";
        }
        mPage << "<td>" << htmlEscaped(point) << "</td><td>" << eventKindName(row.event->kind)
              << "</td><td class=\"num\">" << channelText(row.event->channel)
              << "</td><td class=\"num\">" << pageText("%.1f dBFS", row.event->severityDb)
              << "</td><td>" << (row.isNew ? "<span class=\"new\">new</span>" : "")
              << "</td></tr>\n";
    }
    mPage << "</tbody></table></div>\n";
    if (unlisted > 0) {
        mPage << "<p class=\"muted\">" << std::to_string(unlisted)
              << " more events not listed (orvpcm stats --json lists them).</p>\n";
    }
    // Advances by all rows, not just those with close-ups, since every row used up a number; the
    // next stream's ids then start after these.
    mEventIndex += rows.size();
    mPage << "<p class=\"status\" role=\"status\" aria-live=\"polite\"></p>\n";
    for (size_t i : zoomRows) {
        const Row& row = rows[i];
        const DumpFile& file = row.dump->listed.file;
        const double seconds = static_cast<double>(row.event->frame) / file.stream.sampleRateHz;
        std::vector<ZoomLane> lanes;
        double centre = seconds;
        // A compared dump is drawn together with all compared points, each shifted by its own
        // total delay so that the same moment lines up. For any other dump there is a single lane
        // with delay 0, and the centre stays in the file's own time.
        if (row.dump->comparedIndex >= 0) {
            for (const ComparedPoint& point : stream.compared) {
                lanes.push_back({&point.file, point.point, point.totalDelaySeconds,
                                 &point == &stream.compared[row.dump->comparedIndex]});
            }
            centre = seconds - stream.compared[row.dump->comparedIndex].totalDelaySeconds;
        } else {
            lanes.push_back({&file, pointText(file), 0, true});
        }
        const std::string label = std::string(eventKindName(row.event->kind)) + " ch " +
                                  channelText(row.event->channel) + (row.isNew ? ", new here" : "");
        std::string png;
        try {
            png = renderZoomPng(lanes, centre, kZoomSpanSeconds, label, kZoomWidthPx);
        } catch (const ToolError& error) {
            // A failed close-up costs only its picture; the figure is still written, with a
            // message, so the button's aria-controls keeps its target.
            png.clear();
        }
        const std::string id = "z" + std::to_string(firstEvent + i);
        const std::string what = std::string(eventKindName(row.event->kind)) + " at " +
                                 secondsText(seconds) + " of " + pointText(file) + ", channel " +
                                 channelText(row.event->channel);
        // Starts hidden, matching the aria-expanded="false" on its button.
        mPage << "<figure class=\"zoom\" id=\"" << id << "\" hidden>";
        if (png.empty()) {
            mPage << "<p class=\"problem\">No close-up: the file could not be read again.</p>";
        } else {
            mPage << "<img src=\"data:image/png;base64," << base64(png) << "\" alt=\"The "
                  << pageText("%.0f", kZoomSpanSeconds * 1000) << " ms around the "
                  << htmlEscaped(what) << ", waveform of each point\">";
        }
        mPage << "<figcaption>" << pageText("%.0f", kZoomSpanSeconds * 1000) << " ms around the "
              << htmlEscaped(what) << "</figcaption></figure>\n";
    }
}

}  // namespace orvpcm
