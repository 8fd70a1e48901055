// The writer of the report's page, shared by the files that write its parts: the page's frame
// (HtmlReport.cpp) and each stream's section (ReportStreamSection.cpp).
#ifndef ORV_ORVPCM_REPORTPAGE_H
#define ORV_ORVPCM_REPORTPAGE_H

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "base/PrintableText.h"
#include "report/ReportAnalysis.h"
#include "report/ReportInputs.h"
#include "report/ReportOptions.h"
#include "report/ReportOutput.h"

namespace orvpcm {

/** printf into a string of at most 95 characters: numbers for the page. */
__attribute__((format(printf, 1, 2))) std::string pageText(const char* pattern, ...);
/** A level in dBFS with two decimals; "-&infin;" (markup) for silence. */
std::string dbText(double level);
/** "1.234 s". */
std::string secondsText(double seconds);
/** "123 bytes", "12.3 kB" or "12.3 MB". */
std::string bytesText(uint64_t bytes);
/** A 1-based channel, or "all" for an event of every channel. */
std::string channelText(int channel);
/** A stream by its use and label, e.g. 'playback · "song"'; "?" when its name says neither. */
std::string streamTitle(const StreamDumps& group);
/** "48000 Hz · 16-bit · 2 ch", with "?" for what is unknown. */
std::string formatText(const Descriptor& stream);
/** The point the file's name gives, or "-". */
std::string pointText(const DumpFile& file);
/** A listing's directory, "." for the current one. */
std::string directoryText(const std::string& directory);
/** The last component of @p path. */
std::string nameOf(const std::string& path);

/** A line per step on stderr, each written over the one before, when enabled (a terminal). */
struct TerminalProgress {
    bool enabled = false;
    void operator()(const char* step, size_t index, size_t count, const std::string& what) const {
        if (!enabled) return;
        fprintf(stderr, "\r\033[Korvpcm report: %s %zu/%zu %s", step, index, count,
                printable(what).c_str());
        fflush(stderr);
    }
    void done() const {
        if (enabled) fputs("\r\033[K", stderr);
    }
};

/**
 * Writes the page of analysed streams into a PageWriter, part by part, escaping everything taken
 * from the file system; with linked audio, writes each WAV file beside the page as its player is
 * written. Not thread-safe; does file I/O; throws ToolError on failure.
 */
class ReportWriter {
  public:
    /** All arguments must outlive the writer. */
    ReportWriter(const ReportOptions& options, const ReportInputs& inputs,
                 const std::vector<ReportedStream>& streams, PageWriter& page,
                 const TerminalProgress& progress);

    /** The whole page, its style and script marked with @p nonce. */
    void write(const std::string& nonce);

    /** With linked audio: the WAV files' paths and their names beside the page, one per
     * playable() dump in the streams' order. */
    std::vector<std::string> linkedAudio;
    std::vector<std::string> linkedAudioTargets;

  private:
    void header();
    void contents();
    void stream(size_t index);
    void compareTable(const ReportedStream& stream);
    void comparePicture(const ReportedStream& stream);
    void statsTable(const ReportedStream& stream);
    void players(const ReportedStream& stream);
    void events(const ReportedStream& stream);
    void notRead();
    void audioLogs();
    std::string audioId(const ReportedDump& dump) const;

    const ReportOptions& mOptions;
    const ReportInputs& mInputs;
    const std::vector<ReportedStream>& mStreams;
    PageWriter& mPage;
    const TerminalProgress& mProgress;
    size_t mDumpIndex = 0;  // counts the dumps as their players are written
    size_t mEventIndex = 0;
    size_t mLinkedIndex = 0;
    std::map<const ReportedDump*, size_t> mAudioIds;
    size_t mNotRead = 0;  // entries of the not-read section, and those only counted there
};

}  // namespace orvpcm

#endif  // ORV_ORVPCM_REPORTPAGE_H
