// The report's close-up of an event: the waveform of each point over a few tens of milliseconds.
#ifndef ORV_ORVPCM_REPORTZOOM_H
#define ORV_ORVPCM_REPORTZOOM_H

#include <string>
#include <vector>

#include "read/DumpFile.h"

namespace orvpcm {

/** One lane of a close-up: a dump (that passed requirePcm() with a rate) and where it lies. */
struct ZoomLane {
    const DumpFile* file = nullptr; /**< not owned; must outlive the call */
    std::string name;               /**< shown at the left, e.g. the point */
    double delaySeconds = 0;        /**< the file's time of a moment at 0 on the shared axis */
    bool marked = false;            /**< the lane the event was found in */
};

/** The channels drawn in one lane at most; the rest are left out (and said to be). */
inline constexpr int kMaxZoomChannels = 8;

/**
 * Draws, for each of @p lanes from the top, every channel's samples (up to kMaxZoomChannels) over
 * @p spanSeconds centred on @p centreSeconds of the shared time axis, each lane scaled to its own
 * peak there with the scale written beside it; a line at the centre, @p label in the marked lane,
 * a legend of the channels and a time axis in milliseconds from the centre. Returns the PNG's
 * bytes. Reads a few thousand frames of each file. Throws ToolError on read failure.
 */
std::string renderZoomPng(const std::vector<ZoomLane>& lanes, double centreSeconds,
                          double spanSeconds, const std::string& label, int widthPx);

}  // namespace orvpcm

#endif  // ORV_ORVPCM_REPORTZOOM_H
