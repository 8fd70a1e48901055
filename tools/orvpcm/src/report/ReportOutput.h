// The pieces `orvpcm report` writes its page with: the page in pieces, a scratch directory, the
// audio streamed in as base64, and the files it reads whole.
#ifndef ORV_ORVPCM_REPORTOUTPUT_H
#define ORV_ORVPCM_REPORTOUTPUT_H

#include <cstdint>
#include <string>
#include <vector>

#include "base/UniqueFd.h"
#include "read/DumpFile.h"
#include "write/OutputFile.h"

namespace orvpcm {

/** The page, handed to its OutputFile in pieces of about kFlushBytes. Not thread-safe; does file
 * I/O; write failures throw ToolError. */
class PageWriter {
  public:
    static constexpr size_t kFlushBytes = 1 << 20;

    /** Writes to @p output, which must outlive it. */
    explicit PageWriter(OutputFile& output) : mOutput(output) {}
    PageWriter& operator<<(const std::string& text) {
        mBuffer += text;
        if (mBuffer.size() >= kFlushBytes) flush();
        return *this;
    }
    /** Hands what is held to the file. */
    void flush();

  private:
    OutputFile& mOutput;
    std::string mBuffer;
};

/** A private directory (mode 0700, under $TMPDIR or /tmp) for what other modules write to files;
 * removed, with the files it named, on destruction. Throws ToolError when it cannot be made. */
class ScratchDirectory {
  public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    /** The path of a file @p name in it, removed with it. */
    std::string file(const std::string& name);

  private:
    std::string mPath;
    std::vector<std::string> mFiles;
};

/** A token for the page's content security policy, from 18 random bytes: only the page's own
 * style and script carry it. Throws ToolError when no random bytes can be had. */
std::string makeNonce();

/** All of the regular file @p path. Throws ToolError on failure. */
std::string readSmallFile(const std::string& path);

/** Opens @p path, found by a walk that followed no link, for reading without following one put
 * there since, and without blocking on a FIFO. Throws ToolError unless it is a regular file. */
UniqueFd openWithoutFollowing(const std::string& path);

/** Why no WAV file can carry @p file (which passed requirePcm()); empty when one can. */
std::string wavProblem(const DumpFile& file);

/** Whether @p file gets a player: PCM of a known rate that a WAV file can hold. */
bool playable(const DumpFile& file);

/**
 * Writes @p file (playable()) into @p page as the base64 of the WAV file that writeWav() would
 * write, a block of the file at a time. Throws ToolError on read errors and when the file turns
 * out shorter than it was.
 */
void writeInlineWav(PageWriter& page, const DumpFile& file);

}  // namespace orvpcm

#endif  // ORV_ORVPCM_REPORTOUTPUT_H
