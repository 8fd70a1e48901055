// `orvpcm report`: one HTML page showing every stream of a reproduction.
#ifndef ORV_ORVPCM_REPORTCOMMAND_H
#define ORV_ORVPCM_REPORTCOMMAND_H

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "commands/StreamOptions.h"
#include "report/HtmlReport.h"

namespace orvpcm {

/** The `report` subcommand: its options, added to the app on construction, and its run. */
class ReportCommand {
  public:
    explicit ReportCommand(CLI::App& app);

    bool parsed() const { return mCommand->parsed(); }
    /** Writes the page and says where; returns the exit status. */
    int run() const;

  private:
    CLI::App* mCommand;
    ReportOptions mOptions;
    std::string mAudio = "inline";
    double mMatchMs = CompareOptions().matchSeconds * 1000;
    StreamOptions mStream;
};

}  // namespace orvpcm

#endif  // ORV_ORVPCM_REPORTCOMMAND_H
