// A picture of a dump: per channel a level lane in dBFS and a spectrogram.
#ifndef ORV_ORVPCM_PCMPLOT_H
#define ORV_ORVPCM_PCMPLOT_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "analyse/PlotAnalysis.h"
#include "read/DumpFile.h"
#include "read/FrameReader.h"

namespace orvpcm {

/** An event to mark on the picture: a frame of the file and the channel it is on. */
struct PlotMark {
    uint64_t frame = 0;
    int channel = 0;   /**< 0-based; kAllChannels for an event of every channel */
    std::string label; /**< what it is ("click"), written under it; empty: none */
    static constexpr int kAllChannels = -1;
};

/** What to draw and how large; a height of 0 takes defaultPlotHeight(). */
struct PlotOptions {
    int widthPx = 1200;
    int heightPx = 0;
    FrameRange range; /**< the frames shown; the whole file by default */
    FrequencyAxis frequencyAxis = FrequencyAxis::Log;
    std::vector<PlotMark> marks; /**< outside the range: not drawn */
    /** When set, called on a thread of its own while the columns are analysed; its marks are
     * drawn with the others (and its exceptions thrown by writePlot()). */
    std::function<std::vector<PlotMark>()> findMarks;
    unsigned threads = 0; /**< 0: one per processor */
};

/** The limits of a picture: its sides, its pixel count (so that its memory stays bounded) and
 * the channels drawn one above the other. */
inline constexpr int kMinPlotWidthPx = 400;
inline constexpr int kMaxPlotSidePx = 16384;
inline constexpr int64_t kMaxPlotPixels = 8 << 20;
inline constexpr int kMinPlotChannelHeightPx = 120;
inline constexpr int kMaxPlotChannels = 16;

/** The default height for @p channelCount channels: a title band, 360 pixels a channel and a
 * time axis band; computed without overflow for any count (the result is then just large). */
int64_t defaultPlotHeight(int64_t channelCount);

/**
 * Draws the frames of options.range of @p file (which passed requirePcm() with a rate) to a PNG at
 * @p outputPath: the parsed descriptor as the title, then for each channel a level lane (peak and
 * RMS per column in dBFS, full-scale touches and the marks in red) above a spectrogram
 * (Kaiser-windowed FFT whose leakage lies under the colour range, 0 to -120 dBFS, on a log or
 * linear frequency axis), with time (seconds of the
 * file), level and frequency axes labelled. Reads the file once in bounded memory (see
 * analyseForPlot()); the picture itself is at most kMaxPlotPixels. Throws ToolError, before
 * anything is read, for more than kMaxPlotChannels channels or a size out of bounds, and on
 * failure; the file appears only when complete.
 */
void writePlot(const DumpFile& file, const PlotOptions& options, const std::string& outputPath,
               bool force);

}  // namespace orvpcm

#endif  // ORV_ORVPCM_PCMPLOT_H
