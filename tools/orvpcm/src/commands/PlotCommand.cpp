// The plot subcommand's options and run.

#include "commands/PlotCommand.h"

#include <cstdio>

#include "analyse/PcmStats.h"
#include "base/PrintableText.h"
#include "commands/DetectorOptions.h"
#include "commands/PngFileOption.h"
#include "write/Console.h"
#include "write/OutputFile.h"

namespace orvpcm {

// Draws one dump into one PNG. run() first puts the file and the output path through their checks,
// then copies the parsed options, adds the time range, the frequency axis and, with --events, a
// callback that finds the marks, and hands all of it to writePlot(). A ToolError from any of these
// steps is printed and gives status 1; the line naming the picture appears only on success.
PlotCommand::PlotCommand(CLI::App& app)
    : Command(app, "plot", "Draw a PNG: per channel a level lane in dBFS and a spectrogram") {
    mCommand->add_option("FILE", mInput, "Dump file")->required();
    mCommand->add_option("-o,--output", mOutput, "PNG file to write")
            ->required()
            ->check(pngFileName())
            ->option_text("FILE");
    mCommand->add_flag("-f,--force", mForce, "Replace an existing PNG file");
    mCommand->add_option("--width", mOptions.widthPx, "Width in pixels")
            ->check(CLI::Range(kMinPlotWidthPx, kMaxPlotSidePx))
            ->capture_default_str();
    // No default is captured, since it depends on the channel count: 104 + 360 * 2 makes 824
    // pixels for a stereo dump.
    mCommand->add_option("--height", mOptions.heightPx,
                         "Height in pixels (default: 104 + 360 per channel)")
            ->check(CLI::Range(1, kMaxPlotSidePx));
    mCommand->add_option("--frequency-axis", mFrequencyAxis,
                         "Spectrogram frequency axis: log (default) or linear")
            ->check(CLI::IsMember({"log", "linear"}))
            ->option_text("log|linear");
    mCommand->add_flag("--events", mEvents,
                       "Mark the clicks, dropouts, skips and repeats that stats finds (a second "
                       "pass, on a thread of its own)");
    mRange.addTo(mCommand);
    mStream.addTo(mCommand);
    addDetectorOptions(mCommand, mThresholds);
}

int PlotCommand::run() const {
    try {
        DumpFile file = inspectDumpFile(mInput, mStream.overrides());
        requirePcm(file, true);
        checkOutputPath(mOutput, mForce);
        PlotOptions options = mOptions;
        options.range = mRange.framesOf(file);
        // The option's IsMember check lets only log and linear through, so anything but linear
        // means log here.
        options.frequencyAxis =
                mFrequencyAxis == "linear" ? FrequencyAxis::Linear : FrequencyAxis::Log;
        if (mEvents) {
            // The range and thresholds are copied but file is held by reference, so the callback
            // must not be called after run() returns.
            options.findMarks = [&file, range = options.range, thresholds = mThresholds] {
                std::vector<PlotMark> marks;
                // Events count channels from 1 and marks from 0: channel 2 becomes 1, and channel
                // 0 becomes -1.
                for (const Event& event : analyzeFile(file, range, thresholds).events) {
                    // Channel 0 is every channel: kAllChannels.
                    marks.push_back({event.frame, event.channel - 1, eventKindName(event.kind)});
                }
                return marks;
            };
        }
        printWarning(partialFrameWarning(file));
        writePlot(file, options, mOutput, mForce);
        printf("%s -> %s\n", printable(mInput).c_str(), printable(mOutput).c_str());
        return 0;
    } catch (const ToolError& error) {
        printError(error.what());
        return 1;
    }
}

}  // namespace orvpcm
