// What a plot shows of a dump, measured in one streaming pass: per channel and picture column the
// peak and RMS level, and a spectrogram already cut to the picture's rows.
#ifndef ORV_ORVPCM_PLOTANALYSIS_H
#define ORV_ORVPCM_PLOTANALYSIS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "read/DumpFile.h"
#include "read/FrameReader.h"

namespace orvpcm {

/** How frequencies are laid out on the spectrogram's vertical axis. */
enum class FrequencyAxis {
    Log,    /**< octaves equally spaced, from lowestHz up to the Nyquist frequency */
    Linear, /**< hertz equally spaced, from 0 up to the Nyquist frequency */
};

/** The mapping between frequencies and heights on the spectrogram. */
struct FrequencyScale {
    FrequencyAxis axis = FrequencyAxis::Log;
    double lowestHz = 0;  /**< at the bottom edge */
    double nyquistHz = 0; /**< at the top edge */

    /** Where @p hz sits: 0 at the bottom edge, 1 at the top (outside [0, 1] when off the axis). */
    double fractionOf(double hz) const;
    /** The frequency at @p fraction of the height (0: bottom, 1: top). */
    double frequencyAt(double fraction) const;
};

/** The spectrogram's range: levels from 0 dBFS (a full-scale sine) down to this floor. */
inline constexpr double kSpectrogramFloorDb = -120.0;

/** How far under its main lobe the spectrogram window's side lobes lie, dB: at least the colour
 * range, so that leakage never shows. */
inline constexpr double kPlotWindowSideLobeDb = -125.0;

/** One channel's measurements, one entry per picture column. */
struct ChannelColumns {
    std::vector<float> peak;            /**< largest |sample|, fraction of full scale */
    std::vector<float> rms;             /**< root mean square, fraction of full scale */
    std::vector<uint8_t> touchesTop;    /**< 1 where a sample reached the positive limit */
    std::vector<uint8_t> touchesBottom; /**< 1 where a sample reached -1 */
    /** Spectrogram levels, rows top (highest frequency) first, each row one byte per column:
     * 0 at kSpectrogramFloorDb or below, 255 at 0 dBFS and above. */
    std::vector<uint8_t> spectrogram;
};

/** The analysis of one plot. */
struct PlotAnalysis {
    uint64_t startFrame = 0; /**< first frame shown */
    uint64_t frameCount = 0; /**< frames shown */
    size_t columns = 0;
    size_t rows = 0; /**< of the spectrogram */
    size_t fftSize = 0;
    FrequencyScale scale;
    std::vector<ChannelColumns> channels;
};

/**
 * Reads the frames of @p range of @p file (which passed requirePcm() with a rate) once, in
 * bounded memory (a few blocks and a window of the FFT's length per channel and thread, whatever
 * the file's size), on up to @p threads threads that each take a stretch of columns. Column c shows
 * frames [c * n / columns, (c + 1) * n / columns) of the n frames; its spectrogram averages the
 * power of the Kaiser-windowed transforms (side lobes at kPlotWindowSideLobeDb; a quarter of
 * their length apart, or closer when there are fewer than columns) assigned to it, and each row
 * shows the loudest bin it covers. A column with no frame or transform of its own repeats its
 * neighbour. Throws ToolError on read errors.
 */
PlotAnalysis analyseForPlot(const DumpFile& file, const FrameRange& range, size_t columns,
                            size_t rows, FrequencyAxis axis, unsigned threads);

/** The transform length for a stream: about 20 ms (40 ms on a log axis, whose low octaves need
 * the finer bins), a power of two from 256 to 8192, and no longer than @p frames. */
size_t plotFftSize(int32_t sampleRateHz, uint64_t frames, FrequencyAxis axis);

}  // namespace orvpcm

#endif  // ORV_ORVPCM_PLOTANALYSIS_H
