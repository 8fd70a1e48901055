// Envelope and spectrogram drawing with FFTW and cairo.

#include "PcmPlot.h"

#include <cairo.h>
#include <fftw3.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "OutputFile.h"
#include "PcmStats.h"
#include "PrintableText.h"

namespace orvpcm {

namespace {

// Turns a decoded signal into a PNG. writePlot checks the requested size, analyses the channels in
// batches of threads into one ChannelPicture apiece, and then draws them in order on a single
// cairo context. Analysis and drawing take their panel rectangles from the same layout function,
// so the pixel arrays fit the areas they are copied into. The threads share one FFT plan, made
// before they start, but have their own buffers. The encoded image goes through OutputFile, which
// is committed after the encoder has reported success.
constexpr int kTitleBandPx = 58;
constexpr int kBottomBandPx = 46;
constexpr int kChannelBandPx = 320;
constexpr int kLeftMarginPx = 72;
constexpr int kRightMarginPx = 92;
constexpr int kChannelGapPx = 18;
constexpr int kPanelGapPx = 6;
// Bottom of the level scale. It is also the divisor that maps decibels to colours and to heights
// on the colour bar, so it has to stay negative and non-zero.
constexpr double kFloorDb = -120.0;
constexpr const char* kFont = "sans-serif";

struct Rgb {
    double r, g, b;
};

// A perceptually ordered dark-to-light colour scale (after "magma").
Rgb spectrumColour(double fraction) {
    static const Rgb kStops[] = {{0.00, 0.00, 0.02}, {0.23, 0.06, 0.44}, {0.55, 0.16, 0.51},
                                 {0.85, 0.27, 0.42}, {0.99, 0.55, 0.38}, {0.99, 0.99, 0.75}};
    constexpr int kLast = static_cast<int>(sizeof(kStops) / sizeof(kStops[0])) - 1;
    // Scales the fraction to 0..5, the index range of the stops; clamping first lets callers pass
    // levels beyond either end.
    fraction = std::clamp(fraction, 0.0, 1.0) * kLast;
    // Capping at the last but one stop keeps low + 1 inside the table. A fraction of 1.0 gives low
    // 4 and t 1, exactly the final stop; 0.5 gives low 2 and t 0.5, halfway between the third and
    // fourth.
    const int low = std::min(static_cast<int>(fraction), kLast - 1);
    const double t = fraction - low;
    return {kStops[low].r + (kStops[low + 1].r - kStops[low].r) * t,
            kStops[low].g + (kStops[low + 1].g - kStops[low].g) * t,
            kStops[low].b + (kStops[low + 1].b - kStops[low].b) * t};
}

// Rounds the raw spacing up to 1, 2, 5 or 10 times a power of ten, so there are no more intervals
// than asked for. A range of 24 with 4 ticks has a raw spacing of 6 and gives 10. The range must
// be above zero, because a zero step would never advance the tick loops.
double niceStep(double range, int targetTicks) {
    const double raw = range / std::max(1, targetTicks);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (double multiple : {1.0, 2.0, 5.0, 10.0}) {
        if (multiple * magnitude >= raw) return multiple * magnitude;
    }
    // Reached when rounding in log10 or pow leaves the magnitude a hair too small for the loop to
    // match.
    return 10.0 * magnitude;
}

std::string tickText(double value, double step) {
    // Takes as many decimals as the step needs: 0.5 has a logarithm of about -0.3, whose floor of
    // -1 gives one decimal, while a step of 10 gives none. The small addition stops a power of ten
    // such as 0.001 from landing just under its whole logarithm and gaining a needless digit.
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

enum class Align { Left, Centre, Right };

// Draws in whatever source colour is currently set, with y as the text baseline. Alignment uses
// the advance width, so the font face and size have to be selected before the text is measured.
void drawText(cairo_t* cr, const std::string& text, double x, double y, Align align, double sizePx,
              bool bold = false) {
    cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, sizePx);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    double left = x;
    if (align == Align::Centre) left = x - extents.x_advance / 2;
    if (align == Align::Right) left = x - extents.x_advance;
    cairo_move_to(cr, left, y);
    cairo_show_text(cr, text.c_str());
}

// Moves the origin to the anchor and turns it a quarter turn, so the text reads upwards and is
// centred on yCentre. Save and restore keep the rotation from affecting later drawing.
void drawVerticalText(cairo_t* cr, const std::string& text, double x, double yCentre,
                      double sizePx) {
    cairo_save(cr);
    cairo_translate(cr, x, yCentre);
    cairo_rotate(cr, -M_PI / 2);
    drawText(cr, text, 0, 0, Align::Centre, sizePx);
    cairo_restore(cr);
}

// Frames [first, last) of plot column @p column out of @p columns.
std::pair<size_t, size_t> columnFrames(size_t column, size_t columns, size_t frames) {
    // Neighbouring columns compute their shared boundary with the same integer expression, so no
    // frame is skipped or counted twice when there are enough of them: 10 frames in 4 columns give
    // [0,2), [2,5), [5,7) and [7,10).
    size_t first = column * frames / columns;
    size_t last = (column + 1) * frames / columns;
    // With fewer frames than columns some ranges come out empty. They are widened to one frame, so
    // a frame is repeated over several columns and callers can read the first sample and divide by
    // the length, provided frames is not zero.
    if (last <= first) last = std::min(frames, first + 1);
    return {first, last};
}

// The envelope of one channel, one entry per plot column.
struct Envelope {
    std::vector<float> low, high, rms;
    std::vector<bool> touchesTop, touchesBottom;
};

// Reduces the samples to a minimum, maximum and RMS for each pixel column. An empty signal skips
// the loop and leaves zeros and cleared flags.
Envelope envelopeColumns(const std::vector<float>& samples, float positiveFullScale,
                         size_t columns) {
    Envelope envelope;
    envelope.low.resize(columns);
    envelope.high.resize(columns);
    envelope.rms.resize(columns);
    envelope.touchesTop.resize(columns);
    envelope.touchesBottom.resize(columns);
    const size_t frames = samples.size();
    for (size_t column = 0; column < columns && frames > 0; ++column) {
        auto [first, last] = columnFrames(column, columns, frames);
        // Starting from a real sample and not from zero keeps a column that lies wholly above or
        // below the centre line from being stretched to it.
        float low = samples[first];
        float high = samples[first];
        double squares = 0;
        for (size_t n = first; n < last; ++n) {
            low = std::min(low, samples[n]);
            high = std::max(high, samples[n]);
            squares += static_cast<double>(samples[n]) * samples[n];
        }
        envelope.low[column] = static_cast<float>(low);
        envelope.high[column] = static_cast<float>(high);
        envelope.rms[column] = static_cast<float>(std::sqrt(squares / (last - first)));
        // The two limits differ: the top is compared with the given full scale, the bottom with
        // exactly -1.0. StatsAccumulator::process uses the same pair for clipping, so change them
        // together.
        envelope.touchesTop[column] = high >= positiveFullScale;
        envelope.touchesBottom[column] = low <= -1.0;
    }
    return envelope;
}

void drawEnvelope(cairo_t* cr, const Rect& area, const Envelope& envelope,
                  const std::vector<uint64_t>& clicks, size_t frames) {
    cairo_set_source_rgb(cr, 0.96, 0.965, 0.975);
    cairo_rectangle(cr, area.x, area.y, area.width, area.height);
    cairo_fill(cr);
    const double middle = area.y + area.height / 2;
    // One pixel is held back so that levels of +1 and -1 still fall inside the panel.
    // drawLevelAxis repeats this mapping for its labels and must stay in step with it.
    const double halfHeight = area.height / 2 - 1;
    // Cairo's y grows downwards, hence the subtraction. Samples beyond full scale are held at the
    // panel edge.
    auto yOf = [&](double value) { return middle - std::clamp(value, -1.0, 1.0) * halfHeight; };

    cairo_set_line_width(cr, 1);
    cairo_set_source_rgb(cr, 0.80, 0.82, 0.85);
    for (double level : {-0.5, 0.5}) {
        // Rounding and adding half a pixel centres the one-pixel line on a pixel row; on a whole
        // coordinate it would be smeared over two.
        cairo_move_to(cr, area.x, std::round(yOf(level)) + 0.5);
        cairo_line_to(cr, area.x + area.width, std::round(yOf(level)) + 0.5);
    }
    cairo_stroke(cr);

    const Rgb outline{0.39, 0.59, 0.80};
    const Rgb rmsBand{0.12, 0.31, 0.52};
    const Rgb alarm{0.85, 0.12, 0.10};
    const size_t columns = envelope.low.size();
    for (size_t column = 0; column < columns; ++column) {
        const double x = area.x + static_cast<double>(column);
        const double high = envelope.high[column];
        const double low = envelope.low[column];
        const double rms = envelope.rms[column];
        setColour(cr, outline);
        // Silence or a constant level has equal minimum and maximum, so the bar is given at least
        // one pixel to stay visible.
        cairo_rectangle(cr, x, yOf(high), 1, std::max(1.0, yOf(low) - yOf(high)));
        cairo_fill(cr);
        // The band from -rms to +rms is cut to the min/max bar. A column whose samples lie between
        // 0.5 and 0.6 has an RMS near 0.55, so the band runs from 0.5 to 0.55 and not down through
        // zero. If nothing is left after the cut, no band is drawn.
        const double rmsTop = std::max(yOf(rms), yOf(high));
        const double rmsBottom = std::min(yOf(-rms), yOf(low));
        if (rmsBottom > rmsTop) {
            setColour(cr, rmsBand);
            cairo_rectangle(cr, x, rmsTop, 1, rmsBottom - rmsTop);
            cairo_fill(cr);
        }
        if (envelope.touchesTop[column] || envelope.touchesBottom[column]) {
            setColour(cr, alarm);
            if (envelope.touchesTop[column]) cairo_rectangle(cr, x, area.y, 1, 3);
            if (envelope.touchesBottom[column]) {
                cairo_rectangle(cr, x, area.y + area.height - 3, 1, 3);
            }
            cairo_fill(cr);
        }
    }
    // The zero line is drawn after the bars, which would otherwise cover it.
    cairo_set_source_rgb(cr, 0.55, 0.57, 0.60);
    cairo_move_to(cr, area.x, std::round(middle) + 0.5);
    cairo_line_to(cr, area.x + area.width, std::round(middle) + 0.5);
    cairo_stroke(cr);

    // Clicks: a red mark from the top edge down, so that they stand out over the waveform.
    setColour(cr, alarm);
    // Scales the frame to a pixel column: frame 24000 of 48000 on a panel 1036 wide falls at
    // offset 518. The triangle reaches from 4 pixels left to 5 right, so its tip sits on the
    // centre of that column.
    for (uint64_t frame : clicks) {
        const double x = area.x + std::floor(static_cast<double>(frame) * area.width /
                                             static_cast<double>(frames));
        cairo_move_to(cr, x - 4, area.y);
        cairo_line_to(cr, x + 5, area.y);
        cairo_line_to(cr, x + 0.5, area.y + 8);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
}

// Picks the smallest power of two that spans at least 20 ms, from 256 up to 8192: 48000 Hz needs
// 960 samples and gets 1024. A signal shorter than that halves the size until it fits, but not
// below 16, the smallest size FftPlan accepts.
size_t fftSizeFor(int32_t sampleRateHz, size_t frames) {
    size_t size = 256;
    while (size < 8192 && static_cast<double>(size) < sampleRateHz * 0.02) size *= 2;
    while (size > 16 && size > frames) size /= 2;
    return size;
}

// Arrays from fftwf_alloc_real and fftwf_alloc_complex have to be released with fftwf_free, not
// delete, so the smart pointers carry these deleters.
struct FftwFloatDeleter {
    void operator()(float* data) const { fftwf_free(data); }
};
struct FftwComplexDeleter {
    void operator()(fftwf_complex* data) const { fftwf_free(data); }
};
// fftwf_plan is a pointer to fftwf_plan_s, so a unique_ptr to the struct with this deleter owns a
// plan directly.
struct FftwPlanDeleter {
    void operator()(fftwf_plan_s* plan) const { fftwf_destroy_plan(plan); }
};

// One real-to-complex transform of a size; FFTW's planner is not thread-safe, so plans are made
// once on the drawing thread and only executed (with new arrays) on the others.
class FftPlan {
  public:
    explicit FftPlan(size_t size) : mSize(size) {
        // Leaves the plan null for tiny sizes; spectrogramColumns tests for that before using it.
        if (size < 16) return;
        std::unique_ptr<float, FftwFloatDeleter> input(fftwf_alloc_real(size));
        std::unique_ptr<fftwf_complex, FftwComplexDeleter> output(
                fftwf_alloc_complex(size / 2 + 1));
        // The arrays serve planning alone and are freed on return. Later runs pass other arrays,
        // which must be aligned like these, so they too come from FFTW's allocators. FFTW_ESTIMATE
        // chooses a plan without timing trial transforms.
        mPlan.reset(fftwf_plan_dft_r2c_1d(static_cast<int>(size), input.get(), output.get(),
                                          FFTW_ESTIMATE));
    }
    size_t size() const { return mSize; }
    fftwf_plan get() const { return mPlan.get(); }

  private:
    size_t mSize;
    std::unique_ptr<fftwf_plan_s, FftwPlanDeleter> mPlan;
};

// Mean power per bin and plot column, in dB relative to a full-scale sine.
std::vector<float> spectrogramColumns(const std::vector<float>& samples, const FftPlan& plan,
                                      size_t columns, size_t& binCount) {
    const size_t frames = samples.size();
    const size_t fftSize = plan.size();
    binCount = fftSize / 2 + 1;
    // Filled with the floor level in advance, so a signal shorter than one transform, or a missing
    // plan, returns a valid picture of the darkest colour. The bin count is set before that early
    // return because the caller indexes with it.
    std::vector<float> columnDb(columns * binCount, static_cast<float>(kFloorDb));
    if (frames < fftSize || plan.get() == nullptr) return columnDb;

    size_t hop = fftSize / 2;
    // Half-overlapping transforms are enough for long signals. When they would be fewer than the
    // columns, the hop shrinks: 48000 frames, size 1024 and 1036 columns give only 92 transforms
    // at hop 512, so the hop becomes 46976 / 1036 = 45 and gives 1044.
    if ((frames - fftSize) / hop + 1 < columns) {
        hop = std::max<size_t>(1, (frames - fftSize) / columns);
    }
    // Rounding down here makes the last transform end at or before the final sample, so the reads
    // below stay inside the signal.
    const size_t transforms = (frames - fftSize) / hop + 1;

    // Allocated on each call because several threads execute the same plan at once and must not
    // share its input or output.
    std::unique_ptr<float, FftwFloatDeleter> input(fftwf_alloc_real(fftSize));
    std::unique_ptr<fftwf_complex, FftwComplexDeleter> output(fftwf_alloc_complex(binCount));
    std::vector<float> window(fftSize);
    for (size_t n = 0; n < fftSize; ++n) {
        // Divides by fftSize and not fftSize - 1, which gives the periodic form of the Hann window
        // usual for spectra.
        window[n] = static_cast<float>(0.5 - 0.5 * std::cos(2 * M_PI * n / fftSize));
    }
    // A full-scale sine gives a Hann-windowed peak of fftSize / 4.
    const double reference = std::pow(fftSize / 4.0, 2);

    std::vector<double> power(binCount);
    for (size_t column = 0; column < columns; ++column) {
        size_t first = column * transforms / columns;
        size_t last = (column + 1) * transforms / columns;
        if (last <= first) {
            // With more columns than transforms some columns own none, and they borrow the one
            // nearest their centre. For 3 transforms in 5 columns, column 2 gets 5 * 3 / 10 =
            // transform 1.
            first = std::min(transforms - 1, (2 * column + 1) * transforms / (2 * columns));
            last = first + 1;
        }
        std::fill(power.begin(), power.end(), 0.0);
        for (size_t transform = first; transform < last; ++transform) {
            const float* frame = samples.data() + transform * hop;
            for (size_t n = 0; n < fftSize; ++n) {
                input.get()[n] = frame[n] * window[n];
            }
            fftwf_execute_dft_r2c(plan.get(), input.get(), output.get());
            for (size_t bin = 0; bin < binCount; ++bin) {
                const double re = output.get()[bin][0];
                const double im = output.get()[bin][1];
                power[bin] += re * re + im * im;
            }
        }
        const double count = static_cast<double>(last - first);
        for (size_t bin = 0; bin < binCount; ++bin) {
            // Power is averaged before the logarithm is taken, so a short burst weighs by its
            // energy. A bin at half the full-scale amplitude has a quarter of the reference power
            // and reads about -6 dB. The tiny addition keeps the logarithm finite for digital
            // silence, which is then raised to the floor.
            const double db = 10 * std::log10(power[bin] / count / reference + 1e-30);
            columnDb[column * binCount + bin] = static_cast<float>(std::max(db, kFloorDb));
        }
    }
    return columnDb;
}

// The spectrogram of one channel as RGB24 pixels, row 0 at the top (the highest frequencies).
std::vector<uint32_t> spectrogramPixels(const std::vector<float>& samples, const FftPlan& plan,
                                        int width, int height) {
    size_t binCount = 0;
    const std::vector<float> columnDb =
            spectrogramColumns(samples, plan, static_cast<size_t>(width), binCount);
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int row = 0; row < height; ++row) {
        // Each row shows the loudest bin it covers, so that tones never fall between rows.
        size_t low = static_cast<size_t>(height - 1 - row) * binCount / height;
        // Rows count from the top and bins from the bottom, hence the flipped index. With 513 bins
        // on 189 rows the bottom row covers bins 0 and 1, and the top row 510 to 512.
        size_t high = static_cast<size_t>(height - row) * binCount / height;
        // A panel taller than the bin count would leave some rows without a bin; they repeat a
        // neighbour's.
        if (high <= low) high = low + 1;
        uint32_t* line = pixels.data() + static_cast<size_t>(row) * width;
        for (int column = 0; column < width; ++column) {
            const float* bins = columnDb.data() + static_cast<size_t>(column) * binCount;
            float db = static_cast<float>(kFloorDb);
            for (size_t bin = low; bin < high && bin < binCount; ++bin)
                db = std::max(db, bins[bin]);
            // Maps the floor to 0 and full scale to 1, so -30 dB becomes 0.75. Levels above 0 dB
            // exceed 1 and are clamped in spectrumColour.
            const Rgb colour = spectrumColour(1.0 - db / kFloorDb);
            // Cairo's RGB24 format is a native-endian 32-bit word with red in bits 16 to 23, green
            // in 8 to 15 and blue in 0 to 7.
            line[column] = (static_cast<uint32_t>(colour.r * 255) << 16) |
                           (static_cast<uint32_t>(colour.g * 255) << 8) |
                           static_cast<uint32_t>(colour.b * 255);
        }
    }
    return pixels;
}

// Expects exactly width times height pixels for the area, which must have whole-number sizes. A
// whole-number origin also keeps cairo from blending neighbouring pixels.
void drawPixels(cairo_t* cr, const Rect& area, const std::vector<uint32_t>& pixels) {
    const int width = static_cast<int>(area.width);
    const int height = static_cast<int>(area.height);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    // Cairo requires a flush before its pixels are touched directly and a mark_dirty afterwards,
    // or it may work from stale contents.
    cairo_surface_flush(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int row = 0; row < height; ++row) {
        // Copied row by row because cairo's stride may be longer than the row's own bytes.
        std::memcpy(data + row * stride, pixels.data() + static_cast<size_t>(row) * width,
                    static_cast<size_t>(width) * sizeof(uint32_t));
    }
    cairo_surface_mark_dirty(image);
    cairo_set_source_surface(cr, image, area.x, area.y);
    cairo_paint(cr);
    // Gives up just this reference; the context keeps its own for as long as the image is its
    // source.
    cairo_surface_destroy(image);
}

// What one channel's panels show; computed for all channels at once, drawn one after another.
struct ChannelPicture {
    Envelope envelope;
    std::vector<uint64_t> clicks;
    std::vector<uint32_t> spectrogram;
};

void drawFrequencyAxis(cairo_t* cr, const Rect& area, int32_t sampleRateHz) {
    const double nyquistKhz = sampleRateHz / 2000.0;
    // Aims at a label for every 40 pixels or so. At 48000 Hz the range is 24 kHz, and a panel 189
    // pixels high asks for 4 ticks, so the labels are 0, 10 and 20.
    const double step = niceStep(nyquistKhz, std::max(2, static_cast<int>(area.height / 40)));
    cairo_set_source_rgb(cr, 0.25, 0.25, 0.28);
    cairo_set_line_width(cr, 1);
    for (double khz = 0; khz <= nyquistKhz + 1e-9; khz += step) {
        const double y = std::round(area.y + area.height - khz / nyquistKhz * area.height) + 0.5;
        cairo_move_to(cr, area.x - 5, y);
        cairo_line_to(cr, area.x, y);
        cairo_stroke(cr);
        drawText(cr, tickText(khz, step), area.x - 8, y + 4, Align::Right, 11);
    }
    drawVerticalText(cr, "frequency (kHz)", 16, area.y + area.height / 2, 11);
}

void drawLevelAxis(cairo_t* cr, const Rect& area) {
    cairo_set_source_rgb(cr, 0.25, 0.25, 0.28);
    const double middle = area.y + area.height / 2;
    const double halfHeight = area.height / 2 - 1;
    for (double level : {1.0, 0.0, -1.0}) {
        const double y = middle - level * halfHeight;
        // The end labels are shifted inwards so that they stay beside the panel and clear of its
        // neighbours, while the zero label is centred on its line.
        const double baseline = level > 0 ? y + 9 : (level < 0 ? y - 1 : y + 4);
        drawText(cr, level > 0 ? "+1" : (level < 0 ? "-1" : "0"), area.x - 8, baseline,
                 Align::Right, 11);
    }
    drawVerticalText(cr, "level", 16, middle, 11);
}

void drawTimeTicks(cairo_t* cr, const Rect& area, double durationSeconds, bool withLabels) {
    // A zero duration would give niceStep no valid range and divide by zero below.
    if (durationSeconds <= 0) return;
    const double step = niceStep(durationSeconds, std::max(2, static_cast<int>(area.width / 90)));
    cairo_set_source_rgb(cr, 0.25, 0.25, 0.28);
    cairo_set_line_width(cr, 1);
    // Adding the step repeatedly gathers rounding error; the small tolerance keeps a tick that
    // belongs exactly at the end.
    for (double t = 0; t <= durationSeconds + 1e-9; t += step) {
        const double x = std::round(area.x + t / durationSeconds * area.width) + 0.5;
        cairo_move_to(cr, x, area.y + area.height);
        cairo_line_to(cr, x, area.y + area.height + 5);
        cairo_stroke(cr);
        if (withLabels) {
            drawText(cr, tickText(t, step), x, area.y + area.height + 18, Align::Centre, 11);
        }
    }
}

void drawColourBar(cairo_t* cr, const Rect& spectrogram, double pictureWidth) {
    const Rect bar{pictureWidth - kRightMarginPx + 22, spectrogram.y, 14, spectrogram.height};
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, bar.y + bar.height, 0, bar.y);
    // Eleven stops at tenths include the colour table's own stops, which lie at fifths, so cairo's
    // linear blend reproduces the scale used for the pixels.
    for (int stop = 0; stop <= 10; ++stop) {
        const Rgb colour = spectrumColour(stop / 10.0);
        cairo_pattern_add_color_stop_rgb(gradient, stop / 10.0, colour.r, colour.g, colour.b);
    }
    cairo_set_source(cr, gradient);
    cairo_rectangle(cr, bar.x, bar.y, bar.width, bar.height);
    cairo_fill(cr);
    cairo_pattern_destroy(gradient);
    cairo_set_source_rgb(cr, 0.25, 0.25, 0.28);
    // Labels 0, -40, -80 and -120, with 0 at the top; -40 falls a third of the way down.
    for (double db = 0; db >= kFloorDb; db -= 40) {
        const double y = bar.y + db / kFloorDb * bar.height;
        drawText(cr, tickText(db, 1), bar.x + bar.width + 4, y + 4, Align::Left, 10);
    }
    drawText(cr, "dBFS", bar.x + bar.width / 2, bar.y - 6, Align::Centre, 10);
}

// cairo's PNG writer hands its bytes here; a failed write ends the picture.
cairo_status_t writePngBytes(void* closure, const unsigned char* data, unsigned int length) {
    // An exception must not unwind through cairo's C code, so it becomes a status here, which the
    // PNG writer returns to writePlot. The text of the original error is dropped on the way.
    try {
        static_cast<OutputFile*>(closure)->write(data, length);
        return CAIRO_STATUS_SUCCESS;
    } catch (const ToolError&) {
        return CAIRO_STATUS_WRITE_ERROR;
    }
}

}  // namespace

// Counts at least one channel band even for none. Two channels give 58 + 640 + 46 = 744 pixels.
int defaultPlotHeight(int channelCount) {
    return kTitleBandPx + std::max(1, channelCount) * kChannelBandPx + kBottomBandPx;
}

std::string describeStream(const Descriptor& stream) {
    // Fields the descriptor lacks are left out, with a rate or channel count of zero treated as
    // absent. Gathering the parts first lets the separator go strictly between them.
    std::vector<std::string> parts;
    if (stream.use) parts.push_back(kUseNames[*stream.use]);
    if (stream.point) parts.push_back(kPointNames[*stream.point]);
    if (stream.label) parts.push_back("\"" + printable(*stream.label) + "\"");
    if (stream.sampleRateHz > 0) parts.push_back(std::to_string(stream.sampleRateHz) + " Hz");
    if (stream.encoding != Encoding::Unknown) {
        parts.push_back(encodingText(stream.encoding, stream.formatCode));
    }
    if (stream.channelCount > 0) parts.push_back(std::to_string(stream.channelCount) + " ch");
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : " \u00b7 ") + part;
    return text;
}

void writePlot(const DumpFile& file, const Signal& signal, const PlotOptions& options,
               const std::string& outputPath, bool force) {
    const int channels = static_cast<int>(signal.channels.size());
    const int width = options.widthPx;
    const int height = options.heightPx > 0 ? options.heightPx : defaultPlotHeight(channels);
    // Integer division leaves a few spare pixels above the bottom band when the height does not
    // divide evenly. The minimum tested next keeps the panel sizes positive: a band of 120 has 96
    // usable pixels, split 35 and 61.
    const int bandPx = (height - kTitleBandPx - kBottomBandPx) / std::max(1, channels);
    if (width < kMinPlotWidthPx || bandPx < kMinPlotChannelHeightPx) {
        throw ToolError(
                outputPath + ": " + std::to_string(width) + "x" + std::to_string(height) +
                " is too small for " + std::to_string(channels) + " channel(s); at least " +
                std::to_string(kMinPlotWidthPx) + " wide and " +
                std::to_string(kTitleBandPx + kBottomBandPx + channels * kMinPlotChannelHeightPx) +
                " high");
    }
    // The click positions and the envelope columns divide by frame counts, so an empty signal is
    // refused before any drawing.
    if (signal.frameCount() == 0) throw ToolError(file.path + ": holds no whole frame to plot");

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);

    const double duration = static_cast<double>(signal.frameCount()) / signal.sampleRateHz;
    cairo_set_source_rgb(cr, 0.08, 0.08, 0.10);
    drawText(cr, describeStream(file.stream), kLeftMarginPx, 24, Align::Left, 16, true);
    char subtitle[256];
    // The buffer limits the line to 255 bytes; a longer file name is cut off together with what
    // follows it.
    snprintf(subtitle, sizeof(subtitle), "%s  \u2014  %.3f s, %llu frames",
             (file.baseName + ".pcm").c_str(), duration,
             static_cast<unsigned long long>(signal.frameCount()));
    cairo_set_source_rgb(cr, 0.40, 0.40, 0.44);
    drawText(cr, subtitle, kLeftMarginPx, 44, Align::Left, 12);

    const double plotWidth = width - kLeftMarginPx - kRightMarginPx;
    auto layout = [&](int channel, Rect& envelope, Rect& spectrogram) {
        const double top = kTitleBandPx + channel * bandPx;
        const double usable = bandPx - kChannelGapPx - kPanelGapPx;
        // Heights are rounded to whole pixels because the analysis truncates them to int to size
        // its arrays. A band of 320 has 296 usable pixels: 107 for the envelope and 189 for the
        // spectrogram.
        envelope = {kLeftMarginPx, top, plotWidth, std::round(usable * 0.36)};
        spectrogram = {kLeftMarginPx, top + envelope.height + kPanelGapPx, plotWidth,
                       std::round(usable - envelope.height)};
    };

    // The channels are independent: analyse them on their own threads.
    const FftPlan plan(fftSizeFor(signal.sampleRateHz, signal.frameCount()));
    // Sized before the threads start and not resized while they run. Each thread writes its own
    // element alone, so no lock is needed.
    std::vector<ChannelPicture> pictures(static_cast<size_t>(channels));
    auto analyse = [&](int channel) {
        Rect envelope, spectrogram;
        layout(channel, envelope, spectrogram);
        const std::vector<float>& samples = signal.channels[static_cast<size_t>(channel)];
        ChannelPicture& picture = pictures[static_cast<size_t>(channel)];
        picture.envelope = envelopeColumns(samples, signal.positiveFullScale,
                                           static_cast<size_t>(envelope.width));
        picture.clicks = findClicks(samples, signal.positiveFullScale);
        picture.spectrogram = spectrogramPixels(samples, plan, static_cast<int>(spectrogram.width),
                                                static_cast<int>(spectrogram.height));
    };
    // hardware_concurrency may return 0 when the count is unknown, and the loop below needs a step
    // of at least one.
    const int threads = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    // Works in batches no larger than the processor count: 6 channels on 4 processors run as 4,
    // then 2. A batch is joined before its vector goes away, since destroying a joinable thread
    // ends the program.
    for (int first = 0; first < channels; first += threads) {
        std::vector<std::thread> running;
        for (int channel = first; channel < std::min(channels, first + threads); ++channel) {
            running.emplace_back(analyse, channel);
        }
        for (std::thread& thread : running) thread.join();
    }

    Rect lastSpectrogram{};
    for (int channel = 0; channel < channels; ++channel) {
        Rect envelope, spectrogram;
        layout(channel, envelope, spectrogram);
        const ChannelPicture& picture = pictures[static_cast<size_t>(channel)];
        drawEnvelope(cr, envelope, picture.envelope, picture.clicks, signal.frameCount());
        drawLevelAxis(cr, envelope);
        drawPixels(cr, spectrogram, picture.spectrogram);
        drawFrequencyAxis(cr, spectrogram, signal.sampleRateHz);
        drawTimeTicks(cr, spectrogram, duration, channel == channels - 1);
        cairo_set_source_rgb(cr, 0.08, 0.08, 0.10);
        drawText(cr, "ch " + std::to_string(channel + 1), envelope.x + envelope.width + 8,
                 envelope.y + 14, Align::Left, 12, true);
        // All channels share one level scale, so a single bar beside the first spectrogram serves
        // them all.
        if (channel == 0) drawColourBar(cr, spectrogram, width);
        lastSpectrogram = spectrogram;
    }
    cairo_set_source_rgb(cr, 0.25, 0.25, 0.28);
    drawText(cr, "time (s)", lastSpectrogram.x + lastSpectrogram.width / 2, height - 12,
             Align::Centre, 11);

    cairo_destroy(cr);
    // Opened after the drawing is done, so an error raised earlier never touches the output path.
    OutputFile output(outputPath, force);
    const cairo_status_t status =
            cairo_surface_write_to_png_stream(surface, writePngBytes, &output);
    cairo_surface_destroy(surface);
    // Drop cairo's font caches, so that leak checkers see only what is really lost.
    cairo_debug_reset_static_data();
    // Tested after the surface has been released, so this throw does not leak it.
    if (status != CAIRO_STATUS_SUCCESS) {
        throw ToolError(outputPath + ": " + cairo_status_to_string(status));
    }
    // Reached only with a fully encoded image; the throw above leaves the output uncommitted.
    output.commit();
}

}  // namespace orvpcm
