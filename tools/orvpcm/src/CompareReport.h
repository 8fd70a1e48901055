// The words and the JSON `orvpcm compare` prints.
#ifndef ORV_ORVPCM_COMPAREREPORT_H
#define ORV_ORVPCM_COMPAREREPORT_H

#include <string>
#include <vector>

#include "PipelineCompare.h"

namespace orvpcm {

/** A row per point (point, delay, gain, residual, new events), then the new events, then the
 * first point with new events. */
std::string formatCompareText(const std::vector<ComparedPoint>& points);

/**
 * {"points": [{"file", "point", "delay_s", "gain_db", "residual_db", "new_events": [{"kind",
 * "time_s", "channel"}]}], "first_point_with_new_events": POINT or null}: delays against the
 * previous point (0 for the first), gain and residual null where there is nothing to compare,
 * times on the first point's time axis, channels 1-based (0: every channel).
 */
std::string formatCompareJson(const std::vector<ComparedPoint>& points);

}  // namespace orvpcm

#endif  // ORV_ORVPCM_COMPAREREPORT_H
