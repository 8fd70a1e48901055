// `orvpcm wav`: converts dump files to WAV files, beside them or in one directory.

#include "commands/WavCommand.h"

#include <cstdio>

#include "base/ExitStatus.h"
#include "base/PrintableText.h"
#include "write/Console.h"
#include "write/WavConvert.h"

namespace orvpcm {

// Converts dump files to WAV in two phases. run() first plans a job for each input and works out
// its frame range, gathering the errors of both steps; only when there are none does it start
// writing. That order lets a bad input or time range stop the whole batch before the first file is
// written.
WavCommand::WavCommand(CLI::App& app)
    : Command(app, "wav",
              "Convert dump files to WAV files <base name>.wav, beside them or in -o DIR") {
    mCommand->add_option("FILE", mInputs, "Dump files")->required();
    mCommand->add_option("-o,--output-dir", mOutputDirectory, "Directory for the WAV files")
            ->check(CLI::ExistingDirectory)
            ->option_text("DIR");
    mCommand->add_flag("-f,--force", mForce, "Replace existing WAV files");
    mCommand->add_flag("--keep-dirs", mKeepDirectories,
                       "With -o DIR: keep each input's directories as given under DIR (rec_1/x.pcm "
                       "to DIR/rec_1/x.wav), making them as needed")
            ->needs("--output-dir");
    mRange.addTo(mCommand);
    mStream.addTo(mCommand);
}

int WavCommand::run() const {
    std::vector<std::string> errors;
    // Problems are added to errors instead of ending the plan, so the user sees them together.
    std::vector<WavJob> jobs = planWav(mInputs, mOutputDirectory, mStream.overrides(), mForce,
                                       errors, mKeepDirectories);
    // planWav() made sure every input has a rate, which is all the range needs.
    for (WavJob& job : jobs) {
        // Caught per job, so each input with a bad --start is reported, not just the first.
        try {
            job.range = mRange.framesOf(job.input);
        } catch (const ToolError& error) {
            errors.push_back(error.what());
        }
    }
    if (!errors.empty()) {
        for (const std::string& error : errors) printError(error);
        printError("nothing written");
        return kExitFailure;
    }
    // Unlike planning, writing stops at the first failure, and later jobs are not tried.
    for (const WavJob& job : jobs) {
        uint64_t frames = 0;
        try {
            frames = writeWav(job, mForce);
        } catch (const ToolError& error) {
            printError(error.what());
            return kExitFailure;
        }
        printWarning(partialFrameWarning(job.input));
        // The length comes from the frames written, not the input's size: 24000 frames at 48000 Hz
        // print as 0.500 s.
        printf("%s -> %s (%llu frames, %.3f s)\n", printable(job.input.path).c_str(),
               printable(job.outputPath).c_str(), static_cast<unsigned long long>(frames),
               static_cast<double>(frames) / job.input.stream.sampleRateHz);
    }
    return kExitSuccess;
}

}  // namespace orvpcm
