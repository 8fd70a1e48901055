// Tables and JSON of compared points.

#include "write/CompareReport.h"

#include <cstdio>

#include "base/Json.h"
#include "base/PrintableText.h"

namespace orvpcm {

namespace {

// Turns compared streams into the text and the JSON of the compare command, as two separate paths
// over the same data. The text path writes a heading per stream, then a table of its points, then
// a line per new event, with a dash where a figure is absent. The JSON path nests stream, point
// and event objects built by string concatenation, each helper returning one complete object and
// its caller placing the commas. The functions keep no state between calls and return the finished
// string, so printing is left to the caller. Both paths take the first point with new events from
// the same function.
std::string dbText(const std::optional<double>& db) {
    if (!db) return "-";
    char text[32];
    snprintf(text, sizeof(text), "%+.2f dB", *db);
    return text;
}

// Channel numbers count from 1, so 0 is free to mean all channels at once: 0 gives "all", 2 gives
// "ch 2".
std::string channelText(int channel) {
    return channel == 0 ? "all" : "ch " + std::to_string(channel);
}

// The two leading spaces separate the length from the severity it is appended to, so a click,
// which shows no length, leaves no gap. 480 frames of a 48000 Hz file give "  10.00 ms", followed
// by " lost" for a skip or " again" for a repeat.
std::string lengthText(const ComparedPoint& point, const Event& event) {
    if (event.kind == EventKind::Click) return "";
    char text[48];
    const double ms =
            1000.0 * static_cast<double>(event.lengthFrames) / point.file.stream.sampleRateHz;
    snprintf(text, sizeof(text), "  %.2f ms%s", ms,
             event.kind == EventKind::Skip     ? " lost"
             : event.kind == EventKind::Repeat ? " again"
                                               : "");
    return text;
}

// One buffer serves the heading, the rows and the event lines in turn, so its content must be
// appended to the result before the next snprintf() overwrites it. The column widths of the
// heading and of the rows have to be changed together, or the table no longer lines up.
std::string pointsText(const std::vector<ComparedPoint>& points) {
    char text[4200];
    snprintf(text, sizeof(text), "%-10s %12s %11s %12s %5s  %s\n", "point", "delay", "gain",
             "residual", "new", "file");
    std::string out = text;
    for (size_t k = 0; k < points.size(); ++k) {
        const ComparedPoint& point = points[k];
        char delay[32];
        // The delay is measured against the point before, which the first point does not have, so
        // its row shows a dash instead of a zero that would look measured.
        if (k == 0) {
            snprintf(delay, sizeof(delay), "-");
        } else {
            snprintf(delay, sizeof(delay), "%+.6f s", point.delaySeconds);
        }
        snprintf(text, sizeof(text), "%-10s %12s %11s %12s %5zu  %s\n", point.point.c_str(), delay,
                 dbText(point.gainDb).c_str(), dbText(point.residualDb).c_str(),
                 point.newEvents.size(), printable(point.file.path).c_str());
        out += text;
    }
    // A second pass, so that the event lines of all points follow the complete table instead of
    // splitting its rows.
    for (const ComparedPoint& point : points) {
        for (const PointEvent& event : point.newEvents) {
            snprintf(text, sizeof(text), "  new at %-9s %-8s at %.6f s  %-6s %6.1f dBFS",
                     point.point.c_str(), eventKindName(event.event.kind), event.timeSeconds,
                     channelText(event.event.channel).c_str(), event.event.severityDb);
            out += text + lengthText(point, event.event);
            // The two levels only make sense as a pair, so the note is left out unless both are
            // there.
            if (event.residualDbfs && event.residualLevelDbfs) {
                snprintf(text, sizeof(text), "  (residual %.1f dBFS over %.1f)",
                         *event.residualDbfs, *event.residualLevelDbfs);
                out += text;
            }
            out += "\n";
        }
    }
    // The pointer is null when no point has new events; the text then says "none", where the JSON
    // has null.
    const ComparedPoint* first = firstPointWithNewEvents(points);
    out += std::string("first point with new events: ") + (first ? first->point : "none") + "\n";
    return out;
}

std::string eventJson(const ComparedPoint& point, const PointEvent& event) {
    // Frames are counted at the rate of the point's own file, so that rate converts them: 480
    // frames at 48000 Hz are 0.01 s.
    const double lengthSeconds =
            static_cast<double>(event.event.lengthFrames) / point.file.stream.sampleRateHz;
    return "{\"kind\": " + jsonQuoted(eventKindName(event.event.kind)) +
           ", \"time_s\": " + jsonNumber(event.timeSeconds, 6) +
           ", \"channel\": " + std::to_string(event.event.channel) +
           ", \"severity_dbfs\": " + jsonNumber(event.event.severityDb, 1) +
           ", \"length_s\": " + jsonNumber(lengthSeconds, 6) +
           ", \"residual_dbfs\": " + jsonNumber(event.residualDbfs, 1) +
           ", \"residual_level_dbfs\": " + jsonNumber(event.residualLevelDbfs, 1) + "}";
}

std::string pointJson(const ComparedPoint& point) {
    std::string out = "{\"file\": " + jsonQuoted(point.file.path) +
                      ", \"point\": " + jsonQuoted(point.point) +
                      ", \"delay_s\": " + jsonNumber(point.delaySeconds, 6) +
                      ", \"gain_db\": " + jsonNumber(point.gainDb, 3) +
                      ", \"residual_db\": " + jsonNumber(point.residualDb, 3);
    // Rate, overlap and delays belong to the fit. Without one the same keys are still written, as
    // null, null and an empty list, so a reader of the JSON finds the same set of keys for each
    // point.
    if (point.fit) {
        out += ", \"rate_hz\": " + std::to_string(point.fit->rateHz) + ", \"overlap_s\": [" +
               jsonNumber(point.fit->overlapStartSeconds, 6) + ", " +
               jsonNumber(point.fit->overlapEndSeconds, 6) + "], \"delays\": [";
        for (size_t d = 0; d < point.delays.size(); ++d) {
            // One operand has to be a std::string here, since two string literals cannot be joined
            // with +.
            out += (d == 0 ? "" : ", ") + std::string("{\"from_s\": ") +
                   jsonNumber(point.delays[d].startSeconds, 6) +
                   ", \"delay_s\": " + jsonNumber(point.delays[d].delaySeconds, 6) + "}";
        }
        out += "]";
    } else {
        out += ", \"rate_hz\": null, \"overlap_s\": null, \"delays\": []";
    }
    out += ", \"new_events\": [";
    for (size_t e = 0; e < point.newEvents.size(); ++e) {
        out += (e == 0 ? "" : ", ") + eventJson(point, point.newEvents[e]);
    }
    return out + "]}";
}

}  // namespace

std::string formatCompareText(const std::vector<ComparedStream>& streams) {
    std::string out;
    for (size_t s = 0; s < streams.size(); ++s) {
        const ComparedStream& stream = streams[s];
        if (s > 0) out += "\n";
        // A stream without a name shows as "?" here, while the JSON keeps the empty string.
        out += "stream: " + printable(stream.name.empty() ? "?" : stream.name);
        if (!stream.directory.empty()) out += "  (" + printable(stream.directory) + ")";
        out += "\n" + pointsText(stream.points);
    }
    return out;
}

std::string formatCompareJson(const std::vector<ComparedStream>& streams) {
    std::string out = "{\"streams\": [";
    for (size_t s = 0; s < streams.size(); ++s) {
        const ComparedStream& stream = streams[s];
        // The separator goes before each element, which leaves no comma after the last one; JSON
        // does not allow one there.
        out += s == 0 ? "\n" : ",\n";
        out += "{\"stream\": " + jsonQuoted(stream.name) + ", \"directory\": " +
               (stream.directory.empty() ? std::string("null") : jsonQuoted(stream.directory)) +
               ", \"points\": [";
        for (size_t k = 0; k < stream.points.size(); ++k) {
            out += (k == 0 ? "\n  " : ",\n  ") + pointJson(stream.points[k]);
        }
        // The bracket moves to its own line only after at least one point, so an empty list reads
        // "[]".
        out += stream.points.empty() ? "]" : "\n]";
        const ComparedPoint* first = firstPointWithNewEvents(stream.points);
        out += ", \"first_point_with_new_events\": " + (first ? jsonQuoted(first->point) : "null") +
               "}";
    }
    return out + (streams.empty() ? "]}\n" : "\n]}\n");
}

}  // namespace orvpcm
