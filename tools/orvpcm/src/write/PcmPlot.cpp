// Drawing the plot with cairo: the level lanes, the spectrograms and their axes.

#include "write/PcmPlot.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "base/PrintableText.h"
#include "write/Canvas.h"

namespace orvpcm {

namespace {

// A title band above the channels, the time axis below, level and frequency axes left and the
// legends and colour bar right.
constexpr Margins kMargins{58, 46, 72, 92};
// Each channel's band by default, and the gaps between channels and between a lane and its
// spectrogram.
constexpr int kChannelBandPx = 360;
constexpr int kChannelGapPx = 18;
constexpr int kPanelGapPx = 6;

struct Rgb {
    double r, g, b;
};

// A perceptually ordered dark-to-light colour scale (after "magma").
Rgb spectrumColour(double fraction) {
    static const Rgb kStops[] = {{0.00, 0.00, 0.02}, {0.23, 0.06, 0.44}, {0.55, 0.16, 0.51},
                                 {0.85, 0.27, 0.42}, {0.99, 0.55, 0.38}, {0.99, 0.99, 0.75}};
    constexpr int kLast = static_cast<int>(sizeof(kStops) / sizeof(kStops[0])) - 1;
    fraction = std::clamp(fraction, 0.0, 1.0) * kLast;
    const int low = std::min(static_cast<int>(fraction), kLast - 1);
    const double t = fraction - low;
    return {kStops[low].r + (kStops[low + 1].r - kStops[low].r) * t,
            kStops[low].g + (kStops[low + 1].g - kStops[low].g) * t,
            kStops[low].b + (kStops[low + 1].b - kStops[low].b) * t};
}

std::string tickText(double value, double step) {
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
    char text[32];
    snprintf(text, sizeof(text), "%.*f", decimals, value);
    return text;
}

struct Rect {
    double x, y, width, height;
};

void setColour(cairo_t* cr, const Rgb& colour, double alpha = 1.0) {
    cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, alpha);
}

void drawVerticalText(cairo_t* cr, const std::string& text, double x, double yCentre,
                      double sizePx) {
    cairo_save(cr);
    cairo_translate(cr, x, yCentre);
    cairo_rotate(cr, -M_PI / 2);
    drawText(cr, text, 0, 0, Align::Centre, sizePx);
    cairo_restore(cr);
}

// Ticks at round seconds of the file, for a picture from startSeconds on.
void drawTimeTicks(cairo_t* cr, const Rect& area, double startSeconds, double durationSeconds,
                   bool withLabels) {
    if (durationSeconds <= 0) return;
    const double step = niceStep(durationSeconds, std::max(2, static_cast<int>(area.width / 90)));
    cairo_set_source_rgb(cr, 0.25, 0.25, 0.28);
    cairo_set_line_width(cr, 1);
    const double first = std::max(0.0, std::ceil(startSeconds / step - 1e-9) * step);
    for (double t = first; t <= startSeconds + durationSeconds + 1e-9; t += step) {
        const double x =
                std::round(area.x + (t - startSeconds) / durationSeconds * area.width) + 0.5;
        drawLine(cr, x, area.y + area.height, x, area.y + area.height + 5);
        if (withLabels) {
            drawText(cr, tickText(t, step), x, area.y + area.height + 18, Align::Centre, 11);
        }
    }
}

void drawColourBar(cairo_t* cr, const Rect& spectrogram, double pictureWidth) {
    const Rect bar{pictureWidth - kMargins.rightPx + 22, spectrogram.y, 14, spectrogram.height};
    CairoPtr<cairo_pattern_t> gradient(
            cairo_pattern_create_linear(0, bar.y + bar.height, 0, bar.y));
    for (int stop = 0; stop <= 10; ++stop) {
        const Rgb colour = spectrumColour(stop / 10.0);
        cairo_pattern_add_color_stop_rgb(gradient.get(), stop / 10.0, colour.r, colour.g, colour.b);
    }
    cairo_set_source(cr, gradient.get());
    cairo_rectangle(cr, bar.x, bar.y, bar.width, bar.height);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.25, 0.25, 0.28);
    for (double db = 0; db >= kSpectrogramFloorDb; db -= 40) {
        const double y = bar.y + db / kSpectrogramFloorDb * bar.height;
        drawText(cr, tickText(db, 1), bar.x + bar.width + 4, y + 4, Align::Left, 10);
    }
    // Upright beside the labels: above the bar it would run into the lane's legend.
    drawVerticalText(cr, "dBFS", pictureWidth - 6, bar.y + bar.height / 2, 10);
}

// The level lane's floor: a little under the coding's quantisation noise (8-bit -48 dBFS, 16-bit
// -96 dBFS), and -120 dBFS for 24 bits and more, where the lane would only grow emptier.
double levelFloorDb(Encoding encoding) {
    switch (encoding) {
        case Encoding::Pcm8:
            return -48;
        case Encoding::Pcm16:
            return -96;
        default:
            return -120;
    }
}

// The level lane's scale: linear in dB from 0 down to the knee over the top kKneeShare of the
// lane, where levels that matter lie (-12 and -15 dBFS 6 pixels apart in the default size), and
// from the knee down to the floor over the rest, so that quiet passages and the noise floor still
// show. A floor at or above the knee (8-bit) gets the whole lane.
struct LevelScale {
    static constexpr double kKneeDb = -48;
    static constexpr double kKneeShare = 0.7;
    double floorDb;

    double kneeDb() const { return std::max(kKneeDb, floorDb); }
    double kneeShare() const { return kneeDb() > floorDb ? kKneeShare : 1.0; }
    // 0 at the top (0 dBFS), 1 at the bottom (the floor and below).
    double fractionOf(double db) const {
        db = std::clamp(db, floorDb, 0.0);
        if (db >= kneeDb()) return db / kneeDb() * kneeShare();
        return kneeShare() + (db - kneeDb()) / (floorDb - kneeDb()) * (1 - kneeShare());
    }
    double yOf(double db, const Rect& area) const { return area.y + fractionOf(db) * area.height; }
    // The labelled levels: a 6, 12 or 24 dB step above the knee that keeps labels 15 pixels
    // apart, then the knee, then steps of 24 dB below it as far as they fit, and the floor.
    std::vector<double> labelled(double heightPx) const {
        std::vector<double> levels;
        const double pxPerDb = kneeShare() * heightPx / -kneeDb();
        double step = 24;
        for (double candidate : {6.0, 12.0}) {
            if (candidate * pxPerDb >= 15) {
                step = candidate;
                break;
            }
        }
        for (double db = 0; db > kneeDb() + 1e-9; db -= step) levels.push_back(db);
        levels.push_back(kneeDb());
        if (floorDb < kneeDb()) {
            const double lowerPxPerDb = (1 - kneeShare()) * heightPx / (kneeDb() - floorDb);
            if (24 * lowerPxPerDb >= 15) {
                for (double db = kneeDb() - 24; db > floorDb + 12 - 1e-9; db -= 24) {
                    levels.push_back(db);
                }
            }
            levels.push_back(floorDb);
        }
        // In a low lane: none closer than 13 pixels to the one above, but the floor, which takes
        // the place of the one above it instead.
        std::vector<double> apart;
        for (double db : levels) {
            if (!apart.empty() && (fractionOf(db) - fractionOf(apart.back())) * heightPx < 13) {
                if (db > floorDb || apart.size() == 1) continue;
                apart.pop_back();
            }
            apart.push_back(db);
        }
        return apart;
    }
};

double dbOf(double level) {
    return level > 0 ? 20 * std::log10(level) : -1000;
}

// Drops cairo's font caches when it goes, so that leak checkers see only what is really lost;
// made before a picture, it goes after it.
struct CairoCachesReset {
    CairoCachesReset() = default;
    CairoCachesReset(const CairoCachesReset&) = delete;
    CairoCachesReset& operator=(const CairoCachesReset&) = delete;
    ~CairoCachesReset() { cairo_debug_reset_static_data(); }
};

const Rgb kPeakColour{0.64, 0.78, 0.93};
const Rgb kRmsColour{0.09, 0.23, 0.45};
const Rgb kAlarmColour{0.85, 0.12, 0.10};

// Per column: the peak level as a light bar and the RMS level as a dark one, rising from the
// floor.
void drawLevelBars(cairo_t* cr, const Rect& area, const ChannelColumns& columns,
                   const LevelScale& scale) {
    cairo_set_source_rgb(cr, 0.96, 0.965, 0.975);
    cairo_rectangle(cr, area.x, area.y, area.width, area.height);
    cairo_fill(cr);
    const double bottom = area.y + area.height;
    const size_t count = columns.peak.size();
    setColour(cr, kPeakColour);
    for (size_t column = 0; column < count; ++column) {
        const double top = scale.yOf(dbOf(columns.peak[column]), area);
        if (top < bottom) cairo_rectangle(cr, area.x + column, top, 1, bottom - top);
    }
    cairo_fill(cr);
    setColour(cr, kRmsColour);
    for (size_t column = 0; column < count; ++column) {
        const double top = scale.yOf(dbOf(columns.rms[column]), area);
        if (top < bottom) cairo_rectangle(cr, area.x + column, top, 1, bottom - top);
    }
    cairo_fill(cr);
}

// Grid lines at every 6 dB above the knee and at the labelled levels below it, and the knee
// itself dashed.
void drawLevelGrid(cairo_t* cr, const Rect& area, const LevelScale& scale) {
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.6);
    std::vector<double> grid;
    for (double db = -6; db > scale.kneeDb() + 1e-9; db -= 6) grid.push_back(db);
    for (double db : scale.labelled(area.height)) {
        if (db < scale.kneeDb() - 1e-9 && db > scale.floorDb + 1e-9) grid.push_back(db);
    }
    for (double db : grid) {
        const double y = std::round(scale.yOf(db, area)) + 0.5;
        cairo_move_to(cr, area.x, y);
        cairo_line_to(cr, area.x + area.width, y);
    }
    cairo_stroke(cr);
    if (scale.kneeDb() > scale.floorDb) {
        // Where the scale changes: a dashed line.
        const double dashes[] = {4, 3};
        cairo_set_dash(cr, dashes, 2, 0);
        cairo_set_source_rgba(cr, 0.35, 0.35, 0.40, 0.8);
        const double y = std::round(scale.yOf(scale.kneeDb(), area)) + 0.5;
        drawLine(cr, area.x, y, area.x + area.width, y);
        cairo_set_dash(cr, nullptr, 0, 0);
    }
}

// Full-scale touches in red along the top edge, and each mark as a red triangle hanging from
// the top with its label under it where it does not run into the previous one.
void drawLaneAlarms(cairo_t* cr, const Rect& area, const ChannelColumns& columns,
                    const std::vector<PlotMark>& marks, const std::vector<double>& markColumns) {
    setColour(cr, kAlarmColour);
    const size_t count = columns.peak.size();
    for (size_t column = 0; column < count; ++column) {
        if (columns.touchesTop[column] || columns.touchesBottom[column]) {
            cairo_rectangle(cr, area.x + column, area.y, 1, 3);
        }
    }
    cairo_fill(cr);
    // Marks: a red triangle hanging from the top edge, so that they stand out over the levels.
    for (double column : markColumns) {
        const double x = area.x + std::floor(column) + 0.5;
        cairo_move_to(cr, x - 4.5, area.y);
        cairo_line_to(cr, x + 4.5, area.y);
        cairo_line_to(cr, x, area.y + 8);
        cairo_close_path(cr);
    }
    cairo_fill(cr);
    // Their labels, on a light ground so that they read over dark bars.
    double labelEnd = -1e9;
    for (size_t i = 0; i < markColumns.size(); ++i) {
        const std::string& label = marks[i].label;
        if (label.empty()) continue;
        const double x = area.x + std::floor(markColumns[i]) + 0.5;
        const double labelWidth = textWidth(cr, label, 10, true);
        const double left = std::min(x - 2, area.x + area.width - labelWidth - 4);
        if (left < labelEnd + 4) continue;
        cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
        cairo_rectangle(cr, left - 2, area.y + 9, labelWidth + 4, 13);
        cairo_fill(cr);
        setColour(cr, kAlarmColour);
        drawText(cr, label, left, area.y + 19, Align::Left, 10, true);
        labelEnd = left + labelWidth;
    }
}

// The level lane: bars, grid, and in red what needs a look.
void drawLevelLane(cairo_t* cr, const Rect& area, const ChannelColumns& columns,
                   const LevelScale& scale, const std::vector<PlotMark>& marks,
                   const std::vector<double>& markColumns) {
    drawLevelBars(cr, area, columns, scale);
    drawLevelGrid(cr, area, scale);
    drawLaneAlarms(cr, area, columns, marks, markColumns);
}

void drawLevelAxis(cairo_t* cr, const Rect& area, const LevelScale& scale) {
    cairo_set_source_rgb(cr, 0.25, 0.25, 0.28);
    cairo_set_line_width(cr, 1);
    for (double db : scale.labelled(area.height)) {
        const double y = std::round(scale.yOf(db, area)) + 0.5;
        drawLine(cr, area.x - 5, y, area.x, y);
        const double baseline = db == 0 ? y + 9 : (db <= scale.floorDb + 1e-9 ? y - 1 : y + 4);
        drawText(cr, tickText(db, 1), area.x - 8, baseline, Align::Right, 11);
    }
    drawVerticalText(cr, area.height >= 80 ? "level (dBFS)" : "dBFS", 16, area.y + area.height / 2,
                     11);
}

// Beside the lane: the channel, and what its colours mean (each entry drawn as it is drawn in
// the lane; the red ones only when the lane shows them), as many entries as its height holds.
void drawLevelLegend(cairo_t* cr, const Rect& lane, int channel, bool withTouches, bool withMarks) {
    const double x = lane.x + lane.width + 8;
    cairo_set_source_rgb(cr, 0.08, 0.08, 0.10);
    drawText(cr, "ch " + std::to_string(channel + 1), x, lane.y + 12, Align::Left, 12, true);
    enum class Swatch { Bar, Strip, Triangle };
    struct Entry {
        Rgb colour;
        Swatch swatch;
        const char* text;
    };
    std::vector<Entry> entries = {{kPeakColour, Swatch::Bar, "peak"},
                                  {kRmsColour, Swatch::Bar, "RMS"}};
    if (withTouches) entries.push_back({kAlarmColour, Swatch::Strip, "full scale"});
    if (withMarks) entries.push_back({kAlarmColour, Swatch::Triangle, "event"});
    double y = lane.y + 26;
    for (const Entry& entry : entries) {
        if (y + 2 > lane.y + lane.height) break;
        setColour(cr, entry.colour);
        switch (entry.swatch) {
            case Swatch::Bar:
                cairo_rectangle(cr, x, y - 8, 10, 9);
                break;
            case Swatch::Strip:
                cairo_rectangle(cr, x, y - 8, 10, 3);
                break;
            case Swatch::Triangle:
                cairo_move_to(cr, x, y - 8);
                cairo_line_to(cr, x + 10, y - 8);
                cairo_line_to(cr, x + 5, y);
                cairo_close_path(cr);
                break;
        }
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.25, 0.25, 0.28);
        drawText(cr, entry.text, x + 14, y, Align::Left, 10);
        y += 13;
    }
}

// The spectrogram's levels through the colour scale, as one image.
void drawSpectrogram(cairo_t* cr, const Rect& area, const ChannelColumns& columns, size_t width,
                     size_t rows) {
    uint32_t palette[256];
    for (int level = 0; level < 256; ++level) {
        const Rgb colour = spectrumColour(level / 255.0);
        palette[level] = (static_cast<uint32_t>(colour.r * 255) << 16) |
                         (static_cast<uint32_t>(colour.g * 255) << 8) |
                         static_cast<uint32_t>(colour.b * 255);
    }
    const CairoPtr<cairo_surface_t> image(cairo_image_surface_create(
            CAIRO_FORMAT_RGB24, static_cast<int>(width), static_cast<int>(rows)));
    cairo_surface_flush(image.get());
    unsigned char* data = cairo_image_surface_get_data(image.get());
    const int stride = cairo_image_surface_get_stride(image.get());
    for (size_t row = 0; row < rows; ++row) {
        uint32_t* line = reinterpret_cast<uint32_t*>(data + row * static_cast<size_t>(stride));
        const uint8_t* levels = columns.spectrogram.data() + row * width;
        for (size_t column = 0; column < width; ++column) line[column] = palette[levels[column]];
    }
    cairo_surface_mark_dirty(image.get());
    cairo_set_source_surface(cr, image.get(), area.x, area.y);
    cairo_paint(cr);
}

std::string hertzText(double hz) {
    char text[32];
    if (hz >= 1000) {
        snprintf(text, sizeof(text), "%gk", hz / 1000);
    } else {
        snprintf(text, sizeof(text), "%g", hz);
    }
    return text;
}

void drawFrequencyTick(cairo_t* cr, const Rect& area, double fraction, const std::string& text) {
    const double y = std::round(area.y + area.height - fraction * area.height) + 0.5;
    drawLine(cr, area.x - 5, y, area.x, y);
    drawText(cr, text, area.x - 8, y + 4, Align::Right, 11);
}

void drawFrequencyAxis(cairo_t* cr, const Rect& area, const FrequencyScale& scale) {
    cairo_set_source_rgb(cr, 0.25, 0.25, 0.28);
    cairo_set_line_width(cr, 1);
    if (scale.axis == FrequencyAxis::Linear) {
        const double nyquistKhz = scale.nyquistHz / 1000;
        const double step = niceStep(nyquistKhz, std::max(2, static_cast<int>(area.height / 40)));
        for (double khz = 0; khz <= nyquistKhz + 1e-9; khz += step) {
            drawFrequencyTick(cr, area, scale.fractionOf(khz * 1000), tickText(khz, step));
        }
        drawVerticalText(cr, area.height >= 90 ? "frequency (kHz)" : "kHz", 16,
                         area.y + area.height / 2, 11);
        return;
    }
    // 1, 2 and 5 of each decade, thinned to what the height holds.
    std::vector<double> ticks;
    for (double decade = 10; decade < scale.nyquistHz; decade *= 10) {
        for (double multiple : {1.0, 2.0, 5.0}) {
            const double hz = decade * multiple;
            if (hz >= scale.lowestHz && hz <= scale.nyquistHz) ticks.push_back(hz);
        }
    }
    double lastY = 1e9;
    for (double hz : ticks) {
        const double y = scale.fractionOf(hz) * area.height;
        if (std::abs(y - lastY) < 16) continue;
        drawFrequencyTick(cr, area, scale.fractionOf(hz), hertzText(hz));
        lastY = y;
    }
    drawVerticalText(cr, area.height >= 90 ? "frequency (Hz)" : "Hz", 16, area.y + area.height / 2,
                     11);
}

// The picture's sides and each channel's band, checked against the limits before anything is
// read. Every size in 64 bits: a name may declare any channel count.
struct PlotSize {
    int64_t width;
    int64_t height;
    int64_t bandPx;
};

PlotSize checkedPlotSize(const DumpFile& file, const PlotOptions& options,
                         const std::string& outputPath) {
    const int64_t channels = file.stream.channelCount;
    if (channels < 1 || channels > kMaxPlotChannels) {
        throw ToolError(file.path + ": " + std::to_string(channels) +
                        " channels; orvpcm plot draws 1 to " + std::to_string(kMaxPlotChannels));
    }
    const int64_t width = options.widthPx;
    const int64_t height = options.heightPx > 0 ? options.heightPx : defaultPlotHeight(channels);
    const int64_t bandPx = (height - kMargins.topPx - kMargins.bottomPx) / channels;
    const int64_t minimumHeight =
            kMargins.topPx + kMargins.bottomPx + channels * kMinPlotChannelHeightPx;
    if (width < kMinPlotWidthPx || bandPx < kMinPlotChannelHeightPx) {
        throw ToolError(outputPath + ": " + std::to_string(width) + "x" + std::to_string(height) +
                        " is too small for " + std::to_string(channels) + " channel(s); at least " +
                        std::to_string(kMinPlotWidthPx) + " wide and " +
                        std::to_string(minimumHeight) + " high");
    }
    if (width > kMaxPlotSidePx || height > kMaxPlotSidePx || width * height > kMaxPlotPixels) {
        throw ToolError(outputPath + ": " + std::to_string(width) + "x" + std::to_string(height) +
                        " is too large; at most " + std::to_string(kMaxPlotSidePx) +
                        " a side and " + std::to_string(kMaxPlotPixels) + " pixels");
    }
    if (file.frameCount() == 0) throw ToolError(file.path + ": holds no whole frame to plot");
    return {width, height, bandPx};
}

// Where each channel's level lane and spectrogram lie: a band per channel from the top, the lane
// taking 45 % of what the gaps leave.
struct PlotLayout {
    int64_t bandPx;
    int plotWidth;
    int laneHeight;
    int spectrogramHeight;

    double top(int channel) const { return kMargins.topPx + static_cast<double>(channel * bandPx); }
    Rect lane(int channel) const {
        return {kMargins.leftPx, top(channel), static_cast<double>(plotWidth),
                static_cast<double>(laneHeight)};
    }
    Rect spectrogram(int channel) const {
        return {kMargins.leftPx, top(channel) + laneHeight + kPanelGapPx,
                static_cast<double>(plotWidth), static_cast<double>(spectrogramHeight)};
    }
};

PlotLayout layoutFor(const PlotSize& size) {
    const int plotWidth = static_cast<int>(size.width) - kMargins.leftPx - kMargins.rightPx;
    const double usable = static_cast<double>(size.bandPx - kChannelGapPx - kPanelGapPx);
    const int laneHeight = static_cast<int>(std::round(usable * 0.45));
    return {size.bandPx, plotWidth, laneHeight, static_cast<int>(usable) - laneHeight};
}

// Analyses the columns of the picture while options.findMarks (if any) runs beside it, and puts
// in @p marks the given marks and those it found. Throws ToolError for a range without a frame.
PlotAnalysis analyseWithMarks(const DumpFile& file, const PlotOptions& options,
                              const PlotLayout& layout, std::vector<PlotMark>& marks) {
    const unsigned threads = options.threads > 0
                                     ? options.threads
                                     : std::max(1u, std::thread::hardware_concurrency());
    std::future<std::vector<PlotMark>> foundMarks;
    if (options.findMarks) foundMarks = std::async(std::launch::async, options.findMarks);
    PlotAnalysis analysis = analyseForPlot(
            file, options.range, static_cast<size_t>(layout.plotWidth),
            static_cast<size_t>(layout.spectrogramHeight), options.frequencyAxis, threads);
    marks = options.marks;
    if (foundMarks.valid()) {
        const std::vector<PlotMark> found = foundMarks.get();
        marks.insert(marks.end(), found.begin(), found.end());
    }
    if (analysis.frameCount == 0) {
        const int32_t rate = file.stream.sampleRateHz;
        char length[64];
        snprintf(length, sizeof(length), "%llu frames, %.3f s",
                 static_cast<unsigned long long>(file.frameCount()),
                 static_cast<double>(file.frameCount()) / rate);
        throw ToolError(file.path + ": the time range holds no frame (the file has " + length +
                        ")");
    }
    return analysis;
}

// The title band: what the dump holds, then its file and the stretch shown.
void drawTitle(cairo_t* cr, const DumpFile& file, const PlotAnalysis& analysis, double startSeconds,
               double duration) {
    cairo_set_source_rgb(cr, 0.08, 0.08, 0.10);
    drawText(cr, describeStream(file.stream), kMargins.leftPx, 24, Align::Left, 16, true);
    char subtitle[512];
    snprintf(subtitle, sizeof(subtitle), "%s  \u2014  %.3f s from %.3f s, %llu frames",
             printable(fileNameOf(file.path)).c_str(), duration, startSeconds,
             static_cast<unsigned long long>(analysis.frameCount));
    cairo_set_source_rgb(cr, 0.40, 0.40, 0.44);
    drawText(cr, subtitle, kMargins.leftPx, 44, Align::Left, 12);
}

// Of @p marks, those on @p channel within the frames shown, and the column of each.
void marksOnChannel(const std::vector<PlotMark>& marks, int channel, const PlotAnalysis& analysis,
                    int plotWidth, std::vector<PlotMark>& laneMarks,
                    std::vector<double>& markColumns) {
    for (const PlotMark& mark : marks) {
        const bool onChannel = mark.channel == channel || mark.channel == PlotMark::kAllChannels;
        if (!onChannel || mark.frame < analysis.startFrame ||
            mark.frame >= analysis.startFrame + analysis.frameCount) {
            continue;
        }
        laneMarks.push_back(mark);
        markColumns.push_back(static_cast<double>(mark.frame - analysis.startFrame) * plotWidth /
                              static_cast<double>(analysis.frameCount));
    }
}

// One channel's band: its level lane with axis, legend and marks, its spectrogram with the
// frequency axis and time ticks (labelled under the last channel), and beside the first the
// colour bar.
void drawChannel(cairo_t* cr, const PlotLayout& layout, int channel, const PlotAnalysis& analysis,
                 const LevelScale& levelScale, const std::vector<PlotMark>& marks,
                 double startSeconds, double duration, bool last, double pictureWidth) {
    const Rect lane = layout.lane(channel);
    const Rect spectrogram = layout.spectrogram(channel);
    std::vector<PlotMark> laneMarks;
    std::vector<double> markColumns;
    marksOnChannel(marks, channel, analysis, layout.plotWidth, laneMarks, markColumns);
    const ChannelColumns& columns = analysis.channels[static_cast<size_t>(channel)];
    drawLevelLane(cr, lane, columns, levelScale, laneMarks, markColumns);
    drawLevelAxis(cr, lane, levelScale);
    const bool touches =
            std::count(columns.touchesTop.begin(), columns.touchesTop.end(), 1) +
                    std::count(columns.touchesBottom.begin(), columns.touchesBottom.end(), 1) >
            0;
    drawLevelLegend(cr, lane, channel, touches, !markColumns.empty());
    drawSpectrogram(cr, spectrogram, columns, analysis.columns, analysis.rows);
    drawFrequencyAxis(cr, spectrogram, analysis.scale);
    drawTimeTicks(cr, spectrogram, startSeconds, duration, last);
    if (channel == 0) drawColourBar(cr, spectrogram, pictureWidth);
}

}  // namespace

int64_t defaultPlotHeight(int64_t channelCount) {
    const int64_t channels = std::clamp<int64_t>(channelCount, 1, INT32_MAX);
    return kMargins.topPx + channels * kChannelBandPx + kMargins.bottomPx;
}

void writePlot(const DumpFile& file, const PlotOptions& options, const std::string& outputPath,
               bool force) {
    const PlotSize size = checkedPlotSize(file, options, outputPath);
    const PlotLayout layout = layoutFor(size);
    std::vector<PlotMark> marks;
    const PlotAnalysis analysis = analyseWithMarks(file, options, layout, marks);
    const int32_t rate = file.stream.sampleRateHz;
    const double startSeconds = static_cast<double>(analysis.startFrame) / rate;
    const double duration = static_cast<double>(analysis.frameCount) / rate;

    const CairoCachesReset resetCaches;
    const Canvas canvas(static_cast<int>(size.width), static_cast<int>(size.height));
    cairo_t* cr = canvas.context();
    drawTitle(cr, file, analysis, startSeconds, duration);
    const LevelScale levelScale{levelFloorDb(file.stream.encoding)};
    const int channels = static_cast<int>(file.stream.channelCount);
    for (int channel = 0; channel < channels; ++channel) {
        drawChannel(cr, layout, channel, analysis, levelScale, marks, startSeconds, duration,
                    channel == channels - 1, static_cast<double>(size.width));
    }
    const Rect lastSpectrogram = layout.spectrogram(channels - 1);
    cairo_set_source_rgb(cr, 0.25, 0.25, 0.28);
    drawText(cr, "time (s)", lastSpectrogram.x + lastSpectrogram.width / 2,
             static_cast<double>(size.height) - 12, Align::Centre, 11);
    canvas.writePngFile(outputPath, force);
}

}  // namespace orvpcm
