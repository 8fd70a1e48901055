// Envelopes per point, time labels, and the marks of new events.

#include "write/ComparePlot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "base/PrintableText.h"
#include "read/FrameReader.h"
#include "write/Canvas.h"
#include "write/OutputFile.h"

namespace orvpcm {

namespace {

// Above the lanes the title and the legend (then the description, as many lines as it wraps
// to), below them the time axis, left the points' names and figures.
constexpr Margins kMargins{58, 44, 190, 20};
constexpr int kLaneHeightPx = 140;

struct Envelope {
    std::vector<float> low;
    std::vector<float> high;
};

// The min and max of the channels' mean in each of @p columns columns spanning [start, start +
// span) seconds of the first point's time axis.
Envelope envelopeOf(const ComparedPoint& point, double start, double span, int columns) {
    Envelope envelope{std::vector<float>(columns, 1.0f), std::vector<float>(columns, -1.0f)};
    FrameReader reader(point.file);
    const double rate = point.file.stream.sampleRateHz;
    const size_t channels = reader.channelCount();
    while (reader.next()) {
        const float* interleaved = reader.interleaved();
        for (size_t i = 0; i < reader.frames(); ++i) {
            const double seconds =
                    static_cast<double>(reader.firstFrame() + i) / rate - point.totalDelaySeconds;
            const long column = static_cast<long>(std::floor((seconds - start) / span * columns));
            if (column < 0 || column >= columns) continue;
            float mean = 0;
            for (size_t c = 0; c < channels; ++c) mean += interleaved[i * channels + c];
            mean /= static_cast<float>(channels);
            envelope.low[column] = std::min(envelope.low[column], mean);
            envelope.high[column] = std::max(envelope.high[column], mean);
        }
    }
    return envelope;
}

// @p words broken at spaces into lines no wider than @p widthPx in the plot's font at @p size.
std::vector<std::string> wrapped(const std::string& words, double size, double widthPx) {
    const Canvas scratch(1, 1);
    std::vector<std::string> lines;
    std::string line;
    size_t start = 0;
    while (start < words.size()) {
        size_t space = words.find(' ', start);
        if (space == std::string::npos) space = words.size();
        const std::string word = words.substr(start, space - start);
        const std::string longer = line.empty() ? word : line + " " + word;
        if (textWidth(scratch.context(), longer, size) > widthPx && !line.empty()) {
            lines.push_back(line);
            line = word;
        } else {
            line = longer;
        }
        start = space + 1;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string decibelText(const char* name, const std::optional<double>& db) {
    if (!db) return std::string(name) + " -";
    char words[64];
    snprintf(words, sizeof(words), "%s %+.2f dB", name, *db);
    return words;
}

// The amplitude scale of a lane: full scale at its edges, ticks at every half.
void drawAmplitudeAxis(cairo_t* context, double middle, double half) {
    cairo_set_source_rgb(context, 0.25, 0.25, 0.28);
    cairo_set_line_width(context, 1);
    for (const double value : {1.0, 0.5, 0.0, -0.5, -1.0}) {
        const double y = std::round(middle - value * half) + 0.5;
        drawLine(context, kMargins.leftPx - 5, y, kMargins.leftPx, y);
        char label[16];
        snprintf(label, sizeof(label), "%g", value);
        drawText(context, label, kMargins.leftPx - 8, y + 4, Align::Right, 10);
    }
}

constexpr const char* kDescription =
        "Each lane: the mean of the point's channels (its lowest and highest value per pixel "
        "column, 1 = full scale), moved by its delay onto the first point's time axis; its "
        "delay, gain and residual (what the gain leaves unexplained) against the point "
        "before.";

// The time axis shared by the lanes: from the earliest to the latest audio of any point, on the
// first point's axis, over plotWidth pixels.
struct TimeAxis {
    double start;
    double end;
    double span;
    int plotWidth;

    double xOf(double seconds) const {
        return kMargins.leftPx + (seconds - start) / span * plotWidth;
    }
};

TimeAxis timeAxisOf(const std::vector<ComparedPoint>& points, int plotWidth) {
    double start = 0;
    double end = 0;
    for (const ComparedPoint& point : points) {
        const double seconds = point.file.durationSeconds().value_or(0);
        start = std::min(start, -point.totalDelaySeconds);
        end = std::max(end, seconds - point.totalDelaySeconds);
    }
    start = std::max(start, 0.0);
    return {start, end, std::max(end - start, 1e-3), plotWidth};
}

// The title, the legend of the event marks under it, and the wrapped description.
void drawTitleBand(cairo_t* context, const std::vector<ComparedPoint>& points,
                   const std::vector<std::string>& description) {
    const ComparedPoint* first = firstPointWithNewEvents(points);
    cairo_set_source_rgb(context, 0.1, 0.1, 0.1);
    drawText(context,
             "orvpcm compare: " + std::to_string(points.size()) + " points, first new events at " +
                     (first ? first->point : std::string("none")),
             12, 26, Align::Left, 16, true);
    cairo_set_source_rgb(context, 0.35, 0.35, 0.38);
    for (size_t line = 0; line < description.size(); ++line) {
        drawText(context, description[line], 12,
                 kMargins.topPx + 11 + 15 * static_cast<double>(line), Align::Left, 11);
    }
    const double legendX = 12;
    cairo_set_source_rgba(context, 0.3, 0.3, 0.3, 0.6);
    cairo_set_line_width(context, 1);
    drawLine(context, legendX + 0.5, 40, legendX + 0.5, 50);
    cairo_set_source_rgb(context, 0.35, 0.35, 0.38);
    drawText(context, "an event", legendX + 8, 49, Align::Left, 11);
    cairo_set_source_rgb(context, 0.85, 0.1, 0.1);
    cairo_set_line_width(context, 2);
    drawLine(context, legendX + 80, 36, legendX + 80, 52);
    drawText(context, "where an event first appears, with its kind and time", legendX + 88, 49,
             Align::Left, 11);
}

// Left of the lane: the point's name, its delay, and for the points after the first the gain,
// the residual and the shift it is drawn with.
void drawPointLabels(cairo_t* context, const ComparedPoint& point, size_t index, double top) {
    cairo_set_source_rgb(context, 0.1, 0.1, 0.1);
    drawText(context, point.point, 10, top + 34, Align::Left, 15, true);
    cairo_set_source_rgb(context, 0.35, 0.35, 0.38);
    char delay[64];
    if (index == 0) {
        snprintf(delay, sizeof(delay), "delay 0 (the reference)");
    } else {
        snprintf(delay, sizeof(delay), "delay %+.4f s", point.delaySeconds);
    }
    drawText(context, delay, 10, top + 54, Align::Left, 11);
    if (index > 0) {
        drawText(context, decibelText("gain", point.gainDb), 10, top + 70, Align::Left, 11);
        drawText(context, decibelText("residual", point.residualDb), 10, top + 86, Align::Left, 11);
        char moved[64];
        // 0 - delay, so that no delay prints as +0, not -0.
        snprintf(moved, sizeof(moved), "drawn shifted %+.4f s", 0.0 - point.totalDelaySeconds);
        drawText(context, moved, 10, top + 102, Align::Left, 11);
    }
}

// The point's envelope, a vertical line per pixel column from its lowest to its highest value.
void drawEnvelope(cairo_t* context, const Envelope& envelope, int plotWidth, double middle,
                  double half) {
    cairo_set_source_rgb(context, 0.16, 0.38, 0.68);
    cairo_set_line_width(context, 1);
    for (int column = 0; column < plotWidth; ++column) {
        if (envelope.low[column] > envelope.high[column]) continue;
        const double x = kMargins.leftPx + column + 0.5;
        cairo_move_to(context, x, middle - envelope.high[column] * half);
        cairo_line_to(context, x, middle - envelope.low[column] * half + 0.5);
    }
    cairo_stroke(context);
}

// Every event of the point as a grey tick at the lane's foot; the new ones as red lines with
// their kind and time, right of the line or left of it where the picture ends first.
void drawEventMarks(cairo_t* context, const ComparedPoint& point, double top, const TimeAxis& axis,
                    int widthPx) {
    cairo_set_source_rgba(context, 0.3, 0.3, 0.3, 0.6);
    for (const PointEvent& event : point.events) {
        const double x = axis.xOf(event.timeSeconds);
        cairo_move_to(context, x, top + kLaneHeightPx - 14);
        cairo_line_to(context, x, top + kLaneHeightPx - 4);
    }
    cairo_stroke(context);
    for (const PointEvent& event : point.newEvents) {
        const double x = axis.xOf(event.timeSeconds);
        cairo_set_source_rgb(context, 0.85, 0.1, 0.1);
        cairo_set_line_width(context, 2);
        drawLine(context, x, top + 4, x, top + kLaneHeightPx - 4);
        char label[64];
        snprintf(label, sizeof(label), "%s %.3f s", eventKindName(event.event.kind),
                 event.timeSeconds);
        if (x + 4 + textWidth(context, label, 12) > widthPx - kMargins.rightPx) {
            drawText(context, label, x - 4, top + 32, Align::Right, 12);
        } else {
            drawText(context, label, x + 4, top + 32, Align::Left, 12);
        }
    }
}

// The lane of point @p index, from @p top down. Reads the point's file for its envelope.
void drawPointLane(cairo_t* context, const ComparedPoint& point, size_t index, double top,
                   const TimeAxis& axis, int widthPx) {
    const double middle = top + kLaneHeightPx / 2.0;
    const double half = kLaneHeightPx / 2.0 - 10;
    cairo_set_source_rgb(context, 0.96, 0.96, 0.97);
    cairo_rectangle(context, kMargins.leftPx, top + 4, axis.plotWidth, kLaneHeightPx - 8);
    cairo_fill(context);
    drawPointLabels(context, point, index, top);
    drawText(context, printable(fileNameOf(point.file.path)), kMargins.leftPx + 6, top + 18,
             Align::Left, 11);
    drawAmplitudeAxis(context, middle, half);
    drawEnvelope(context, envelopeOf(point, axis.start, axis.span, axis.plotWidth), axis.plotWidth,
                 middle, half);
    drawEventMarks(context, point, top, axis, widthPx);
}

// Ticks at round seconds under the lanes, from @p axisTop down, and the axis's name.
void drawTimeAxis(cairo_t* context, const TimeAxis& axis, double axisTop) {
    const double step = niceStep(axis.span, std::max(2, axis.plotWidth / 90));
    cairo_set_source_rgb(context, 0.2, 0.2, 0.2);
    cairo_set_line_width(context, 1);
    for (double tick = std::ceil(axis.start / step) * step; tick <= axis.end + 1e-9; tick += step) {
        const double x = axis.xOf(tick);
        drawLine(context, x, axisTop, x, axisTop + 6);
        char label[32];
        snprintf(label, sizeof(label), "%g", std::round(tick * 1000) / 1000);
        drawText(context, label, x - 6, axisTop + 18, Align::Left, 11);
    }
    cairo_set_source_rgb(context, 0.25, 0.25, 0.28);
    drawText(context, "time on the first point's axis (s)",
             kMargins.leftPx + axis.plotWidth / 2.0 - 100, axisTop + 36, Align::Left, 11);
}

}  // namespace

void writeComparePlot(const std::vector<ComparedPoint>& points, const std::string& outputPath,
                      bool force, int widthPx) {
    if (points.empty()) throw ToolError(outputPath + ": nothing to draw");
    checkOutputPath(outputPath, force);
    const TimeAxis axis = timeAxisOf(points, widthPx - kMargins.leftPx - kMargins.rightPx);
    const std::vector<std::string> description = wrapped(kDescription, 11, widthPx - 24);
    const int titleBandPx = kMargins.topPx + 15 * static_cast<int>(description.size()) + 4;
    const int heightPx =
            titleBandPx + static_cast<int>(points.size()) * kLaneHeightPx + kMargins.bottomPx;

    const Canvas canvas(widthPx, heightPx);
    cairo_t* context = canvas.context();
    drawTitleBand(context, points, description);
    for (size_t k = 0; k < points.size(); ++k) {
        const double top = titleBandPx + static_cast<double>(k) * kLaneHeightPx;
        drawPointLane(context, points[k], k, top, axis, widthPx);
    }
    drawTimeAxis(context, axis, titleBandPx + static_cast<double>(points.size()) * kLaneHeightPx);
    canvas.writePngFile(outputPath, force);
}

}  // namespace orvpcm
