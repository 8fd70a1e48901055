// Drawing the report's close-ups with cairo, into memory.

#include "report/ReportZoom.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "base/PrintableText.h"
#include "read/FrameReader.h"
#include "write/Canvas.h"

namespace orvpcm {

namespace {

// A little room above the lanes, the time axis and the channels' legend below, the points' names
// and scales left.
constexpr Margins kMargins{8, 44, 96, 12};
constexpr int kLaneHeightPx = 96;
// Channels closer than this (fractions of full scale, -72 dBFS) differ only by dither: a line
// width apart on no lane's scale.
constexpr float kSameChannelDifference = 1.0f / 4096;

// Channel colours that keep a contrast of at least 4.5:1 on white and differ for colour-blind
// readers (blue, orange, green, purple, then greys).
constexpr double kChannelColours[kMaxZoomChannels][3] = {
        {0.08, 0.30, 0.62}, {0.72, 0.30, 0.00}, {0.10, 0.45, 0.20}, {0.45, 0.20, 0.55},
        {0.25, 0.25, 0.25}, {0.50, 0.35, 0.10}, {0.00, 0.42, 0.45}, {0.55, 0.10, 0.25}};

// The samples of one lane within the window: per channel, and the first frame's time.
struct LaneSamples {
    std::vector<std::vector<float>> channels;
    double firstSeconds = 0; /**< of the shared axis */
    double secondsPerFrame = 0;
    size_t totalChannels = 0;
};

LaneSamples readLane(const ZoomLane& lane, double startSeconds, double spanSeconds) {
    const double rate = lane.file->stream.sampleRateHz;
    const double fileStart = std::max(0.0, (startSeconds + lane.delaySeconds) * rate);
    FrameRange range;
    range.startFrame = static_cast<uint64_t>(std::floor(fileStart));
    range.frameCount = static_cast<uint64_t>(std::ceil(spanSeconds * rate)) + 2;
    FrameReader reader(*lane.file, range);
    LaneSamples samples;
    samples.totalChannels = reader.channelCount();
    samples.channels.resize(std::min<size_t>(reader.channelCount(), kMaxZoomChannels));
    samples.firstSeconds = static_cast<double>(range.startFrame) / rate - lane.delaySeconds;
    samples.secondsPerFrame = 1.0 / rate;
    while (reader.next()) {
        for (size_t c = 0; c < samples.channels.size(); ++c) {
            const float* channel = reader.channel(c);
            samples.channels[c].insert(samples.channels[c].end(), channel,
                                       channel + reader.frames());
        }
    }
    return samples;
}

// The lane's scale: its peak rounded up to 1, 2 or 5 times a power of ten (at least 0.001).
double scaleOf(const LaneSamples& samples) {
    float peak = 0;
    for (const auto& channel : samples.channels) {
        for (float sample : channel) peak = std::max(peak, std::fabs(sample));
    }
    if (peak <= 0.001f) return 0.001;
    const double power = std::pow(10.0, std::floor(std::log10(peak)));
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * power >= peak) return std::min(1.0, factor * power);
    }
    return 1.0;
}

// The shared time axis across the plot area: @p spanSeconds from @p start.
struct ZoomAxis {
    double start;
    double spanSeconds;
    int plotWidth;

    double xOf(double seconds) const {
        return kMargins.leftPx + (seconds - start) / spanSeconds * plotWidth;
    }
};

// The lane's ground (warmer for the lane the event was found in) and its zero line.
void drawLaneGround(cairo_t* context, bool marked, double top, double middle, int plotWidth) {
    cairo_set_source_rgb(context, marked ? 1.0 : 0.96, marked ? 0.95 : 0.96, marked ? 0.93 : 0.97);
    cairo_rectangle(context, kMargins.leftPx, top + 2, plotWidth, kLaneHeightPx - 4);
    cairo_fill(context);
    cairo_set_source_rgb(context, 0.8, 0.8, 0.82);
    cairo_set_line_width(context, 1);
    drawLine(context, kMargins.leftPx, std::round(middle) + 0.5, kMargins.leftPx + plotWidth,
             std::round(middle) + 0.5);
}

// Left of the lane: its name, its scale, and how many of its channels are drawn if not all.
void drawLaneLabels(cairo_t* context, const ZoomLane& lane, const LaneSamples& samples,
                    double scale, double middle) {
    cairo_set_source_rgb(context, 0.1, 0.1, 0.1);
    drawText(context, printable(lane.name), 8, middle - 6, Align::Left, 13);
    char scaleText[48];
    snprintf(scaleText, sizeof(scaleText), "\u00b1%g FS", scale);
    cairo_set_source_rgb(context, 0.3, 0.3, 0.3);
    drawText(context, scaleText, 8, middle + 12, Align::Left, 11);
    if (samples.totalChannels > samples.channels.size()) {
        drawText(context,
                 "first " + std::to_string(samples.channels.size()) + " of " +
                         std::to_string(samples.totalChannels) + " ch",
                 8, middle + 26, Align::Left, 10);
    }
}

// The first channel before channel @p c that it equals (within dither), setting @p exact when
// it is equal to the sample; @p c itself when there is none.
size_t sameChannelAs(const LaneSamples& samples, size_t c, bool& exact) {
    const auto& channel = samples.channels[c];
    size_t same = c;
    exact = false;
    for (size_t earlier = 0; earlier < c && same == c; ++earlier) {
        float difference = 0;
        for (size_t i = 0; i < channel.size(); ++i) {
            difference = std::max(difference, std::fabs(channel[i] - samples.channels[earlier][i]));
        }
        if (difference <= kSameChannelDifference) {
            same = earlier;
            exact = difference == 0;
        }
    }
    return same;
}

// Each channel's samples as a line, within the lane. A channel equal to one before it (or within
// dither of it) is not drawn over it: returns the note that says so ("ch 2 = ch 1"), or nothing.
std::string drawLaneSamples(cairo_t* context, const LaneSamples& samples, double scale,
                            const ZoomAxis& axis, double top, double middle, double half) {
    cairo_save(context);
    cairo_rectangle(context, kMargins.leftPx, top + 2, axis.plotWidth, kLaneHeightPx - 4);
    cairo_clip(context);
    std::string sameNote;
    cairo_set_line_width(context, 1.4);
    for (size_t c = 0; c < samples.channels.size(); ++c) {
        bool exact = false;
        const size_t same = sameChannelAs(samples, c, exact);
        if (same != c) {
            sameNote += (sameNote.empty() ? "" : ", ") + std::string("ch ") +
                        std::to_string(c + 1) + (exact ? " = ch " : " \u2248 ch ") +
                        std::to_string(same + 1);
            continue;
        }
        const auto& channel = samples.channels[c];
        cairo_set_source_rgb(context, kChannelColours[c][0], kChannelColours[c][1],
                             kChannelColours[c][2]);
        for (size_t i = 0; i < channel.size(); ++i) {
            const double x = axis.xOf(samples.firstSeconds +
                                      static_cast<double>(i) * samples.secondsPerFrame);
            const double y = middle - std::clamp(channel[i] / scale, -1.0, 1.0) * half;
            if (i == 0) {
                cairo_move_to(context, x, y);
            } else {
                cairo_line_to(context, x, y);
            }
        }
        cairo_stroke(context);
    }
    cairo_restore(context);
    return sameNote;
}

// Lane @p index of the close-up; returns the number of channels it drew.
size_t drawLane(cairo_t* context, const ZoomLane& lane, size_t index, const ZoomAxis& axis) {
    const double top = kMargins.topPx + static_cast<double>(index) * kLaneHeightPx;
    const double middle = top + kLaneHeightPx / 2.0;
    const double half = kLaneHeightPx / 2.0 - 8;
    const LaneSamples samples = readLane(lane, axis.start, axis.spanSeconds);
    const double scale = scaleOf(samples);
    drawLaneGround(context, lane.marked, top, middle, axis.plotWidth);
    drawLaneLabels(context, lane, samples, scale, middle);
    const std::string sameNote = drawLaneSamples(context, samples, scale, axis, top, middle, half);
    if (!sameNote.empty()) {
        const double noteWidth = textWidth(context, sameNote, 11);
        cairo_set_source_rgb(context, 0.3, 0.3, 0.3);
        drawText(context, sameNote, kMargins.leftPx + axis.plotWidth - noteWidth - 6, top + 15,
                 Align::Left, 11);
    }
    return samples.channels.size();
}

// The event's moment through every lane, and its name in the lane it was found in.
void drawEventLine(cairo_t* context, const std::vector<ZoomLane>& lanes, const std::string& label,
                   double eventX, double lanesBottom) {
    cairo_set_source_rgb(context, 0.75, 0.05, 0.05);
    cairo_set_line_width(context, 1);
    const double dashes[] = {4, 3};
    cairo_set_dash(context, dashes, 2, 0);
    drawLine(context, eventX, kMargins.topPx, eventX, lanesBottom);
    cairo_set_dash(context, nullptr, 0, 0);
    for (size_t k = 0; k < lanes.size(); ++k) {
        if (!lanes[k].marked) continue;
        const double top = kMargins.topPx + static_cast<double>(k) * kLaneHeightPx;
        drawText(context, printable(label), eventX + 5, top + 16, Align::Left, 12);
    }
}

// Under the lanes: the time axis, in milliseconds from the event at @p centreSeconds, then the
// legend of the first @p channels channels' colours.
void drawTimeAxisAndLegend(cairo_t* context, const ZoomAxis& axis, double centreSeconds,
                           double lanesBottom, size_t channels) {
    cairo_set_source_rgb(context, 0.2, 0.2, 0.2);
    const double halfMs = axis.spanSeconds * 500;
    const double stepMs = halfMs > 20 ? 10 : 5;
    for (double ms = -std::floor(halfMs / stepMs) * stepMs; ms <= halfMs + 1e-9; ms += stepMs) {
        const double x = std::round(axis.xOf(centreSeconds + ms / 1000)) + 0.5;
        drawLine(context, x, lanesBottom, x, lanesBottom + 5);
        char tick[32];
        snprintf(tick, sizeof(tick), "%+g ms", ms);
        drawText(context, ms == 0 ? std::string("0") : tick, x - 14, lanesBottom + 17, Align::Left,
                 11);
    }
    double legendX = kMargins.leftPx;
    const double legendY = lanesBottom + 36;
    for (size_t c = 0; c < channels; ++c) {
        cairo_set_source_rgb(context, kChannelColours[c][0], kChannelColours[c][1],
                             kChannelColours[c][2]);
        cairo_rectangle(context, legendX, legendY - 8, 14, 4);
        cairo_fill(context);
        cairo_set_source_rgb(context, 0.1, 0.1, 0.1);
        drawText(context, "ch " + std::to_string(c + 1), legendX + 18, legendY - 3, Align::Left,
                 11);
        legendX += 60;
    }
    cairo_set_source_rgb(context, 0.3, 0.3, 0.3);
    drawText(context, "time from the event, on the first point's clock", legendX + 10, legendY - 3,
             Align::Left, 11);
}

}  // namespace

std::string renderZoomPng(const std::vector<ZoomLane>& lanes, double centreSeconds,
                          double spanSeconds, const std::string& label, int widthPx) {
    const int heightPx =
            kMargins.topPx + static_cast<int>(lanes.size()) * kLaneHeightPx + kMargins.bottomPx;
    const ZoomAxis axis{centreSeconds - spanSeconds / 2, spanSeconds,
                        widthPx - kMargins.leftPx - kMargins.rightPx};
    const Canvas canvas(widthPx, heightPx);
    cairo_t* context = canvas.context();
    size_t mostChannels = 0;
    for (size_t k = 0; k < lanes.size(); ++k) {
        mostChannels = std::max(mostChannels, drawLane(context, lanes[k], k, axis));
    }
    const double lanesBottom = kMargins.topPx + static_cast<double>(lanes.size()) * kLaneHeightPx;
    drawEventLine(context, lanes, label, std::round(axis.xOf(centreSeconds)) + 0.5, lanesBottom);
    drawTimeAxisAndLegend(context, axis, centreSeconds, lanesBottom, mostChannels);
    std::optional<std::string> png = canvas.pngBytes();
    if (!png) throw ToolError("cannot encode a close-up picture");
    return *png;
}

}  // namespace orvpcm
