// `orvpcm stats`: per channel levels and the glitches found, as a table or as JSON.
#ifndef ORV_ORVPCM_STATSCOMMAND_H
#define ORV_ORVPCM_STATSCOMMAND_H

#include <set>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "base/ExitStatus.h"
#include "commands/Command.h"
#include "commands/StreamOptions.h"
#include "commands/TimeRangeOptions.h"
#include "detect/Event.h"

namespace orvpcm {

/** The `stats` subcommand: its options, added to the app on construction, and its run. */
class StatsCommand : public Command {
  public:
    explicit StatsCommand(CLI::App& app);

    /** Measures every input and prints the results; returns the exit status. */
    int run() const override;

  private:
    std::vector<std::string> mInputs;
    StreamOptions mStream;
    TimeRangeOptions mRange;
    DetectorThresholds mThresholds;
    bool mJson = false;
    std::vector<std::string> mFailOn;
};

}  // namespace orvpcm

#endif  // ORV_ORVPCM_STATSCOMMAND_H
