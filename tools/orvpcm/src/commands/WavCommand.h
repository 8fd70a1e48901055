// `orvpcm wav`: dump files converted to WAV files.
#ifndef ORV_ORVPCM_WAVCOMMAND_H
#define ORV_ORVPCM_WAVCOMMAND_H

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "commands/Command.h"
#include "commands/StreamOptions.h"
#include "commands/TimeRangeOptions.h"

namespace orvpcm {

/** The `wav` subcommand: its options, added to the app on construction, and its run. */
class WavCommand : public Command {
  public:
    explicit WavCommand(CLI::App& app);

    /** Plans every conversion, then writes each WAV file and says where it went; writes nothing
     * when any input cannot be planned. Returns the exit status. */
    int run() const override;

  private:
    std::vector<std::string> mInputs;
    std::string mOutputDirectory;
    bool mForce = false;
    bool mKeepDirectories = false;
    TimeRangeOptions mRange;
    StreamOptions mStream;
};

}  // namespace orvpcm

#endif  // ORV_ORVPCM_WAVCOMMAND_H
