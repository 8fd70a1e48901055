// Tables and JSON of compared points.

#include "CompareReport.h"

#include <cstdio>

#include "Json.h"
#include "PrintableText.h"

namespace orvpcm {

namespace {

// The sign is always written, so a gain of 3 reads "+3.00 dB"; without a value the cell is "-".
std::string dbText(const std::optional<double>& db) {
    if (!db) return "-";
    char text[32];
    snprintf(text, sizeof(text), "%+.2f dB", *db);
    return text;
}

// Channels count from 1; 0 stands for an event on all of them.
std::string channelText(int channel) {
    return channel == 0 ? "all" : "ch " + std::to_string(channel);
}

}  // namespace

std::string formatCompareText(const std::vector<ComparedPoint>& points) {
    char text[4200];
    // The heading uses the same column widths as the rows below; change them together.
    snprintf(text, sizeof(text), "%-10s %12s %11s %12s %5s  %s\n", "point", "delay", "gain",
             "residual", "new", "file");
    std::string out = text;
    for (size_t k = 0; k < points.size(); ++k) {
        const ComparedPoint& point = points[k];
        char delay[32];
        // The first point has no predecessor, so its delay is shown as "-" and not as a measured
        // zero.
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
    // A second walk over the points, so that the event lines follow the whole table and do not
    // break up its rows.
    for (const ComparedPoint& point : points) {
        for (const PointEvent& event : point.newEvents) {
            snprintf(text, sizeof(text), "  new at %-9s %-8s at %.6f s  %-6s %6.1f dBFS\n",
                     point.point.c_str(), eventKindName(event.event.kind), event.timeSeconds,
                     channelText(event.event.channel).c_str(), event.event.severityDb);
            out += text;
        }
    }
    // Null when no point has new events, which the line below words as "none".
    const ComparedPoint* first = firstPointWithNewEvents(points);
    out += std::string("first point with new events: ") + (first ? first->point : "none") + "\n";
    return out;
}

// Assembles the object by hand: a separator is written before an element, not after it, so no
// comma trails the last one. Names and paths go through jsonQuoted(), because they may hold quotes
// or control characters.
std::string formatCompareJson(const std::vector<ComparedPoint>& points) {
    std::string out = "{\"points\": [";
    for (size_t k = 0; k < points.size(); ++k) {
        const ComparedPoint& point = points[k];
        out += k == 0 ? "\n  " : ",\n  ";
        out += "{\"file\": " + jsonQuoted(point.file.path) +
               ", \"point\": " + jsonQuoted(point.point) +
               ", \"delay_s\": " + jsonNumber(point.delaySeconds, 6) +
               ", \"gain_db\": " + jsonNumber(point.gainDb, 3) +
               ", \"residual_db\": " + jsonNumber(point.residualDb, 3) + ", \"new_events\": [";
        for (size_t e = 0; e < point.newEvents.size(); ++e) {
            const PointEvent& event = point.newEvents[e];
            out += (e == 0 ? "" : ", ");
            out += "{\"kind\": " + jsonQuoted(eventKindName(event.event.kind)) +
                   ", \"time_s\": " + jsonNumber(event.timeSeconds, 6) +
                   ", \"channel\": " + std::to_string(event.event.channel) + "}";
        }
        out += "]}";
    }
    // Without points the array closes at once as "[]"; otherwise the bracket gets a line of its
    // own.
    out += points.empty() ? "]" : "\n]";
    const ComparedPoint* first = firstPointWithNewEvents(points);
    // The null is written without quotes, so a reader can tell it from a point of that name.
    out += ", \"first_point_with_new_events\": " + (first ? jsonQuoted(first->point) : "null");
    return out + "}\n";
}

}  // namespace orvpcm
