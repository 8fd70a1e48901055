// `orvpcm plot`: a PNG of one dump's levels and spectrogram.
#ifndef ORV_ORVPCM_PLOTCOMMAND_H
#define ORV_ORVPCM_PLOTCOMMAND_H

#include <string>

#include <CLI/CLI.hpp>

#include "commands/Command.h"
#include "commands/StreamOptions.h"
#include "commands/TimeRangeOptions.h"
#include "detect/Event.h"
#include "write/PcmPlot.h"

namespace orvpcm {

/** The `plot` subcommand: its options, added to the app on construction, and its run. */
class PlotCommand : public Command {
  public:
    explicit PlotCommand(CLI::App& app);

    /** Draws the picture and says where it went; returns the exit status. */
    int run() const override;

  private:
    std::string mInput;
    std::string mOutput;
    bool mForce = false;
    bool mEvents = false;
    DetectorThresholds mThresholds;
    std::string mFrequencyAxis = "log";
    PlotOptions mOptions;
    StreamOptions mStream;
    TimeRangeOptions mRange;
};

}  // namespace orvpcm

#endif  // ORV_ORVPCM_PLOTCOMMAND_H
