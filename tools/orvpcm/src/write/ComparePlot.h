// A picture of compared points: one lane each, on the first point's time axis.
#ifndef ORV_ORVPCM_COMPAREPLOT_H
#define ORV_ORVPCM_COMPAREPLOT_H

#include <string>
#include <vector>

#include "analyse/PipelineCompare.h"

namespace orvpcm {

/**
 * Draws @p points (as comparePoints() returned them) to a PNG at @p outputPath: under a title band
 * that says what is drawn (wrapped to the width) and a legend of the marks, for each point, in
 * pipeline order from the top, the min/max envelope of the mean of its channels on a full-scale
 * amplitude axis, shifted by its delay so that all share the first point's time axis, with its
 * delay, gain and residual beside it; every event as a grey tick, the events that first appear at
 * a point as red lines with their kind and time. Reads each file once more, in bounded memory.
 * The file appears only when complete (OutputFile). Throws ToolError on failure.
 */
void writeComparePlot(const std::vector<ComparedPoint>& points, const std::string& outputPath,
                      bool force, int widthPx);

}  // namespace orvpcm

#endif  // ORV_ORVPCM_COMPAREPLOT_H
