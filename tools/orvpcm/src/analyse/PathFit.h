// How one point of the pipeline follows the point before it: the delay along the file, the
// filter that maps one onto the other, and what that leaves unexplained.
#ifndef ORV_ORVPCM_PATHFIT_H
#define ORV_ORVPCM_PATHFIT_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "detect/Event.h"
#include "read/DumpFile.h"

namespace orvpcm {

/** A stretch of the later point over which its delay behind the earlier one is constant. */
struct DelaySegment {
    double startSeconds = 0; /**< on the later point's own time axis */
    double delaySeconds = 0; /**< how much later than the earlier point it plays there */
};

/** Something the later point added: in the residual, or a change of delay. */
struct ResidualEvent {
    /** Frame on the later point's own frames; channel 1-based, or 0 for every channel at once
     * (a change of delay, or the mix of points whose channels differ). */
    Event event;
    double ownSeconds = 0;   /**< on the later point's own time axis */
    double residualDbfs = 0; /**< the residual's peak at the event */
    double levelDbfs = 0;    /**< the residual's usual level around it, which it was judged by */
};

/** The fit of a later point to an earlier one. */
struct PathFit {
    /** Empty when the two align; else why they cannot be compared. */
    std::string refusal;
    int32_t rateHz = 0;     /**< the rate they were compared at: the lower of the two */
    size_t taps = 0;        /**< of the linear filter fitted */
    double correlation = 0; /**< the normalised correlation at the delay, mean of the windows */
    std::vector<DelaySegment> delays; /**< at least one when aligned; a new one at each change */
    std::optional<double> gainDb;     /**< of the fitted filter: its output over its input */
    std::optional<double> residualDb; /**< what the fit leaves, dB of the later point's signal */
    double overlapStartSeconds = 0;   /**< where the residual is known, later point's axis */
    double overlapEndSeconds = 0;
    std::vector<ResidualEvent> events; /**< in time order */
};

/** How fitPath() searches. */
struct PathFitOptions {
    double maxDelaySeconds = 2.0; /**< the largest delay looked for, either way */
};

/**
 * Fits @p later to @p earlier (both passed requirePcm() with a rate), read as the mean of their
 * channels at the lower of their rates (48 kHz at most): the delay by consensus of windows across
 * the files, then followed along the file; a short linear filter by least squares over the overlap
 * (so that gain, equalisers and resampling are explained away); and the events of the residual,
 * judged by its own robust local level, channel by channel where both have the same channels (up
 * to 8; the filter fitted on the mix serves each): clicks, dropouts, and the changes of delay (a
 * lost or repeated block). Streams both files a few times in bounded memory; time grows linearly
 * with their length. Sets refusal instead when the alignment is weak or ambiguous. Throws ToolError
 * on read errors.
 */
PathFit fitPath(const DumpFile& earlier, const DumpFile& later, const PathFitOptions& options);

}  // namespace orvpcm

#endif  // ORV_ORVPCM_PATHFIT_H
