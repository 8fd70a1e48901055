// The words and the JSON `orvpcm compare` prints.
#ifndef ORV_ORVPCM_COMPAREREPORT_H
#define ORV_ORVPCM_COMPAREREPORT_H

#include <string>
#include <vector>

#include "analyse/PipelineCompare.h"

namespace orvpcm {

/** Per stream: its name, a row per point (point, delay, gain, residual, new events), then the
 * new events, the changes of delay, and the first point with new events. */
std::string formatCompareText(const std::vector<ComparedStream>& streams);

/**
 * {"streams": [{"stream", "directory", "points": [{"file", "point", "delay_s", "gain_db",
 * "residual_db", "rate_hz", "overlap_s", "delays", "new_events": [{"kind", "time_s", "channel",
 * "severity_dbfs", "length_s", "residual_dbfs", "residual_level_dbfs"}]}],
 * "first_point_with_new_events": POINT or null}]}: delays against the previous point at the
 * start of the overlap (0 for the first), later ones in "delays" ({"from_s", "delay_s"} on the
 * point's own time axis); gain, residual, rate and overlap null where there is nothing to
 * compare; event times on the first point's time axis; channels 1-based (0: every channel at
 * once, as a change of delay or the mix of points whose channels differ); residual levels null
 * for the first point's events.
 */
std::string formatCompareJson(const std::vector<ComparedStream>& streams);

}  // namespace orvpcm

#endif  // ORV_ORVPCM_COMPAREREPORT_H
