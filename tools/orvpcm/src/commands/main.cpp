// orvpcm: lists, converts, measures and draws the library's PCM dump files, reading the stream's
// rate, encoding and channel count from each file's name.

#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "base/ExitStatus.h"
#include "commands/Command.h"
#include "commands/CompareCommand.h"
#include "commands/HelpFormatter.h"
#include "commands/ListCommand.h"
#include "commands/PlotCommand.h"
#include "commands/ReportCommand.h"
#include "commands/StatsCommand.h"
#include "commands/WavCommand.h"
#include "write/Console.h"

#ifndef ORVPCM_VERSION
#define ORVPCM_VERSION "0"
#endif

namespace orvpcm {

namespace {

std::string subcommandNames(CLI::App& app) {
    std::string names;
    for (const CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
        names += (names.empty() ? "" : ", ") + command->get_name();
    }
    return names;
}

// CLI11 only says "A subcommand is required" when the first word names none: say which word,
// and what the subcommands are. The top level takes no option with a value, so the first word
// that is no option is the subcommand.
int checkSubcommand(CLI::App& app, int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (!word.empty() && word[0] == '-') continue;
        for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
            if (command->check_name(word)) return kExitSuccess;
        }
        printError(word + ": no such subcommand; the subcommands are " + subcommandNames(app) +
                   " (orvpcm --help says more)");
        return kExitUsage;
    }
    return kExitSuccess;
}

// Help and --version exit with 0 as CLI11 prints them; every other parse error is a usage error,
// said as the tool's other errors are.
int exitOnParseError(CLI::App& app, const CLI::ParseError& error) {
    if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(error);
    std::string command = "orvpcm";
    for (const CLI::App* sub : app.get_subcommands()) command += " " + sub->get_name();
    if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr && command == "orvpcm") {
        printError("no subcommand given; the subcommands are " + subcommandNames(app) +
                   " (orvpcm --help says more)");
    } else {
        printError(std::string(error.what()) + " (" + command + " --help says more)");
    }
    return kExitUsage;
}

}  // namespace

int run(int argc, char** argv) {
    CLI::App app{
            "orvpcm: list, convert, measure and draw PCM dump files, reading the sample "
            "rate, encoding and channel count from each file's name.",
            "orvpcm"};
    app.formatter(std::make_shared<HelpFormatter>());
    app.set_version_flag("--version", std::string("orvpcm ") + ORVPCM_VERSION);
    app.require_subcommand(1);
    app.footer(
            "Exit status: 0 done; 1 an input could not be read or an output written (nothing is "
            "changed then); 2 a wrong command line; 3 stats --fail-on found such events.");

    // In the order the help lists them.
    const std::unique_ptr<Command> commands[] = {
            std::make_unique<ListCommand>(app),  std::make_unique<WavCommand>(app),
            std::make_unique<StatsCommand>(app), std::make_unique<CompareCommand>(app),
            std::make_unique<PlotCommand>(app),  std::make_unique<ReportCommand>(app)};

    if (const int status = checkSubcommand(app, argc, argv); status != kExitSuccess) return status;
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return exitOnParseError(app, error);
    }

    // The app requires one subcommand, so the parse has named one.
    for (const std::unique_ptr<Command>& command : commands) {
        if (command->parsed()) return command->run();
    }
    return kExitUsage;
}

}  // namespace orvpcm

int main(int argc, char** argv) {
    return orvpcm::run(argc, argv);
}
