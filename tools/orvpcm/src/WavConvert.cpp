// WAV conversion: the dump's bytes are already the WAV data of the matching coding.

#include "WavConvert.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "OutputFile.h"
#include "PrintableText.h"

#ifndef ORVPCM_VERSION
// Converts dumps to WAV in two stages. planWav inspects the inputs and settles the output paths,
// handing out jobs only if there is no error at all; writeWav then carries out one job. The sample
// bytes are copied unchanged between a header and a trailer, both built from the one WavFormat
// that wavFormatOf derives from the dump. The fallback version here ends up in that format's
// software text.
#define ORVPCM_VERSION "0"
#endif

namespace orvpcm {

namespace {

// Copying in blocks of about this size keeps memory flat and the system calls few.
constexpr size_t kCopyBlockBytes = 4u << 20;

// An empty outDir means the input's own directory: "a/b.raw" with base name "b" gives "a/b.wav",
// and a path without a slash gives just "b.wav".
std::string outputPathFor(const DumpFile& file, const std::string& outDir) {
    const std::string name = file.baseName + ".wav";
    std::string directory = outDir;
    if (directory.empty()) {
        const size_t slash = file.path.rfind('/');
        if (slash == std::string::npos) return name;
        // The slash is kept, so that a file directly under the root still gets "/" and not an
        // empty directory.
        directory = file.path.substr(0, slash + 1);
    }
    if (directory.back() != '/') directory += '/';
    return directory + name;
}

}  // namespace

// Space-separated key=value pairs; fields the descriptor lacks are left out, so the result may be
// empty.
std::string descriptorComment(const Descriptor& stream) {
    std::string comment;
    auto add = [&](const char* key, const std::string& value) {
        comment += (comment.empty() ? "" : " ") + std::string(key) + "=" + value;
    };
    if (stream.use) add("use", kUseNames[*stream.use]);
    if (stream.point) add("point", kPointNames[*stream.point]);
    if (stream.label) add("label", printable(*stream.label));
    return comment;
}

WavFormat wavFormatOf(const DumpFile& file, uint64_t frames) {
    WavFormat format;
    switch (file.stream.encoding) {
        case Encoding::Pcm8:
            format.coding = WavCoding::Unsigned8;
            break;
        case Encoding::Float:
            format.coding = WavCoding::Float32;
            break;
        default:
            format.coding = WavCoding::Signed;
            break;
    }
    format.bitsPerSample = bytesPerSample(file.stream.encoding) * 8;
    format.channelCount = file.stream.channelCount;
    format.sampleRateHz = file.stream.sampleRateHz;
    // Only whole frames count: 48000 frames of 4 bytes give 192000.
    format.dataBytes = frames * file.frameBytes();
    format.comment = descriptorComment(file.stream);
    format.title = printable(file.baseName);
    format.software = "orvpcm " ORVPCM_VERSION;
    return format;
}

std::vector<WavJob> planWav(const std::vector<std::string>& inputs, const std::string& outDir,
                            const Overrides& overrides, bool force,
                            std::vector<std::string>& errors) {
    std::vector<WavJob> jobs;
    std::set<std::string> outputs;
    for (const std::string& path : inputs) {
        try {
            DumpFile file = inspectDumpFile(path, overrides);
            requirePcm(file, true);
            std::string output = outputPathFor(file, outDir);
            // Inputs from different directories can share a base name and so collide in one
            // outDir. This is an error even with force, as the second would replace the first.
            if (!outputs.insert(output).second) {
                throw ToolError(path + ": another input also converts to " + output);
            }
            checkOutputPath(output, force);
            jobs.push_back({std::move(file), std::move(output), {}});
        } catch (const ToolError& error) {
            errors.push_back(error.what());
        }
    }
    // Errors are gathered over all inputs first, so one run reports them together. Entries already
    // in errors on entry also empty the plan.
    if (!errors.empty()) jobs.clear();
    return jobs;
}

uint64_t writeWav(const WavJob& job, bool force) {
    const DumpFile& input = job.input;
    // At least one frame, even if a frame is larger than the block; 4-byte frames give 1048576 per
    // block.
    const size_t blockFrames =
            std::max<size_t>(1, kCopyBlockBytes / static_cast<size_t>(input.frameBytes()));
    FrameReader reader(input, job.range, blockFrames);
    const uint64_t frames = reader.rangeFrameCount();
    const WavFormat format = wavFormatOf(input, frames);
    std::string header;
    // Built before the output is opened, so a format that WAV cannot hold fails without creating a
    // file. The exception becomes a ToolError naming the input.
    try {
        header = wavHeader(format);
    } catch (const std::invalid_argument& error) {
        throw ToolError(input.path + ": no WAV file can hold " +
                        std::to_string(format.channelCount) + " channels at " +
                        std::to_string(format.sampleRateHz) + " Hz: " + error.what());
    }
    // The WAV file is readable by whom the dump is, never more.
    OutputFile output(job.outputPath, force, OutputFile::Temporary::Automatic,
                      static_cast<mode_t>(input.modeBits));
    output.write(header.data(), header.size());
    uint64_t written = 0;
    while (reader.next()) {
        output.write(reader.bytes(), reader.frames() * reader.frameBytes());
        written += reader.frames();
    }
    // The header already states the size for this many frames, so a shorter copy must not reach
    // commit().
    if (written != frames)
        throw ToolError(input.path + ": shorter than its size; changed while read?");
    const std::string trailer = wavTrailer(format);
    output.write(trailer.data(), trailer.size());
    output.commit();
    return frames;
}

}  // namespace orvpcm
