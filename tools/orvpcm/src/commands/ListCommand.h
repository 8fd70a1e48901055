// `orvpcm ls`: the dump files of dump directories, one row each, or grouped by stream.
#ifndef ORV_ORVPCM_LISTCOMMAND_H
#define ORV_ORVPCM_LISTCOMMAND_H

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "commands/Command.h"
#include "commands/StreamOptions.h"

namespace orvpcm {

/** The `ls` subcommand: its options, added to the app on construction, and its run. */
class ListCommand : public Command {
  public:
    explicit ListCommand(CLI::App& app);

    /** Lists every directory given and prints the listing; returns the exit status. */
    int run() const override;

  private:
    std::vector<std::string> mDirectories{"."};
    bool mJson = false;
    bool mPipeline = false;
    StreamOptions mStream;
};

}  // namespace orvpcm

#endif  // ORV_ORVPCM_LISTCOMMAND_H
