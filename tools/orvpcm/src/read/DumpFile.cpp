// Dump files on disk: inspecting, checking and decoding them.

#include "read/DumpFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/UniqueFd.h"
#include "read/InputPath.h"

namespace orvpcm {

namespace {

// Turns a path into a DumpFile record and later reopens the file behind it. inspectDumpFile()
// opens the path, takes size and identity from the stat result and the stream layout from the
// name, then lays the overrides on top. The frame arithmetic and requirePcm() work on that merged
// stream, not on the name's own values. openDumpInput() uses the stored path, link rule, device
// and inode to reach the same file again. Failures leave as ToolError with the path in front.
std::string systemError(const std::string& path, int error) {
    return path + ": " + std::strerror(error);
}

}  // namespace

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "dump files are little-endian and are read and copied as they are");

uint64_t DumpFile::frameBytes() const {
    // Both factors are widened first, so the product cannot overflow 32 bits. 16-bit stereo gives
    // 2 * 2 = 4; DSD and unnamed format codes have no sample size and give 0.
    return static_cast<uint64_t>(bytesPerSample(stream.encoding)) *
           static_cast<uint64_t>(stream.channelCount > 0 ? stream.channelCount : 0);
}

uint64_t DumpFile::frameCount() const {
    uint64_t frame = frameBytes();
    // The zero test guards the division. With 4-byte frames, 1003 bytes hold 250 whole frames and
    // trailingBytes() reports the other 3.
    return frame == 0 ? 0 : sizeBytes / frame;
}

uint64_t DumpFile::trailingBytes() const {
    uint64_t frame = frameBytes();
    // 0 also stands for an unknown frame size, so it proves a clean end only when frameBytes() is
    // not 0.
    return frame == 0 ? 0 : sizeBytes % frame;
}

std::optional<double> DumpFile::durationSeconds() const {
    if (frameBytes() == 0 || stream.sampleRateHz <= 0) return std::nullopt;
    // Whole frames only: 192000 bytes of 4-byte frames at 48000 Hz are 48000 frames, or 1.0 s.
    return static_cast<double>(frameCount()) / stream.sampleRateHz;
}

UniqueFd openRegularInput(const std::string& path, unsigned linkFreeTail, struct stat& status) {
    UniqueFd input = openInputPath(path, InputKind::File, linkFreeTail, status);
    // Reads of a regular file never block; plain reads keep EAGAIN out of every reader's loop.
    const int flags = fcntl(input.get(), F_GETFL);
    // A failed F_GETFL returns -1, which must not be masked and written back as flags.
    if (flags < 0 || fcntl(input.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        throw ToolError(systemError(path, errno));
    }
    return input;
}

UniqueFd openRegularInput(const std::string& path) {
    struct stat status;
    return openRegularInput(path, 0, status);
}

UniqueFd openDumpInput(const DumpFile& file) {
    struct stat status;
    UniqueFd input = openRegularInput(file.path, file.linkFreeTail, status);
    // An inode number is unique only within its device, so both have to match. This checks
    // identity, not content or size.
    if (static_cast<uint64_t>(status.st_dev) != file.device ||
        static_cast<uint64_t>(status.st_ino) != file.inode) {
        throw ToolError(file.path + ": replaced by another file while orvpcm was working");
    }
    return input;
}

DumpFile inspectDumpFile(const std::string& path, const Overrides& overrides,
                         unsigned linkFreeTail) {
    struct stat status;
    UniqueFd input = openRegularInput(path, linkFreeTail, status);

    DumpFile file;
    file.device = static_cast<uint64_t>(status.st_dev);
    file.inode = static_cast<uint64_t>(status.st_ino);
    file.path = path;
    file.linkFreeTail = linkFreeTail;
    // The mask drops the file type and keeps the permission, set-id and sticky bits.
    file.modeBits = static_cast<uint32_t>(status.st_mode & 07777);
    file.baseName = baseNameOf(path);
    file.named = parseDumpName(file.baseName);
    // named stays as parsed; only the copy in stream takes the overrides below.
    file.stream = file.named;
    file.sizeBytes = static_cast<uint64_t>(status.st_size);
    if (overrides.sampleRateHz > 0) file.stream.sampleRateHz = overrides.sampleRateHz;
    if (overrides.channelCount > 0) file.stream.channelCount = overrides.channelCount;
    if (overrides.encoding) {
        file.stream.encoding = *overrides.encoding;
        // Replaced together with the encoding, so a code read from the name cannot survive next to
        // an encoding it does not belong to.
        file.stream.formatCode = overrides.formatCode;
    }
    return file;
}

void requirePcm(const DumpFile& file, bool needRate) {
    const Descriptor& stream = file.stream;
    // DSD and Other are known encodings without a sample size, so the search for missing values
    // below would not catch them.
    if (stream.encoding == Encoding::Dsd) {
        throw ToolError(file.path + ": DSD holds no PCM samples; orvpcm cannot read it");
    }
    if (stream.encoding == Encoding::Other) {
        throw ToolError(file.path + ": format code " + std::to_string(stream.formatCode) +
                        " has no sample coding orvpcm knows; give --format");
    }
    // Everything missing is gathered first, so that one message names all the options to add.
    std::vector<std::pair<const char*, const char*>> missing;
    if (needRate && stream.sampleRateHz <= 0) missing.emplace_back("the sample rate", "--rate");
    if (stream.encoding == Encoding::Unknown) missing.emplace_back("the encoding", "--format");
    if (stream.channelCount <= 0) missing.emplace_back("the channel count", "--channels");
    std::string what;
    std::string options;
    for (size_t i = 0; i < missing.size(); ++i) {
        // The same separator goes into both lists, keeping them parallel: three entries read "a, b
        // and c", two read "a and b".
        const char* separator = i == 0 ? "" : (i + 1 == missing.size() ? " and " : ", ");
        what += separator + std::string(missing[i].first);
        options += separator + std::string(missing[i].second);
    }
    if (!missing.empty()) {
        throw ToolError(file.path + ": the name does not give " + what + "; give " + options);
    }
    if (stream.channelCount > kMaxChannelCount) {
        throw ToolError(file.path + ": " + std::to_string(stream.channelCount) +
                        " channels is more than orvpcm reads (1 to " +
                        std::to_string(kMaxChannelCount) + "); give --channels");
    }
    // Checked even when needRate is false: an absent rate then passes, but an excessive one does
    // not.
    if (stream.sampleRateHz > kMaxSampleRateHz) {
        throw ToolError(file.path + ": " + std::to_string(stream.sampleRateHz) +
                        " Hz is more than orvpcm reads (1 to " + std::to_string(kMaxSampleRateHz) +
                        " Hz); give --rate");
    }
}

std::string partialFrameWarning(const DumpFile& file) {
    uint64_t trailing = file.trailingBytes();
    if (trailing == 0) return "";
    return file.path + ": ends with " + std::to_string(trailing) + " byte" +
           (trailing == 1 ? "" : "s") + " of a partial frame (a frame is " +
           std::to_string(file.frameBytes()) + " bytes); dropped";
}

std::string durationText(const DumpFile& file) {
    std::optional<double> seconds = file.durationSeconds();
    if (!seconds) return "-";
    // Large enough for any 64-bit frame count at 1 Hz: 20 digits, ".000 s" and the terminator take
    // 27 bytes.
    char text[32];
    snprintf(text, sizeof(text), "%.3f s", *seconds);
    return text;
}

}  // namespace orvpcm
