// The exit statuses every orvpcm command returns.
#ifndef ORV_ORVPCM_EXITSTATUS_H
#define ORV_ORVPCM_EXITSTATUS_H

namespace orvpcm {

/** Everything asked for was done. */
inline constexpr int kExitSuccess = 0;
/** An input could not be read or does not say what the command needs, or an output could not be
 * written (nothing is changed then). */
inline constexpr int kExitFailure = 1;
/** The command line is wrong: an unknown subcommand or option, a missing or malformed value. */
inline constexpr int kExitUsage = 2;
/** `stats --fail-on`: events of the kinds named were found (and every file was read). */
inline constexpr int kExitEventsFound = 3;

}  // namespace orvpcm

#endif  // ORV_ORVPCM_EXITSTATUS_H
