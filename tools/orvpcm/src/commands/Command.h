// The shape of every orvpcm subcommand.
#ifndef ORV_ORVPCM_COMMAND_H
#define ORV_ORVPCM_COMMAND_H

#include <string>

#include <CLI/CLI.hpp>

namespace orvpcm {

/**
 * One subcommand. Made before the command line is parsed, it adds itself and its options to the
 * app; after the parse, the one the command line named runs. Not thread-safe.
 */
class Command {
  public:
    virtual ~Command() = default;
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    /** Whether the command line named this subcommand. */
    bool parsed() const { return mCommand->parsed(); }
    /** Does the subcommand's work, printing its results and errors; returns the exit status. */
    virtual int run() const = 0;

  protected:
    /** Adds the subcommand @p name, summed up by @p description, to @p app. */
    Command(CLI::App& app, const std::string& name, const std::string& description)
        : mCommand(app.add_subcommand(name, description)) {}

    CLI::App* mCommand; /**< the subcommand's parser, owned by the app */
};

}  // namespace orvpcm

#endif  // ORV_ORVPCM_COMMAND_H
