// A picture of a dump: per channel a waveform envelope and a spectrogram.
#ifndef ORV_ORVPCM_PCMPLOT_H
#define ORV_ORVPCM_PCMPLOT_H

#include <string>

#include "DumpFile.h"

namespace orvpcm {

/** Size of the picture in pixels; a height of 0 takes defaultPlotHeight(). */
struct PlotOptions {
    int widthPx = 1200;
    int heightPx = 0;
};

/** The smallest picture orvpcm draws. */
inline constexpr int kMinPlotWidthPx = 400;
inline constexpr int kMinPlotChannelHeightPx = 120;

/** The default height for @p channelCount channels: a title band, 320 pixels a channel and a
 * time axis band. */
int defaultPlotHeight(int channelCount);

/**
 * Draws @p signal of @p file to a PNG at @p outputPath: the parsed descriptor as the title, then
 * for each channel a min/max envelope (RMS inside it, full-scale touches and clicks marked in
 * red) above a spectrogram (Hann-windowed FFT, 0 to -120 dBFS), with time, level and frequency
 * axes labelled. The file appears only when complete. Throws ToolError on failure.
 */
void writePlot(const DumpFile& file, const Signal& signal, const PlotOptions& options,
               const std::string& outputPath, bool force);

/** One line naming what the dump holds, e.g. "playback · hal · 48000 Hz · 16-bit · 2 ch". */
std::string describeStream(const Descriptor& stream);

}  // namespace orvpcm

#endif  // ORV_ORVPCM_PCMPLOT_H
