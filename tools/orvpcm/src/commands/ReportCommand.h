// `orvpcm report`: one HTML page showing every stream of a reproduction.
#ifndef ORV_ORVPCM_REPORTCOMMAND_H
#define ORV_ORVPCM_REPORTCOMMAND_H

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "commands/Command.h"
#include "commands/StreamOptions.h"
#include "report/HtmlReport.h"

namespace orvpcm {

/** The `report` subcommand: its options, added to the app on construction, and its run. */
class ReportCommand : public Command {
  public:
    explicit ReportCommand(CLI::App& app);

    /** Writes the page and says where; returns the exit status. */
    int run() const override;

  private:
    ReportOptions mOptions;
    std::string mAudio = "inline";
    double mMatchMs = CompareOptions().matchSeconds * 1000;
    StreamOptions mStream;
};

}  // namespace orvpcm

#endif  // ORV_ORVPCM_REPORTCOMMAND_H
