// The delay between two points that most windows across their files agree on.
#ifndef ORV_ORVPCM_DELAYCONSENSUS_H
#define ORV_ORVPCM_DELAYCONSENSUS_H

#include <cstdint>
#include <string>

#include "analyse/Correlator.h"
#include "read/DumpFile.h"

namespace orvpcm {

/** A match weaker than this (normalised correlation)... */
inline constexpr double kClearCorrelation = 0.5;
/** ...or with a rival this close to it is not clear: it says nothing of the delay. */
inline constexpr double kRivalLimit = 0.9;
/** Lags this close (samples) are one delay: a fractional delay makes the peak flicker. */
inline constexpr int64_t kLagTolerance = 2;

/** Whether @p match is clear enough to say where two stretches align. Pure. */
bool isClearMatch(const Match& match);

/** What the windows agreed on. */
struct DelayConsensus {
    std::string refusal;    /**< empty when they agree; else why there is no delay to trust */
    int64_t lag = 0;        /**< later[n + lag] ~ earlier[n], samples at the rate given */
    double correlation = 0; /**< the mean normalised correlation of the windows that agree */
};

/**
 * The lag, within +-@p maxLag samples at @p rateHz, at which @p later (a dump) best follows
 * @p earlier: each of up to nine windows of two seconds spread over the earlier dump is searched
 * for in the later one, the clear ones vote, and the lag most of them share (at least two, and
 * a third of the clear ones) wins. Sets refusal when no window is clear (no correlation, or a
 * periodic signal that matches at many lags) or the clear ones agree on nothing. Reads the
 * windows only, each from about where it starts. Throws ToolError on read errors.
 */
DelayConsensus findDelayConsensus(const DumpFile& earlier, const DumpFile& later, int32_t rateHz,
                                  int64_t maxLag, Correlator& correlator);

}  // namespace orvpcm

#endif  // ORV_ORVPCM_DELAYCONSENSUS_H
