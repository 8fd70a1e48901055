// `orvpcm compare`: dumps of one stream at several points, aligned, in pipeline order.
#ifndef ORV_ORVPCM_COMPARECOMMAND_H
#define ORV_ORVPCM_COMPARECOMMAND_H

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "analyse/PipelineCompare.h"
#include "commands/Command.h"
#include "commands/StreamOptions.h"

namespace orvpcm {

/** The `compare` subcommand: its options, added to the app on construction, and its run. */
class CompareCommand : public Command {
  public:
    explicit CompareCommand(CLI::App& app);

    /** Compares the points and prints the result; returns the exit status. */
    int run() const override;

  private:
    std::vector<std::string> mInputs;
    bool mJson = false;
    std::string mPlot;
    bool mForce = false;
    int mWidthPx = 1200;
    CompareOptions mOptions;
    StreamOptions mStream;
};

}  // namespace orvpcm

#endif  // ORV_ORVPCM_COMPARECOMMAND_H
