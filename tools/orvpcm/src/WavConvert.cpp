// WAV conversion: the dump's bytes are already the WAV data of the matching subtype.

#include "WavConvert.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "OutputFile.h"
#include "UniqueFd.h"

namespace orvpcm {

namespace {

int wavSubtype(Encoding encoding) {
    switch (encoding) {
        case Encoding::Pcm8:
            return SF_FORMAT_PCM_U8;
        case Encoding::Pcm16:
            return SF_FORMAT_PCM_16;
        case Encoding::Pcm24Packed:
            return SF_FORMAT_PCM_24;
        case Encoding::Pcm32:
            return SF_FORMAT_PCM_32;
        case Encoding::Float:
            return SF_FORMAT_FLOAT;
        default:
            return 0;
    }
}

// RIFF sizes are 32-bit; larger data needs RF64.
constexpr uint64_t kWavDataLimitBytes = 0xFFFFFFFFull - 4096;

std::string outputPathFor(const DumpFile& file, const std::string& outDir) {
    const std::string name = file.baseName + ".wav";
    std::string directory = outDir;
    if (directory.empty()) {
        const size_t slash = file.path.rfind('/');
        if (slash == std::string::npos) return name;
        directory = file.path.substr(0, slash + 1);
    }
    if (directory.back() != '/') directory += '/';
    return directory + name;
}

struct SndfileCloser {
    SNDFILE* file;
    ~SndfileCloser() {
        if (file != nullptr) sf_close(file);
    }
};

void copyFrames(const WavJob& job, SNDFILE* output, const std::string& temporaryPath) {
    const DumpFile& input = job.input;
    UniqueFd source(open(input.path.c_str(), O_RDONLY | O_CLOEXEC));
    if (source.get() < 0) throw ToolError(input.path + ": " + std::strerror(errno));
    posix_fadvise(source.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    const uint64_t frameBytes = input.frameBytes();
    const uint64_t chunkBytes = std::max<uint64_t>(1, (4u << 20) / frameBytes) * frameBytes;
    std::vector<char> chunk(static_cast<size_t>(chunkBytes));
    uint64_t left = input.frameCount() * frameBytes;
    while (left > 0) {
        const size_t want = static_cast<size_t>(std::min(left, chunkBytes));
        size_t got = 0;
        while (got < want) {
            ssize_t n = read(source.get(), chunk.data() + got, want - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw ToolError(input.path + ": " + std::strerror(errno));
            if (n == 0)
                throw ToolError(input.path + ": shorter than its size; changed while read?");
            got += static_cast<size_t>(n);
        }
        if (sf_write_raw(output, chunk.data(), static_cast<sf_count_t>(want)) !=
            static_cast<sf_count_t>(want)) {
            throw ToolError(temporaryPath + ": " + sf_strerror(output));
        }
        left -= want;
    }
}

}  // namespace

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
            if (!outputs.insert(output).second) {
                throw ToolError(path + ": another input also converts to " + output);
            }
            checkOutputPath(output, force);
            jobs.push_back({std::move(file), std::move(output)});
        } catch (const ToolError& error) {
            errors.push_back(error.what());
        }
    }
    if (!errors.empty()) jobs.clear();
    return jobs;
}

void writeWav(const WavJob& job, bool force) {
    const DumpFile& input = job.input;
    SF_INFO info{};
    info.samplerate = input.stream.sampleRateHz;
    info.channels = input.stream.channelCount;
    const bool large = input.frameCount() * input.frameBytes() > kWavDataLimitBytes;
    info.format = (large ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | wavSubtype(input.stream.encoding);
    if (!sf_format_check(&info)) {
        throw ToolError(input.path + ": libsndfile cannot write " + std::to_string(info.channels) +
                        " channels at " + std::to_string(info.samplerate) + " Hz to WAV");
    }
    const std::string temporaryPath = temporaryPathFor(job.outputPath);
    try {
        SndfileCloser output{sf_open(temporaryPath.c_str(), SFM_WRITE, &info)};
        if (output.file == nullptr) {
            throw ToolError(job.outputPath + ": " + sf_strerror(nullptr));
        }
        copyFrames(job, output.file, temporaryPath);
        if (sf_close(output.file) != 0) {
            output.file = nullptr;
            throw ToolError(job.outputPath + ": could not finish the file");
        }
        output.file = nullptr;
    } catch (...) {
        unlink(temporaryPath.c_str());
        throw;
    }
    publishOutput(temporaryPath, job.outputPath, force);
}

}  // namespace orvpcm
