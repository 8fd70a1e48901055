// WAV conversion: the dump's bytes are already the WAV data of the matching coding.

#include "write/WavConvert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <stdexcept>

#include "base/PrintableText.h"
#include "write/OutputFile.h"

#ifndef ORVPCM_VERSION
// Used when the build defines no version. It has to be a string literal, since wavFormatOf() joins
// it to "orvpcm " by literal concatenation.
#define ORVPCM_VERSION "0"
#endif

namespace orvpcm {

namespace {

// Copying in blocks of about this size keeps memory flat and the system calls few.
constexpr size_t kCopyBlockBytes = 4u << 20;

// An empty directory gives the bare name, which keeps a relative path relative instead of turning
// it into "/name". A slash already at the end is not doubled.
std::string joinPath(std::string directory, const std::string& name) {
    if (directory.empty()) return name;
    if (directory.back() != '/') directory += '/';
    return directory + name;
}

// Without an output directory the WAV goes beside its input: "rec_1/a.pcm" gives "rec_1/a.wav",
// and the slash is kept so that a file in "/" stays there. With one, an empty kept directory is
// harmless: joining "out" and "" gives "out/", and the name then follows without a second slash.
std::string outputPathFor(const DumpFile& file, const std::string& outDir,
                          const std::string& keptDirectory) {
    const std::string name = file.baseName + ".wav";
    if (outDir.empty()) {
        const size_t slash = file.path.rfind('/');
        if (slash == std::string::npos) return name;
        return file.path.substr(0, slash + 1) + name;
    }
    return joinPath(joinPath(outDir, keptDirectory), name);
}

// Splits at slashes and drops empty and "." parts, so "/rec//./one/" gives "rec" and "one". A ".."
// is passed on for the caller to judge. The loop also runs with start equal to the size, where it
// sees one last empty part and then ends.
std::vector<std::string> partsOf(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        const std::string part = path.substr(start, slash - start);
        if (!part.empty() && part != ".") parts.push_back(part);
        start = slash + 1;
    }
    return parts;
}

// The directories of @p inputPath as given, to keep under the output directory: "" for a file in
// the working directory. Throws ToolError for a ".." part, which would leave the output directory.
std::string keptDirectoryOf(const std::string& inputPath) {
    const size_t slash = inputPath.rfind('/');
    if (slash == std::string::npos) return "";
    std::string kept;
    // The file name is cut off first, so only directories are judged. The result is always
    // relative: "/data/rec_1/a.pcm" keeps "data/rec_1", and "./a.pcm" keeps nothing. Any ".." is
    // refused, even in "a/../b", where it would not climb out.
    for (const std::string& part : partsOf(inputPath.substr(0, slash))) {
        if (part == "..") {
            throw ToolError(inputPath +
                            ": --keep-dirs keeps the directories as given, and \"..\" would "
                            "leave the output directory; name the input from a directory above it");
        }
        kept = joinPath(kept, part);
    }
    return kept;
}

// Before anything is written: the kept directories that exist must be directories (not links),
// and the deepest one that exists must be writable.
void checkKeptDirectories(const std::string& outDir, const std::string& keptDirectory) {
    std::string path = outDir;
    for (const std::string& part : partsOf(keptDirectory)) {
        const std::string next = joinPath(path, part);
        struct stat status;
        // lstat() reports a link itself rather than its target, so a link to a directory fails the
        // directory test below.
        if (lstat(next.c_str(), &status) != 0) {
            if (errno != ENOENT) throw ToolError(next + ": " + std::strerror(errno));
            // At the first missing part, path is the deepest directory that exists, and the next
            // one has to be made in it. Everything further down is missing too, so the walk can
            // stop. An output directory that does not exist is also reported here, since access()
            // fails on it.
            if (access(path.c_str(), W_OK) != 0) {
                throw ToolError(next + ": cannot make it in " + path + ": " + std::strerror(errno));
            }
            return;
        }
        if (!S_ISDIR(status.st_mode)) throw ToolError(next + ": not a directory");
        path = next;
    }
}

// Opens the output directory, then each kept directory through its parent's descriptor, making
// the missing ones; a link in their place is refused, not followed.
UniqueFd openKeptDirectory(const std::string& outDir, const std::string& keptDirectory) {
    // O_PATH is enough because the descriptor only serves as the starting point for mkdirat() and
    // openat(). The output directory itself may be a link; O_NOFOLLOW applies only to the parts
    // beneath it.
    UniqueFd directory(open(outDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0) throw ToolError(outDir + ": " + std::strerror(errno));
    std::string path = outDir;
    for (const std::string& part : partsOf(keptDirectory)) {
        path = joinPath(path, part);
        // Making comes first and EEXIST is accepted, so a directory left by an earlier job, or
        // made by another process meanwhile, does no harm. Whatever holds the name, the openat()
        // below decides whether it is a real directory.
        if (mkdirat(directory.get(), part.c_str(), 0777) != 0 && errno != EEXIST) {
            throw ToolError(path + ": " + std::strerror(errno));
        }
        UniqueFd inner(openat(directory.get(), part.c_str(),
                              O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (inner.get() < 0) {
            throw ToolError(path + (errno == ENOTDIR || errno == ELOOP
                                            ? std::string(": not a directory")
                                            : ": " + std::string(std::strerror(errno))));
        }
        // The next part is now looked up in the directory just opened, so renaming a parent in the
        // meantime cannot redirect it.
        directory = std::move(inner);
    }
    return directory;
}

}  // namespace

// Fields that are not set leave no trace, so a descriptor with none gives an empty comment. The
// label must stay last: it may hold spaces, and a reader can then take all that follows "label="
// as its value.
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
        // Every other encoding counts as signed integers, with the width set below from its sample
        // size; a new encoding of another nature needs its own case.
        default:
            format.coding = WavCoding::Signed;
            break;
    }
    format.bitsPerSample = bytesPerSample(file.stream.encoding) * 8;
    format.channelCount = file.stream.channelCount;
    format.sampleRateHz = file.stream.sampleRateHz;
    // Counts the frames to be converted, not the whole file: 100 frames of 4 bytes give 400.
    // writeWav() must copy exactly this many bytes.
    format.dataBytes = frames * file.frameBytes();
    format.comment = descriptorComment(file.stream);
    format.title = printable(file.baseName);
    format.software = "orvpcm " ORVPCM_VERSION;
    return format;
}

// Each input is checked inside its own try, so one bad input does not hide the errors of the rest.
std::vector<WavJob> planWav(const std::vector<std::string>& inputs, const std::string& outDir,
                            const Overrides& overrides, bool force,
                            std::vector<std::string>& errors, bool keepDirectories) {
    std::vector<WavJob> jobs;
    std::set<std::string> outputs;
    // Without an output directory each WAV lands beside its input, so there is nothing to keep.
    const bool keep = keepDirectories && !outDir.empty();
    for (const std::string& path : inputs) {
        try {
            DumpFile file = inspectDumpFile(path, overrides);
            requirePcm(file, true);
            const std::string kept = keep ? keptDirectoryOf(path) : std::string();
            std::string output = outputPathFor(file, outDir, kept);
            // Two inputs such as a/x.pcm and b/x.pcm would both become out/x.wav. The hint appears
            // only where --keep-dirs would help, by giving out/a/x.wav and out/b/x.wav.
            if (!outputs.insert(output).second) {
                throw ToolError(path + ": another input also converts to " + output +
                                (outDir.empty() || keep ? "" : " (--keep-dirs keeps them apart)"));
            }
            if (kept.empty()) {
                checkOutputPath(output, force);
            } else {
                checkKeptDirectories(outDir, kept);
                struct stat status;
                // The output can only exist already if its directory does; otherwise writeWav()
                // makes the directory later.
                if (stat(joinPath(outDir, kept).c_str(), &status) == 0) {
                    checkOutputPath(output, force);
                }
            }
            WavJob job{std::move(file), std::move(output), {}, {}, {}};
            // writeWav() chooses how to open the output by keptDirectory being empty or not, so
            // the two fields are set together.
            if (!kept.empty()) {
                job.outputRoot = outDir;
                job.keptDirectory = kept;
            }
            jobs.push_back(std::move(job));
        } catch (const ToolError& error) {
            errors.push_back(error.what());
        }
    }
    // All or nothing: a single error empties the plan, including one that was in the list before
    // the call.
    if (!errors.empty()) jobs.clear();
    return jobs;
}

uint64_t writeWav(const WavJob& job, bool force) {
    const DumpFile& input = job.input;
    // Whole frames per block, at least one even if a frame were larger than the block; 4-byte
    // frames give 1048576.
    const size_t blockFrames =
            std::max<size_t>(1, kCopyBlockBytes / static_cast<size_t>(input.frameBytes()));
    FrameReader reader(input, job.range, blockFrames);
    const uint64_t frames = reader.rangeFrameCount();
    const WavFormat format = wavFormatOf(input, frames);
    std::string header;
    try {
        // Built before the output is opened, so a format that WAV cannot express fails without
        // touching the output directory.
        header = wavHeader(format);
    } catch (const std::invalid_argument& error) {
        throw ToolError(input.path + ": no WAV file can hold " +
                        std::to_string(format.channelCount) + " channels at " +
                        std::to_string(format.sampleRateHz) + " Hz: " + error.what());
    }
    // The WAV file is readable by whom the dump is, never more.
    std::unique_ptr<OutputFile> opened;
    if (job.keptDirectory.empty()) {
        opened = std::make_unique<OutputFile>(job.outputPath, force,
                                              OutputFile::Temporary::Automatic,
                                              static_cast<mode_t>(input.modeBits));
    } else {
        // Makes missing directories now and names the file relative to the descriptor of the last
        // one, so the path is not walked again by name.
        opened = std::make_unique<OutputFile>(openKeptDirectory(job.outputRoot, job.keptDirectory),
                                              input.baseName + ".wav", job.outputPath, force,
                                              OutputFile::Temporary::Automatic,
                                              static_cast<mode_t>(input.modeBits));
    }
    OutputFile& output = *opened;
    output.write(header.data(), header.size());
    uint64_t written = 0;
    while (reader.next()) {
        output.write(reader.bytes(), reader.frames() * reader.frameBytes());
        written += reader.frames();
    }
    // The header already states the size for all the frames, so a short read must fail here,
    // before commit() lets the file appear.
    if (written != frames)
        throw ToolError(input.path + ": shorter than its size; changed while read?");
    // Comes from the same format as the header and follows the samples directly; commit() comes
    // last, once every byte is written.
    const std::string trailer = wavTrailer(format);
    output.write(trailer.data(), trailer.size());
    output.commit();
    return frames;
}

}  // namespace orvpcm
