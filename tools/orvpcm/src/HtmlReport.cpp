// Writing the report page: the analysis first, then the page streamed into its output file.

#include "HtmlReport.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>

#include "FrameReader.h"
#include "HtmlText.h"
#include "OutputFile.h"
#include "PcmPlot.h"
#include "PrintableText.h"
#include "ReportAnalysis.h"
#include "ReportAssets.h"
#include "ReportInputs.h"
#include "ReportZoom.h"
#include "WavConvert.h"
#include "WavHeader.h"

#ifndef ORVPCM_VERSION
// Has to be a string literal: the page joins it to neighbouring literals at compile time.
#define ORVPCM_VERSION "0"
#endif

namespace orvpcm {

namespace {

// Bytes of an audio log shown at most; a longer one is cut there, and says so.
constexpr size_t kMaxLogBytes = 4 << 20;
// The page is handed to the file in pieces of about this size.
constexpr size_t kFlushBytes = 1 << 20;
// Width of an event's close-up. The compare picture takes its width from the options instead.
constexpr int kZoomWidthPx = 760;

// The attribute lets the compiler check the arguments against the pattern. Text beyond 95
// characters is cut, so this is for numbers with a unit, not for names or paths.
__attribute__((format(printf, 1, 2))) std::string format(const char* pattern, ...) {
    char text[96];
    va_list arguments;
    va_start(arguments, pattern);
    vsnprintf(text, sizeof(text), pattern, arguments);
    va_end(arguments);
    return text;
}

// Turns a linear level into decibels: 1.0 gives "0.00" and 0.5 gives "-6.02". Zero has no
// logarithm and becomes an HTML entity, so the result is markup already and must not be escaped
// again.
std::string dbText(double level) {
    return level > 0 ? format("%.2f", 20 * std::log10(level)) : std::string("-&infin;");
}

std::string secondsText(double seconds) {
    return format("%.3f s", seconds);
}

// Decimal units, with exact bytes while they are short: 9999 stays "9999 bytes", 10000 becomes
// "10.0 kB" and 10000000 becomes "10.0 MB".
std::string bytesText(uint64_t bytes) {
    if (bytes < 10000) return std::to_string(bytes) + " bytes";
    if (bytes < 10000000) return format("%.1f kB", bytes / 1e3);
    return format("%.1f MB", bytes / 1e6);
}

std::string channelText(int channel) {
    return channel == 0 ? "all" : std::to_string(channel);
}

// Describes a descriptor holding just the use and the label, so that rate and format, which can
// differ between the points of one stream, stay out of its title.
std::string streamTitle(const StreamDumps& group) {
    Descriptor named;
    named.use = group.stream.use;
    named.label = group.stream.label;
    const std::string name = describeStream(named);
    return name.empty() ? std::string("?") : name;
}

// A rate or channel count of zero or less means unknown and is shown as "?", for example "? Hz".
std::string formatText(const Descriptor& stream) {
    const std::string rate =
            stream.sampleRateHz > 0 ? std::to_string(stream.sampleRateHz) + " Hz" : "? Hz";
    const std::string channels =
            stream.channelCount > 0 ? std::to_string(stream.channelCount) + " ch" : "? ch";
    return rate + " · " + encodingText(stream.encoding, stream.formatCode) + " · " + channels;
}

std::string pointText(const DumpFile& file) {
    // The point is an optional index into kPointNames; a dump without one is shown as "-".
    return file.stream.point ? kPointNames[*file.stream.point] : "-";
}

std::string directoryText(const std::string& directory) {
    return directory.empty() ? std::string(".") : directory;
}

// "a/b.pcm" gives "b.pcm", and a path without a slash is returned whole. A trailing slash gives an
// empty name, so callers strip it first.
std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A token that only this page's own style and script carry (the page allows no other).
std::string makeNonce() {
    // 18 bytes are a multiple of three, so base64 turns them into exactly 24 characters without
    // padding.
    unsigned char bytes[18];
    size_t got = 0;
    // getrandom() may be interrupted by a signal or return fewer bytes than asked, so the loop
    // goes on until the array is full.
    while (got < sizeof(bytes)) {
        const ssize_t n = getrandom(bytes + got, sizeof(bytes) - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw ToolError(std::string("no random bytes: ") + std::strerror(errno));
        got += static_cast<size_t>(n);
    }
    std::string nonce = base64(std::string_view(reinterpret_cast<char*>(bytes), sizeof(bytes)));
    // Swaps in the URL-safe alphabet, which the policy's nonce syntax accepts too.
    std::replace(nonce.begin(), nonce.end(), '+', '-');
    std::replace(nonce.begin(), nonce.end(), '/', '_');
    return nonce;
}

// A private directory for the pictures that other modules write to files; removed with what is
// in it.
class ScratchDirectory {
  public:
    ScratchDirectory() {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/orvpcm-report-XXXXXX";
        // mkdtemp() replaces the X's in place, so the path is known only after the call; the
        // directory is open to its owner alone. If this throws, the destructor does not run, and
        // there is nothing to remove.
        if (mkdtemp(pattern.data()) == nullptr) {
            throw ToolError(pattern + ": cannot make a scratch directory: " + std::strerror(errno));
        }
        mPath = pattern;
    }
    // rmdir() removes an empty directory only, so whatever is put in here has to be named through
    // file(). Errors are ignored: a picture may never have been written, or may have been unlinked
    // once it was read.
    ~ScratchDirectory() {
        for (const std::string& file : mFiles) unlink(file.c_str());
        rmdir(mPath.c_str());
    }
    // A copy would delete the directory while the other object still uses it.
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    // Only hands out a path and creates nothing. The name is noted before the file exists, so that
    // a half-written one is removed as well.
    std::string file(const std::string& name) {
        mFiles.push_back(mPath + "/" + name);
        return mFiles.back();
    }

  private:
    std::string mPath;
    std::vector<std::string> mFiles;
};

// Reads the whole file into memory, going on after interrupted or partial reads; a real read error
// throws with the path in front.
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

// Opens a log found in a directory for reading without following a link put there since.
UniqueFd openLogFound(const std::string& path) {
    // O_NONBLOCK keeps the open from hanging if the name now belongs to a FIFO, and O_NOFOLLOW
    // makes it fail if the last part of the path is a link.
    UniqueFd input(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
    struct stat status;
    if (input.get() < 0 || fstat(input.get(), &status) != 0) {
        throw ToolError(path + ": " + std::strerror(errno));
    }
    // The type is asked of the open descriptor, not of the path, so it is that of the very file
    // read later.
    if (!S_ISREG(status.st_mode)) throw ToolError(path + ": not a regular file");
    // Non-blocking mode was needed just for the open; the reads that follow expect ordinary
    // blocking behaviour.
    const int flags = fcntl(input.get(), F_GETFL);
    if (flags < 0 || fcntl(input.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        throw ToolError(path + ": " + std::strerror(errno));
    }
    return input;
}

// The page, handed to its output file in pieces.
class PageWriter {
  public:
    explicit PageWriter(OutputFile& output) : mOutput(output) {}
    // Takes strings alone, so numbers have to be turned into text first. One long piece may push
    // the buffer well over the limit before it is handed on.
    PageWriter& operator<<(const std::string& text) {
        mBuffer += text;
        if (mBuffer.size() >= kFlushBytes) flush();
        return *this;
    }
    // Nothing flushes on destruction: the last piece reaches the file only if the owner calls this
    // before committing.
    void flush() {
        mOutput.write(mBuffer.data(), mBuffer.size());
        mWritten += mBuffer.size();
        mBuffer.clear();
    }
    uint64_t written() const { return mWritten + mBuffer.size(); }

  private:
    OutputFile& mOutput;
    std::string mBuffer;
    uint64_t mWritten = 0;
};

// One status line on standard error, rewritten in place: the carriage return goes back to its
// start and the escape sequence erases the rest. There is no newline, hence the explicit flush.
// Paths go through printable(), since control characters in a name would reach the terminal.
struct Progress {
    bool enabled = false;
    void operator()(const char* verb, size_t index, size_t count, const std::string& path) const {
        if (!enabled) return;
        fprintf(stderr, "\r\033[Korvpcm report: %s %zu/%zu %s", verb, index, count,
                printable(path).c_str());
        fflush(stderr);
    }
    void done() const {
        if (enabled) fputs("\r\033[K", stderr);
    }
};

// The entries of the page's not-read section, with those only counted there.
size_t notReadCount(const ReportInputs& inputs, const std::vector<ReportedStream>& streams) {
    size_t count = inputs.skipped.size() + inputs.unlistedEntries;
    for (const ReportedStream& stream : streams) {
        for (const ReportedDump& dump : stream.dumps) {
            // Adds 0 or 1 per dump: one that was not analysed and also ends in a partial frame
            // counts once. This has to agree with the rows that notRead() writes, because the
            // links to that section depend on this count.
            count += !dump.analysed || dump.listed.file.trailingBytes() != 0;
        }
    }
    return count;
}

// One dump's audio as the WAV file that writeWav() would write, base64-encoded into the page.
void writeInlineWav(PageWriter& page, const DumpFile& file) {
    // Reads about 1 MiB at a time, in whole frames: 262144 frames of 4 bytes. A frame larger than
    // that is still read one at a time.
    FrameReader reader(file, {}, std::max<size_t>(1, (1 << 20) / file.frameBytes()));
    const WavFormat wav = wavFormatOf(file, reader.rangeFrameCount());
    const std::string header = wavHeader(wav);  // checked by the caller
    // One encoder runs through header, samples and trailer. Base64 turns three bytes into four
    // characters, so it has to carry the bytes left over from one block into the next; encoding
    // the blocks separately would put padding in the middle.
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
    // The header, already in the page, states the full length, so a short read would leave a
    // broken WAV. Throwing here keeps writeReport() from committing the page.
    if (frames != reader.rangeFrameCount()) {
        throw ToolError(file.path + ": shorter than its size; changed while read?");
    }
    const std::string trailer = wavTrailer(wav);
    encoder.feed(trailer.data(), trailer.size(), text);
    // Writes out the last one or two bytes with their padding, so it comes once, after the
    // trailer.
    encoder.finish(text);
    page << text;
}

// Why no WAV file can carry the dump (which passed requirePcm()); empty when one can.
std::string wavProblem(const DumpFile& file) {
    try {
        // Builds the header just to see whether it throws, and drops the result.
        wavHeader(wavFormatOf(file, file.frameCount()));
        return "";
    } catch (const std::invalid_argument& error) {
        return std::string("no WAV file can hold this stream: ") + error.what();
    }
}

// Whether the dump gets a player: PCM of known rate that a WAV file can hold.
bool playable(const DumpFile& file) {
    // requirePcm() goes first because wavProblem() presumes a dump that passed it. writeReport()
    // uses this answer to hand out linked names and players() to use them up, so both must see the
    // same one.
    try {
        requirePcm(file, true);
    } catch (const ToolError&) {
        return false;
    }
    return wavProblem(file).empty();
}

// Writes the page from top to bottom in one pass. It holds references to the inputs, the analysed
// streams and the output, all of which must outlive it, and the running indexes carry on from one
// stream to the next, so write() is meant to be called once.
class ReportWriter {
  public:
    ReportWriter(const ReportOptions& options, const ReportInputs& inputs,
                 const std::vector<ReportedStream>& streams, PageWriter& page,
                 const Progress& progress)
        : mOptions(options), mInputs(inputs), mStreams(streams), mPage(page), mProgress(progress) {
        // Numbers the dumps in walking order and keys them by address. The streams must therefore
        // not be copied, moved or resized while the writer is in use, or audioId() would no longer
        // find them.
        for (const ReportedStream& stream : streams) {
            for (const ReportedDump& dump : stream.dumps) {
                mAudioIds.emplace(&dump, mAudioIds.size());
            }
        }
        mNotRead = notReadCount(inputs, streams);
    }

    void write(const std::string& nonce);
    std::vector<std::string> linkedAudio;  // the WAV paths, in the order written
    // The same files as linkedAudio, index for index, named relative to the page. With linked
    // audio, both lists must be filled before write().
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
    const Progress& mProgress;
    size_t mDumpIndex = 0;  // counts the dumps as their players are written
    // Counts event rows across the streams, so that a close-up's id is unique in the whole page.
    size_t mEventIndex = 0;
    // The next linked name to use; moves on for a playable dump even when that dump was not read.
    size_t mLinkedIndex = 0;
    std::map<const ReportedDump*, size_t> mAudioIds;
    size_t mNotRead = 0;  // entries of the not-read section, and those only counted there
};

std::string ReportWriter::audioId(const ReportedDump& dump) const {
    // Dumps are told apart by their place in the walk.
    const auto found = mAudioIds.find(&dump);
    // The id that a player carries and that an event's button refers to, such as "a0" for the
    // first dump.
    return found == mAudioIds.end() ? std::string() : "a" + std::to_string(found->second);
}

void ReportWriter::write(const std::string& nonce) {
    // Inline players load from data: URLs. Linked WAV files come from wherever the page lies,
    // which a policy of data: alone would block.
    const std::string mediaSource = mOptions.linkAudio ? "*" : "data:";
    // The policy forbids everything and then lets through data: images, the chosen media and the
    // one style and one script that carry the nonce. A style attribute, an inline event handler or
    // an external file added to the page would be blocked by the browser. The same nonce has to
    // stand in the policy and in both tags.
    mPage << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
          << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
          << "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
             "img-src data:; media-src "
          << mediaSource << "; style-src 'nonce-" << nonce << "'; script-src 'nonce-" << nonce
          << "'; base-uri 'none'; form-action 'none'\">\n"
          << "<meta name=\"generator\" content=\"orvpcm " ORVPCM_VERSION "\">\n"
          << "<title>orvpcm report: " << htmlName(mOptions.inputs.empty() ? "" : mOptions.inputs[0])
          << "</title>\n<style nonce=\"" << nonce << "\">" << kReportStyle << "</style>\n"
          << "</head>\n<body data-seek-lead=\"" << format("%.3f", kSeekLeadSeconds) << "\">\n";
    header();
    contents();
    mPage << "<main>\n";
    for (size_t i = 0; i < mStreams.size(); ++i) stream(i);
    notRead();
    audioLogs();
    mPage << "</main>\n<footer><p class=\"muted\">Written by orvpcm " ORVPCM_VERSION
             ".</p></footer>\n<script nonce=\""
          << nonce << "\">" << kReportScript << "</script>\n</body>\n</html>\n";
}

// Sums up the streams first, then writes the facts. The event total comes from eventCount, which
// also covers events that the tables do not list.
void ReportWriter::header() {
    size_t dumpCount = 0;
    uint64_t bytes = 0;
    double seconds = 0;
    size_t eventCount = 0;
    size_t newCount = 0;
    for (const ReportedStream& stream : mStreams) {
        for (const ReportedDump& dump : stream.dumps) {
            ++dumpCount;
            bytes += dump.listed.file.sizeBytes;
            // A dump whose duration is unknown adds nothing to the seconds, though its bytes are
            // counted.
            seconds += dump.listed.file.durationSeconds().value_or(0);
            eventCount += dump.eventCount;
        }
        for (size_t count : stream.newEventCounts) newCount += count;
    }
    mPage << "<header>\n<h1>orvpcm report</h1>\n<dl class=\"facts\">\n<dt>Dumps of</dt><dd>";
    for (size_t i = 0; i < mOptions.inputs.size(); ++i) {
        mPage << (i ? ", " : "") << "<span class=\"path\">" << htmlName(mOptions.inputs[i])
              << "</span>";
    }
    mPage << "</dd>\n<dt>Time span</dt><dd>";
    if (mInputs.markers.empty()) {
        mPage << "no record or AP-call marker";
    } else {
        // The markers by time; those of one moment are named together.
        std::vector<DumpMarker> markers = mInputs.markers;
        // Sorts a copy, as the inputs are const. The sort is stable, so directories with the same
        // start time keep the order of the inputs.
        std::stable_sort(
                markers.begin(), markers.end(),
                [](const DumpMarker& a, const DumpMarker& b) { return a.startTime < b.startTime; });
        // Names all directories whose marker has this time, giving "TIME (a, b)" when two share
        // it.
        auto moment = [&markers](const std::string& time) {
            std::string directories;
            for (const DumpMarker& marker : markers) {
                if (marker.startTime != time) continue;
                // Without this, "dumps/" would end in an empty name, because nameOf() takes what
                // follows the last slash.
                std::string name = marker.directory;
                while (name.size() > 1 && name.back() == '/') name.pop_back();
                directories += (directories.empty() ? "" : ", ") + htmlName(nameOf(name));
            }
            return htmlEscaped(time) + " (" + directories + ")";
        };
        const std::string& first = markers.front().startTime;
        const std::string& last = markers.back().startTime;
        mPage << "dumps started " << moment(first);
        // When all markers share one time, the span is written as a single moment.
        if (last != first) mPage << " to " << moment(last);
    }
    mPage << "</dd>\n<dt>Totals</dt><dd>" << std::to_string(dumpCount)
          << (dumpCount == 1 ? " dump file in " : " dump files in ")
          << std::to_string(mStreams.size()) << (mStreams.size() == 1 ? " stream, " : " streams, ")
          << bytesText(bytes) << ", " << secondsText(seconds) << " of audio; "
          << std::to_string(eventCount) << " events, "
          << "<span class=\"new\">" << std::to_string(newCount) << " new</span> where compared";
    if (mNotRead > 0) {
        mPage << "; <a href=\"#not-read\">" << std::to_string(mNotRead)
              << (mNotRead == 1 ? " file" : " files") << " not read, or read in part</a>";
    }
    mPage << "</dd>\n<dt>Audio</dt><dd>"
          << (mOptions.linkAudio ? "WAV files beside this page" : "inside this page")
          << "</dd>\n<dt>Tool</dt><dd>orvpcm " ORVPCM_VERSION "</dd>\n</dl>\n</header>\n";
}

// The links must match the ids written later: "#s0" is the section that stream(0) opens, and
// "#not-read" and "#logs" are those of notRead() and audioLogs().
void ReportWriter::contents() {
    mPage << "<nav aria-label=\"Streams\">\n<h2>Streams</h2>\n<ul>\n";
    for (size_t i = 0; i < mStreams.size(); ++i) {
        const ReportedStream& stream = mStreams[i];
        const ComparedPoint* first = firstPointWithNewEvents(stream.compared);
        mPage << "<li><a href=\"#s" << std::to_string(i) << "\">"
              << htmlName(streamTitle(stream.group)) << "</a> <span class=\"muted\">("
              << htmlName(directoryText(stream.group.directory)) << ", "
              << std::to_string(stream.dumps.size())
              << (stream.dumps.size() == 1 ? " dump" : " dumps") << ")</span>";
        if (first) {
            mPage << " <span class=\"new\">first new events at " << htmlEscaped(first->point)
                  << "</span>";
        }
        mPage << "</li>\n";
    }
    // Linked under the condition on which the section is written, so the link does not lead
    // nowhere.
    if (mNotRead > 0) mPage << "<li><a href=\"#not-read\">Not read, or read in part</a></li>\n";
    if (!mInputs.audioLogs.empty()) mPage << "<li><a href=\"#logs\">Audio logs</a></li>\n";
    mPage << "</ul>\n</nav>\n";
}

// Either the comparison or the reason why there is none comes first; a stream with neither goes
// straight to its levels. Players are written before events, whose buttons refer to them by id.
void ReportWriter::stream(size_t index) {
    const ReportedStream& stream = mStreams[index];
    const std::string id = "s" + std::to_string(index);
    mPage << "<section id=\"" << id << "\" aria-labelledby=\"" << id << "-title\">\n<h2 id=\"" << id
          << "-title\">" << htmlName(streamTitle(stream.group)) << " <span class=\"muted\">in "
          << htmlName(directoryText(stream.group.directory)) << "</span></h2>\n";
    if (!stream.compared.empty()) {
        compareTable(stream);
        comparePicture(stream);
    } else if (!stream.compareProblem.empty()) {
        mPage << "<p class=\"problem\">Not compared: " << htmlName(stream.compareProblem)
              << "</p>\n";
    }
    statsTable(stream);
    players(stream);
    events(stream);
    mPage << "</section>\n";
}

void ReportWriter::compareTable(const ReportedStream& stream) {
    mPage << "<div class=\"table-wrap\"><table>\n<caption>Compared in pipeline order, each point "
             "aligned to the one before</caption>\n<thead><tr><th scope=\"col\">point</th>"
             "<th scope=\"col\">file</th><th scope=\"col\">rate · format · channels</th>"
             "<th scope=\"col\" class=\"num\">delay</th><th scope=\"col\" class=\"num\">gain</th>"
             "<th scope=\"col\" class=\"num\">residual</th>"
             "<th scope=\"col\" class=\"num\">new events</th></tr></thead>\n<tbody>\n";
    for (size_t k = 0; k < stream.compared.size(); ++k) {
        const ComparedPoint& point = stream.compared[k];
        // newEventCounts runs parallel to compared, so one index serves both.
        const size_t newEvents = stream.newEventCounts[k];
        const bool first = k == 0;
        mPage << "<tr" << (newEvents == 0 ? "" : " class=\"is-new\"") << "><th scope=\"row\">"
              << htmlEscaped(point.point) << "</th><td class=\"path\">"
              << htmlName(point.file.baseName + ".pcm") << "</td><td>"
              << htmlName(formatText(point.file.stream)) << "</td><td class=\"num\">"
              << (first ? std::string("-") : format("%+.6f s", point.delaySeconds))
              << "</td><td class=\"num\">"
              << (point.gainDb ? format("%.2f dB", *point.gainDb) : std::string("-"))
              << "</td><td class=\"num\">"
              << (point.residualDb ? format("%.2f dB", *point.residualDb) : std::string("-"))
              << "</td><td class=\"num" << (newEvents == 0 ? "" : " new") << "\">"
              << std::to_string(newEvents) << "</td></tr>\n";
    }
    mPage << "</tbody></table></div>\n<p class=\"muted\">Delay: how much later than the point "
             "before it plays; gain and residual: against the point before.</p>\n";
}

// The analysis leaves either the path of a picture or a problem. A picture that cannot be read
// back becomes a problem too, so that it costs the report one figure and not the whole page.
void ReportWriter::comparePicture(const ReportedStream& stream) {
    const ComparedPoint* first = firstPointWithNewEvents(stream.compared);
    std::string png;
    std::string problem = stream.comparePictureProblem;
    if (problem.empty() && !stream.comparePicture.empty()) {
        try {
            png = readSmallFile(stream.comparePicture);
            // The bytes are in memory now, so the scratch space is given back early; the scratch
            // directory's cleanup copes with the missing file.
            unlink(stream.comparePicture.c_str());
        } catch (const ToolError& error) {
            problem = error.what();
        }
    }
    // With neither picture nor problem, nothing is written at all.
    if (png.empty()) {
        if (!problem.empty()) {
            mPage << "<p class=\"problem\">No compare picture: " << htmlName(problem) << "</p>\n";
        }
        return;
    }
    mPage << "<figure><img src=\"data:image/png;base64," << base64(png) << "\" alt=\"The "
          << std::to_string(stream.compared.size())
          << " points of the stream on the first point's time axis"
          << (first ? ", new events marked at " + htmlEscaped(first->point) : std::string())
          << "\"><figcaption>The points on one time axis, each shifted by its delay "
             "(orvpcm compare --plot).</figcaption></figure>\n";
}

// One table body per dump: the point and file cells span the rows of its channels.
void ReportWriter::statsTable(const ReportedStream& stream) {
    mPage << "<div class=\"table-wrap\"><table>\n<caption>Levels and events per point and "
             "channel</caption>\n<thead><tr><th scope=\"col\">point</th><th scope=\"col\">file</th>"
             "<th scope=\"col\" class=\"num\">ch</th><th scope=\"col\" class=\"num\">peak dBFS</th>"
             "<th scope=\"col\" class=\"num\">RMS dBFS</th><th scope=\"col\" class=\"num\">DC "
             "offset</th><th scope=\"col\" class=\"num\">clipped</th><th scope=\"col\">longest "
             "silence</th><th scope=\"col\" class=\"num\">events</th></tr></thead>\n";
    for (const ReportedDump& dump : stream.dumps) {
        const DumpFile& file = dump.listed.file;
        // A stereo dump spans two rows and an unread one a single row. The minimum of 1 matters
        // because HTML reads a rowspan of 0 as "to the end of the group".
        const size_t rows = dump.analysed ? std::max<size_t>(1, dump.analysis.channels.size()) : 1;
        mPage << "<tbody><tr><th scope=\"rowgroup\" rowspan=\"" << std::to_string(rows) << "\">"
              << htmlEscaped(pointText(file)) << "</th><td class=\"path\" rowspan=\""
              << std::to_string(rows) << "\">" << htmlName(file.baseName + ".pcm") << "</td>";
        if (!dump.analysed) {
            // Point and file take two of the nine columns, so the message spans the other seven.
            mPage << "<td colspan=\"7\" class=\"problem\">not read: " << htmlName(dump.problem)
                  << "</td></tr></tbody>\n";
            continue;
        }
        const double rate = file.stream.sampleRateHz;
        for (size_t c = 0; c < dump.analysis.channels.size(); ++c) {
            const ChannelStats& stats = dump.analysis.channels[c];
            const uint64_t events = dump.channelEventCounts[c];
            // Frames become seconds through the dump's own rate: 24000 frames at 48000 Hz read
            // "0.500 s". A length of zero means that no silence was found, so its start is not
            // shown.
            const std::string silence =
                    stats.longestSilenceFrames == 0
                            ? std::string("none")
                            : secondsText(stats.longestSilenceFrames / rate) + " at " +
                                      secondsText(stats.longestSilenceStart / rate);
            // The first channel continues the row that already holds the spanning cells; later
            // channels open a row of their own.
            mPage << (c ? "<tr>" : "") << "<td class=\"num\">" << std::to_string(c + 1)
                  << "</td><td class=\"num\">" << dbText(stats.peak) << "</td><td class=\"num\">"
                  << dbText(stats.rms) << "</td><td class=\"num\">"
                  << format("%+.5f", stats.dcOffset) << "</td><td class=\"num\">"
                  << std::to_string(stats.clippedSamples) << "</td><td>" << silence
                  << "</td><td class=\"num\">" << std::to_string(events) << "</td></tr>\n";
        }
        mPage << "</tbody>\n";
    }
    mPage << "</table></div>\n";
}

void ReportWriter::players(const ReportedStream& stream) {
    mPage << "<div class=\"players\">\n";
    for (const ReportedDump& dump : stream.dumps) {
        ++mDumpIndex;
        const DumpFile& file = dump.listed.file;
        // Linked names were given to the playable dumps, in this order, before any was read.
        const bool hasLinkedName = mOptions.linkAudio && playable(file);
        // The name is used up before the check for unread dumps below. If the second of three
        // playable dumps was not read, the third still takes index 2, the name that writeReport()
        // gave it.
        const size_t linkedIndex = hasLinkedName ? mLinkedIndex++ : 0;
        if (!dump.analysed) continue;
        // A dump can be analysed and still fit no WAV file; it then keeps its caption and gets the
        // reason in place of a player.
        const std::string problem = wavProblem(file);
        mPage << "<figure><figcaption><strong>" << htmlEscaped(pointText(file))
              << "</strong> <span class=\"path\">" << htmlName(file.baseName + ".pcm")
              << "</span>, " << secondsText(file.durationSeconds().value_or(0))
              << "</figcaption>\n";
        if (!problem.empty()) {
            mPage << "<p class=\"problem\">No player: " << htmlName(problem) << "</p></figure>\n";
            continue;
        }
        mProgress("writing", mDumpIndex, mOptions.inputs.empty() ? 0 : mInputs.dumps.size(),
                  file.path);
        mPage << "<audio controls preload=\"metadata\" id=\"" << audioId(dump) << "\" data-dump=\""
              << htmlName(file.path) << "\" aria-label=\"" << htmlEscaped(pointText(file)) << ": "
              << htmlName(file.baseName) << "\" src=\"";
        if (mOptions.linkAudio) {
            // Escaped twice, in this order: first as a URL, so that characters such as "#" or "?"
            // in a file name stay part of the path, then as an attribute value.
            mPage << htmlEscaped(urlPathEscaped(linkedAudioTargets[linkedIndex]));
            writeWav({file, linkedAudio[linkedIndex], {}}, mOptions.force);
        } else {
            mPage << "data:audio/wav;base64,";
            // The src attribute stays open around this call. Base64 holds no quotes, so the text
            // cannot end it early, and the audio goes out in pieces without being held in memory
            // whole.
            writeInlineWav(mPage, file);
        }
        mPage << "\"></audio></figure>\n";
    }
    mPage << "</div>\n";
}

// Writes the table first and the close-ups after it, linked by ids that both loops work out from
// firstEvent and the row's index.
void ReportWriter::events(const ReportedStream& stream) {
    // Points into the analysed streams, which stay unchanged while the page is written.
    struct Row {
        const ReportedDump* dump;
        const Event* event;
        bool isNew;
    };
    std::vector<Row> rows;
    uint64_t unlisted = 0;
    for (const ReportedDump& dump : stream.dumps) {
        for (const Event& event : dump.analysis.events) {
            rows.push_back({&dump, &event, isNewEvent(stream, dump, event)});
        }
        // eventCount is the full number found, and the analysis may list fewer: 1200 found with
        // 1000 listed adds 200 here.
        unlisted += dump.eventCount - dump.analysis.events.size();
    }
    if (rows.empty()) {
        mPage << "<p>No events found at any point.</p>\n";
        return;
    }
    // Close-ups for the new events first, then for the others, up to the limit.
    std::vector<bool> zoomed(rows.size(), false);
    size_t zooms = 0;
    // Pass 0 takes the new events and pass 1 the rest. If the limit were 3 and the rows were old,
    // new, old, new, old, the first pass would mark rows 1 and 3 and the second row 0. Only marks
    // are set, so the table keeps its order.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < rows.size() && zooms < kMaxZoomsPerStream; ++i) {
            if (!zoomed[i] && rows[i].isNew == (pass == 0)) zoomed[i] = true, ++zooms;
        }
    }
    const bool compared = !stream.compared.empty();
    const std::string firstPoint = compared ? stream.compared.front().point : "";
    mPage << "<div class=\"table-wrap\"><table>\n<caption>Events: a button sets the point's "
             "player to just before the event and shows its close-up</caption>\n<thead><tr>"
             "<th scope=\"col\">time in file</th>";
    if (compared)
        mPage << "<th scope=\"col\" class=\"num\">at " << htmlEscaped(firstPoint) << "</th>";
    mPage << "<th scope=\"col\">point</th><th scope=\"col\">kind</th><th scope=\"col\" "
             "class=\"num\">ch</th><th scope=\"col\" class=\"num\">severity</th>"
             "<th scope=\"col\">new here</th></tr></thead>\n<tbody>\n";
    std::vector<size_t> zoomRows;
    // Kept because mEventIndex moves on before the close-ups are written, and their ids must still
    // count from here.
    const size_t firstEvent = mEventIndex;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const DumpFile& file = row.dump->listed.file;
        // Seconds from the start of this dump: frame 96000 at 48000 Hz is 2.0.
        const double seconds = static_cast<double>(row.event->frame) / file.stream.sampleRateHz;
        const std::string id = std::to_string(firstEvent + i);
        const std::string point = pointText(file);
        mPage << "<tr" << (row.isNew ? " class=\"is-new\"" : "")
              << "><td><button type=\"button\" class=\"seek\" data-audio=\"" << audioId(*row.dump)
              << "\" data-seek=\"" << format("%.6f", seconds) << "\" data-point=\""
              << htmlEscaped(point) << "\" data-kind=\"" << eventKindName(row.event->kind) << "\""
              << (row.isNew ? " data-new=\"1\"" : "");
        if (zoomed[i]) {
            mPage << " data-zoom=\"z" << id << "\" aria-controls=\"z" << id
                  << "\" aria-expanded=\"false\"";
            // The figure itself cannot stand between table rows, so the row is noted and its
            // close-up follows the table.
            zoomRows.push_back(i);
        }
        // Its name starts with what it shows, then says what it does.
        mPage << " aria-label=\"" << secondsText(seconds) << ": set the " << htmlEscaped(point)
              << " player just before this " << eventKindName(row.event->kind) << " (channel "
              << channelText(row.event->channel) << ")"
              << (zoomed[i] ? " and show its close-up" : "") << "\">" << secondsText(seconds)
              << "</button></td>";
        if (compared) {
            // Shifts the time to the first point's axis by taking off the whole delay since that
            // point: 2.5 s in a dump that runs 0.25 s late is 2.25 s there. A dump that took no
            // part in the comparison has a negative index and gets "-".
            mPage << "<td class=\"num\">"
                  << (row.dump->comparedIndex >= 0
                              ? secondsText(
                                        seconds -
                                        stream.compared[row.dump->comparedIndex].totalDelaySeconds)
                              : std::string("-"))
                  << "</td>";
        }
        mPage << "<td>" << htmlEscaped(point) << "</td><td>" << eventKindName(row.event->kind)
              << "</td><td class=\"num\">" << channelText(row.event->channel)
              << "</td><td class=\"num\">" << format("%.1f dBFS", row.event->severityDb)
              << "</td><td>" << (row.isNew ? "<span class=\"new\">new</span>" : "")
              << "</td></tr>\n";
    }
    mPage << "</tbody></table></div>\n";
    if (unlisted > 0) {
        mPage << "<p class=\"muted\">" << std::to_string(unlisted)
              << " more events not listed (orvpcm stats --json lists them).</p>\n";
    }
    // Moves on by all rows, with or without a close-up, because the ids count rows.
    mEventIndex += rows.size();
    mPage << "<p class=\"status\" role=\"status\" aria-live=\"polite\"></p>\n";
    for (size_t i : zoomRows) {
        const Row& row = rows[i];
        const DumpFile& file = row.dump->listed.file;
        const double seconds = static_cast<double>(row.event->frame) / file.stream.sampleRateHz;
        std::vector<ZoomLane> lanes;
        double centre = seconds;
        if (row.dump->comparedIndex >= 0) {
            // In a compared stream all points are drawn together, with the event's own point
            // flagged. The loop has to go by reference: the lane keeps the address of the point's
            // file, and the flag comes from comparing addresses.
            for (const ComparedPoint& point : stream.compared) {
                lanes.push_back({&point.file, point.point, point.totalDelaySeconds,
                                 &point == &stream.compared[row.dump->comparedIndex]});
            }
            // The lanes carry their delays, so the centre must be on the first point's axis like
            // them, not in the time of the event's own file.
            centre = seconds - stream.compared[row.dump->comparedIndex].totalDelaySeconds;
        } else {
            // Without a comparison the dump is drawn alone, with no delay, around the time in its
            // own file.
            lanes.push_back({&file, pointText(file), 0, true});
        }
        const std::string label = std::string(eventKindName(row.event->kind)) + " ch " +
                                  channelText(row.event->channel) + (row.isNew ? ", new here" : "");
        std::string png;
        try {
            png = renderZoomPng(lanes, centre, kZoomSpanSeconds, label, kZoomWidthPx);
        } catch (const ToolError& error) {
            // One close-up that fails gives way to a message below, and the others are still
            // drawn.
            png.clear();
        }
        // Must be the id that the row's button names in data-zoom and aria-controls.
        const std::string id = "z" + std::to_string(firstEvent + i);
        const std::string what = std::string(eventKindName(row.event->kind)) + " at " +
                                 secondsText(seconds) + " of " + pointText(file) + ", channel " +
                                 channelText(row.event->channel);
        mPage << "<figure class=\"zoom\" id=\"" << id << "\" hidden>";
        if (png.empty()) {
            mPage << "<p class=\"problem\">No close-up: the file could not be read again.</p>";
        } else {
            mPage << "<img src=\"data:image/png;base64," << base64(png) << "\" alt=\"The "
                  << format("%.0f", kZoomSpanSeconds * 1000) << " ms around the "
                  << htmlEscaped(what) << ", waveform of each point\">";
        }
        mPage << "<figcaption>" << format("%.0f", kZoomSpanSeconds * 1000) << " ms around the "
              << htmlEscaped(what) << "</figcaption></figure>\n";
    }
}

// Gathers the entries from three sources before writing: those skipped while listing, dumps that
// could not be analysed, and dumps that end in the middle of a frame.
void ReportWriter::notRead() {
    struct Entry {
        std::string path;
        std::string reason;
    };
    std::vector<Entry> entries;
    for (const SkippedEntry& skipped : mInputs.skipped) {
        entries.push_back({skipped.path, skipped.reason});
    }
    for (const ReportedStream& stream : mStreams) {
        for (const ReportedDump& dump : stream.dumps) {
            const DumpFile& file = dump.listed.file;
            // A dump's messages start with its path, which may itself hold ": ".
            const auto withoutPath = [&file](const std::string& message) {
                const std::string prefix = file.path + ": ";
                return message.compare(0, prefix.size(), prefix) == 0
                               ? message.substr(prefix.size())
                               : message;
            };
            if (!dump.analysed) entries.push_back({file.path, withoutPath(dump.problem)});
            const std::string partial = partialFrameWarning(file);
            // Asked of analysed dumps only, so an unread one gets a single row, with its main
            // problem. notReadCount() counts in the same way.
            if (dump.analysed && !partial.empty()) {
                entries.push_back({file.path, withoutPath(partial)});
            }
        }
    }
    // The header and the contents list leave out their links in this case.
    if (entries.empty() && mInputs.unlistedEntries == 0) return;
    mPage << "<section id=\"not-read\" aria-labelledby=\"not-read-title\">\n<h2 "
             "id=\"not-read-title\">Not read, or read in part</h2>\n"
             "<div class=\"table-wrap\"><table>\n<caption>Entries of the inputs that the streams "
             "above leave out, or read only in part</caption>\n<thead><tr><th scope=\"col\">entry"
             "</th><th scope=\"col\">why</th></tr></thead>\n<tbody>\n";
    for (const Entry& entry : entries) {
        // The listing's errors name their file first, "path: reason".
        std::string path = entry.path;
        std::string reason = entry.reason;
        // Splits at the first separator: "x.pcm: no access" gives the path "x.pcm" and the reason
        // "no access". A reason without one stays whole, beside an empty path.
        if (path.empty()) {
            const size_t colon = reason.find(": ");
            if (colon != std::string::npos) {
                path = reason.substr(0, colon);
                reason = reason.substr(colon + 2);
            }
        }
        mPage << "<tr><td class=\"path\">" << htmlName(path) << "</td><td>" << htmlName(reason)
              << "</td></tr>\n";
    }
    mPage << "</tbody></table></div>\n";
    if (mInputs.unlistedEntries > 0) {
        mPage << "<p class=\"muted\">" << std::to_string(mInputs.unlistedEntries)
              << " more entries not listed.</p>\n";
    }
    mPage << "</section>\n";
}

// Reads a log only when its turn comes, so one at a time is in memory. A log that cannot be read
// gets its problem shown, and the next one follows.
void ReportWriter::audioLogs() {
    if (mInputs.audioLogs.empty()) return;
    mPage << "<section id=\"logs\" aria-labelledby=\"logs-title\">\n<h2 id=\"logs-title\">Audio "
             "logs</h2>\n";
    for (const AudioLog& log : mInputs.audioLogs) {
        const std::string& path = log.path;
        std::string bytes;
        std::string problem;
        uint64_t size = 0;
        try {
            // One found in a directory was no link when listed, and must not be one now.
            UniqueFd input = log.foundBelow ? openLogFound(path) : openRegularInput(path);
            struct stat status;
            // The size of the whole file, taken before reading, to tell later whether the text was
            // cut.
            if (fstat(input.get(), &status) == 0) size = static_cast<uint64_t>(status.st_size);
            // Grows the string to the limit of 4194304 bytes, fills it from the file and then
            // shrinks it to what was read.
            bytes.resize(kMaxLogBytes);
            size_t got = 0;
            while (got < bytes.size()) {
                const ssize_t n = read(input.get(), bytes.data() + got, bytes.size() - got);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) throw ToolError(path + ": " + std::strerror(errno));
                if (n == 0) break;
                got += static_cast<size_t>(n);
            }
            bytes.resize(got);
        } catch (const ToolError& error) {
            problem = error.what();
        }
        size_t lines = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
        // A last line without a newline counts too: both "a\nb" and "a\nb\n" have two lines. In a
        // log that was cut, only the part shown is counted.
        if (!bytes.empty() && bytes.back() != '\n') ++lines;
        mPage << "<details><summary><span class=\"path\">" << htmlName(path) << "</span> ("
              << bytesText(size) << ", " << std::to_string(lines)
              << (lines == 1 ? " line" : " lines") << ")</summary>\n";
        if (!problem.empty()) {
            mPage << "<p class=\"problem\">" << htmlName(problem) << "</p></details>\n";
            continue;
        }
        mPage << "<pre class=\"log\">";
        size_t start = 0;
        // A newline at the very end leaves start at the size and ends the loop, so no empty line
        // is added after it.
        while (start < bytes.size()) {
            size_t end = bytes.find('\n', start);
            if (end == std::string::npos) end = bytes.size();
            mPage << logLineText(std::string_view(bytes).substr(start, end - start)) << "\n";
            start = end + 1;
        }
        mPage << "</pre>\n";
        // A log of 5000000 bytes is cut at the limit and noted as "The first 4194.3 kB of 5000.0
        // kB shown."
        if (size > bytes.size()) {
            mPage << "<p class=\"muted\">The first " << bytesText(bytes.size()) << " of "
                  << bytesText(size) << " shown.</p>\n";
        }
        mPage << "</details>\n";
    }
    mPage << "</section>\n";
}

bool endsWith(const std::string& text, const std::string& suffix) {
    // The text must be longer than the suffix, so ".html" alone does not pass as a page's name.
    return text.size() > suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

// Works in an order that lets it fail early: the output names are checked first, then the inputs
// are gathered and analysed, and only then is the page opened, written and committed. Linked WAV
// files are written along the way, as their players are reached. Problems with single dumps end up
// in the page; those that leave no page to write are thrown as ToolError.
ReportSummary writeReport(const ReportOptions& options) {
    if (!endsWith(options.outputPath, ".html") && !endsWith(options.outputPath, ".htm")) {
        throw ToolError(options.outputPath + ": the report is HTML; name it *.html");
    }
    // Asked before the analysis, which may take long, so that an existing file is not discovered
    // at the end.
    checkOutputPath(options.outputPath, options.force);
    const ReportInputs inputs = gatherReportInputs(options.inputs, options.overrides);
    if (inputs.dumps.empty() && inputs.audioLogs.empty()) {
        std::string names;
        for (const std::string& input : options.inputs)
            names += (names.empty() ? "" : ", ") + input;
        throw ToolError(names + ": no dump files or audio logs to report on");
    }

    // Linked audio goes beside the page, named after it: checked before anything is read.
    std::vector<std::string> linked;
    std::vector<std::string> targets;
    if (options.linkAudio) {
        // Splits the page's path: "out/day.html" gives the directory "out/", with its slash, and
        // the stem "day". The first playable dump, if its base name is "mic", then becomes
        // "out/day.01-mic.wav".
        const size_t slash = options.outputPath.rfind('/');
        const std::string directory =
                slash == std::string::npos ? "" : options.outputPath.substr(0, slash + 1);
        std::string stem = nameOf(options.outputPath);
        stem = stem.substr(0, stem.rfind('.'));
        size_t index = 0;
        // players() takes these names by position, so this walk has to meet the playable dumps in
        // the order in which the analysed streams hold them.
        for (const StreamDumps& group : groupByStream(inputs.dumps)) {
            for (const ListedFile& dump : group.dumps) {
                if (!playable(dump.file)) continue;
                char number[16];
                // The number keeps two dumps of the same base name apart. It has at least two
                // digits and grows past 99.
                snprintf(number, sizeof(number), "%02zu", ++index);
                const std::string name = stem + "." + number + "-" + dump.file.baseName + ".wav";
                targets.push_back(name);
                linked.push_back(directory + name);
                checkOutputPath(linked.back(), options.force);
            }
        }
    }

    Progress progress;
    progress.enabled = options.progress;
    // Declared ahead of the callback that refers to it, and kept until this function ends, because
    // the compare pictures are read back only while the page is written. It is also cleaned up
    // when something throws.
    ScratchDirectory scratch;
    ReportPictures pictures;
    pictures.widthPx = options.widthPx;
    pictures.scratchFile = [&scratch](const std::string& name) { return scratch.file(name); };
    const std::vector<ReportedStream> streams = analyseStreams(
            inputs.dumps, options.compare, pictures,
            [&progress](const char* step, size_t index, size_t count, const std::string& what) {
                progress(step, index, count, what);
            });

    // Opened only now, so a failed analysis has not touched the output.
    OutputFile output(options.outputPath, options.force);
    PageWriter page(output);
    ReportWriter writer(options, inputs, streams, page, progress);
    writer.linkedAudio = linked;
    writer.linkedAudioTargets = targets;
    writer.write(makeNonce());
    // Up to about 1 MiB is still in the page's buffer, and it has to reach the file before the
    // commit.
    page.flush();
    output.commit();
    progress.done();

    ReportSummary summary;
    summary.streams = streams.size();
    for (const ReportedStream& stream : streams) {
        // Adds 1 for a dump that was analysed and 0 for one that was not.
        for (const ReportedDump& dump : stream.dumps) summary.dumps += dump.analysed;
    }
    summary.notRead = notReadCount(inputs, streams);
    summary.audioFiles = linked;
    if (!options.linkAudio) {
        for (const ReportedStream& stream : streams) {
            for (const ReportedDump& dump : stream.dumps) {
                // The same dumps that players() gives an inline player. Their size on disk is
                // summed, not the room they take in the page: base64 makes 3000000 bytes into
                // 4000000 characters.
                if (dump.analysed && playable(dump.listed.file)) {
                    summary.inlineAudioBytes += dump.listed.file.sizeBytes;
                }
            }
        }
    }
    return summary;
}

}  // namespace orvpcm
