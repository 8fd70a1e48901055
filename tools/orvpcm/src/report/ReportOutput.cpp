// The report's page writer, its scratch directory and the audio it inlines.

#include "report/ReportOutput.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "read/FrameReader.h"
#include "write/HtmlText.h"
#include "write/WavConvert.h"
#include "write/WavHeader.h"

namespace orvpcm {

// Moves the page to its output in bounded pieces and supplies what goes into it: nonce, scratch
// paths, file contents and WAV audio as base64. Text gathers in PageWriter's buffer, which empties
// itself only once it reaches kFlushBytes; no destructor does it, so the page's end needs a last
// explicit flush(). playable() decides beforehand which dumps writeInlineWav() may be given.
void PageWriter::flush() {
    mOutput.write(mBuffer.data(), mBuffer.size());
    mBuffer.clear();
}

ScratchDirectory::ScratchDirectory() {
    const char* base = getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp() replaces the X's in place, so the pattern holds
    // the real path only after the call.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/orvpcm-report-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw ToolError(pattern + ": cannot make a scratch directory: " + std::strerror(errno));
    }
    mPath = pattern;
}

ScratchDirectory::~ScratchDirectory() {
    // rmdir() removes only an empty directory, so the files go first; a name handed out but never
    // created just fails to unlink.
    for (const std::string& file : mFiles) unlink(file.c_str());
    rmdir(mPath.c_str());
}

std::string ScratchDirectory::file(const std::string& name) {
    // Only records the name and creates nothing; whoever asked for the path writes the file.
    mFiles.push_back(mPath + "/" + name);
    return mFiles.back();
}

std::string makeNonce() {
    // 18 is a multiple of 3, so the base64 is 24 characters with no "=" padding.
    unsigned char bytes[18];
    size_t got = 0;
    while (got < sizeof(bytes)) {
        // May return fewer bytes than asked for or be interrupted, hence the loop.
        const ssize_t n = getrandom(bytes + got, sizeof(bytes) - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw ToolError(std::string("no random bytes: ") + std::strerror(errno));
        got += static_cast<size_t>(n);
    }
    std::string nonce = base64(std::string_view(reinterpret_cast<char*>(bytes), sizeof(bytes)));
    std::replace(nonce.begin(), nonce.end(), '+', '-');
    std::replace(nonce.begin(), nonce.end(), '/', '_');
    return nonce;
}

std::string readSmallFile(const std::string& path) {
    UniqueFd input = openRegularInput(path);
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(input.get(), buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw ToolError(path + ": " + std::strerror(errno));
        if (n == 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
}

UniqueFd openWithoutFollowing(const std::string& path) {
    UniqueFd input(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
    struct stat status;
    // Asks the open descriptor, not the path, so the type checked is that of the very file that
    // will be read.
    if (input.get() < 0 || fstat(input.get(), &status) != 0) {
        throw ToolError(path + ": " + std::strerror(errno));
    }
    if (!S_ISREG(status.st_mode)) throw ToolError(path + ": not a regular file");
    // Reads of a regular file never block; plain reads keep EAGAIN out of the reader's loop.
    const int flags = fcntl(input.get(), F_GETFL);
    if (flags < 0 || fcntl(input.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        throw ToolError(path + ": " + std::strerror(errno));
    }
    return input;
}

std::string wavProblem(const DumpFile& file) {
    try {
        // Called only for its exception; the header itself is dropped.
        wavHeader(wavFormatOf(file, file.frameCount()));
        return "";
    } catch (const std::invalid_argument& error) {
        return std::string("no WAV file can hold this stream: ") + error.what();
    }
}

bool playable(const DumpFile& file) {
    try {
        // Comes first because wavProblem() expects a file that has passed it.
        requirePcm(file, true);
    } catch (const ToolError&) {
        return false;
    }
    return wavProblem(file).empty();
}

void writeInlineWav(PageWriter& page, const DumpFile& file) {
    // Blocks of about 1 MiB: 4-byte frames give 262144 per block, and a frame larger than that
    // still gives 1.
    FrameReader reader(file, {}, std::max<size_t>(1, (1 << 20) / file.frameBytes()));
    const WavFormat wav = wavFormatOf(file, reader.rangeFrameCount());
    const std::string header = wavHeader(wav);  // playable(): it can be made
    // One encoder serves header, samples and trailer: base64 turns 3 bytes into 4 characters, so
    // bytes left over from one piece must join the next, and finish() may come only at the very
    // end.
    Base64Encoder encoder;
    std::string text;
    encoder.feed(header.data(), header.size(), text);
    uint64_t frames = 0;
    while (reader.next()) {
        encoder.feed(reader.bytes(), reader.frames() * reader.frameBytes(), text);
        frames += reader.frames();
        page << text;
        text.clear();
    }
    // The header, already written, states the full length, so a short read would leave it wrong;
    // the throw abandons a page that is partly written.
    if (frames != reader.rangeFrameCount()) {
        throw ToolError(file.path + ": shorter than its size; changed while read?");
    }
    const std::string trailer = wavTrailer(wav);
    encoder.feed(trailer.data(), trailer.size(), text);
    encoder.finish(text);
    page << text;
}

}  // namespace orvpcm
