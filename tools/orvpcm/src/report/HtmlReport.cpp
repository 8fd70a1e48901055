// Writing the report: the analysis first, then the page streamed into its output file; here the
// page's frame (head, header, contents, the entries not read, the audio logs).

#include "report/HtmlReport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "read/DumpName.h"
#include "report/ReportAssets.h"
#include "report/ReportPage.h"
#include "write/HtmlText.h"
#include "write/OutputFile.h"

#ifndef ORVPCM_VERSION
// Pasted between neighbouring string literals in the page's text, so a value given by the build
// must be a quoted literal too, not a bare number.
#define ORVPCM_VERSION "0"
#endif

namespace orvpcm {

namespace {

// Bytes of an audio log shown at most; a longer one is cut there, and says so.
constexpr size_t kMaxLogBytes = 4 << 20;

// The entries of the page's not-read section, with those only counted there.
size_t notReadCount(const ReportInputs& inputs, const std::vector<ReportedStream>& streams) {
    // Begins with the entries that have no dump at all; the loop then adds at most one for each
    // dump, as notRead() lists it, so a dump that failed and also has trailing bytes counts once.
    size_t count = inputs.skipped.size() + inputs.unlistedEntries;
    for (const ReportedStream& stream : streams) {
        for (const ReportedDump& dump : stream.dumps) {
            count += !dump.analysed || dump.listed.file.trailingBytes() != 0;
        }
    }
    return count;
}

// True only when something precedes the suffix: a file named just ".html" does not pass. The size
// test also comes first so that the subtraction below cannot wrap around.
bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() > suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

// Meant for short numbers: the result is cut at 95 characters, so names and paths must not go
// through here. The arguments have to match the pattern as for printf.
std::string pageText(const char* pattern, ...) {
    char text[96];
    va_list arguments;
    va_start(arguments, pattern);
    vsnprintf(text, sizeof(text), pattern, arguments);
    va_end(arguments);
    return text;
}

// Takes a linear level, with 1.0 as 0 dB: 0.5 gives "-6.02". Zero has no logarithm and becomes
// minus infinity as an HTML entity, so the result is already markup and must not be escaped again.
std::string dbText(double level) {
    return level > 0 ? pageText("%.2f", 20 * std::log10(level)) : std::string("-&infin;");
}

std::string secondsText(double seconds) {
    return pageText("%.3f s", seconds);
}

// Decimal units, each starting at ten of its own so that small sizes keep their digits: 9999 stays
// "9999 bytes", 10000 becomes "10.0 kB" and 10000000 becomes "10.0 MB".
std::string bytesText(uint64_t bytes) {
    if (bytes < 10000) return std::to_string(bytes) + " bytes";
    if (bytes < 10000000) return pageText("%.1f kB", bytes / 1e3);
    return pageText("%.1f MB", bytes / 1e6);
}

// Channels count from 1 here; 0 marks what concerns all channels together, as in the event counts
// of analyseStreams().
std::string channelText(int channel) {
    return channel == 0 ? "all" : std::to_string(channel);
}

// Copies only use and label, since rate, encoding and channels may differ between the dumps of one
// group. The text is not escaped; the caller has to do that before it goes into the page.
std::string streamTitle(const StreamDumps& group) {
    Descriptor named;
    named.use = group.stream.use;
    named.label = group.stream.label;
    const std::string name = describeStream(named);
    return name.empty() ? std::string("?") : name;
}

// Unknown rate and channel count still take their place as "?", so the text keeps its three parts
// in the same order.
std::string formatText(const Descriptor& stream) {
    const std::string rate =
            stream.sampleRateHz > 0 ? std::to_string(stream.sampleRateHz) + " Hz" : "? Hz";
    const std::string channels =
            stream.channelCount > 0 ? std::to_string(stream.channelCount) + " ch" : "? ch";
    return rate + " · " + encodingText(stream.encoding, stream.formatCode) + " · " + channels;
}

std::string pointText(const DumpFile& file) {
    return file.stream.point ? kPointNames[*file.stream.point] : "-";
}

std::string directoryText(const std::string& directory) {
    return directory.empty() ? std::string(".") : directory;
}

// A path ending in a slash gives an empty name, so callers with directories must strip that slash
// first, as header() does.
std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

ReportWriter::ReportWriter(const ReportOptions& options, const ReportInputs& inputs,
                           const std::vector<ReportedStream>& streams, PageWriter& page,
                           const TerminalProgress& progress)
    : mOptions(options), mInputs(inputs), mStreams(streams), mPage(page), mProgress(progress) {
    for (const ReportedStream& stream : streams) {
        // Keys are the addresses of the dumps, numbered from 0 across all streams. The streams
        // must therefore not be copied, moved or resized while the writer is in use.
        for (const ReportedDump& dump : stream.dumps) mAudioIds.emplace(&dump, mAudioIds.size());
    }
    mNotRead = notReadCount(inputs, streams);
}

std::string ReportWriter::audioId(const ReportedDump& dump) const {
    // Dumps are told apart by their place in the walk.
    const auto found = mAudioIds.find(&dump);
    // A copy of a dump has another address and gets an empty id; pass the element of the stream
    // itself.
    return found == mAudioIds.end() ? std::string() : "a" + std::to_string(found->second);
}

// Writes the page front to back in one pass, so whatever the header and contents say about later
// sections must be known before the first of them is written.
void ReportWriter::write(const std::string& nonce) {
    const std::string mediaSource = mOptions.linkAudio ? "*" : "data:";
    // The policy forbids everything it does not name. The style and script elements run only
    // because they carry the same nonce as this line; a new inline block without it would be
    // ignored by the browser. Audio may come from data: URLs, or from anywhere when it is linked.
    mPage << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
          << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
          << "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
             "img-src data:; media-src "
          << mediaSource << "; style-src 'nonce-" << nonce << "'; script-src 'nonce-" << nonce
          << "'; base-uri 'none'; form-action 'none'\">\n"
          << "<meta name=\"generator\" content=\"orvpcm " ORVPCM_VERSION "\">\n"
          << "<title>orvpcm report: " << htmlName(mOptions.inputs.empty() ? "" : mOptions.inputs[0])
          << "</title>\n<style nonce=\"" << nonce << "\">" << kReportStyle << "</style>\n"
          << "</head>\n<body data-seek-lead=\"" << pageText("%.3f", kSeekLeadSeconds) << "\">\n";
    header();
    contents();
    mPage << "<main>\n";
    // The index passed here is also the number in the "#s" links that contents() writes, so both
    // must walk mStreams alike.
    for (size_t i = 0; i < mStreams.size(); ++i) stream(i);
    notRead();
    audioLogs();
    mPage << "</main>\n<footer><p class=\"muted\">Written by orvpcm " ORVPCM_VERSION
             ".</p></footer>\n<script nonce=\""
          << nonce << "\">" << kReportScript << "</script>\n</body>\n</html>\n";
}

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
            // A dump whose duration is not known adds nothing, so the total may be less than the
            // real length.
            seconds += dump.listed.file.durationSeconds().value_or(0);
            // This count was taken before the analysis cut its event rows, so it can exceed the
            // number of events held in memory.
            eventCount += dump.eventCount;
        }
        // Streams with fewer than two comparable points have no counts here and add nothing, hence
        // "where compared" in the text below.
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
        // Times are compared as strings. Being stable, the sort leaves markers of equal time in
        // the order they were gathered, which is the order their directories are named in.
        std::stable_sort(
                markers.begin(), markers.end(),
                [](const DumpMarker& a, const DumpMarker& b) { return a.startTime < b.startTime; });
        // Returns finished markup, with time and names escaped inside. Markers at one time in
        // "run/a/" and "run/b" give that time followed by "(a, b)".
        auto moment = [&markers](const std::string& time) {
            std::string directories;
            for (const DumpMarker& marker : markers) {
                if (marker.startTime != time) continue;
                std::string name = marker.directory;
                while (name.size() > 1 && name.back() == '/') name.pop_back();
                directories += (directories.empty() ? "" : ", ") + htmlName(nameOf(name));
            }
            return htmlEscaped(time) + " (" + directories + ")";
        };
        const std::string& first = markers.front().startTime;
        const std::string& last = markers.back().startTime;
        mPage << "dumps started " << moment(first);
        // With a single distinct time there is no span to show, and the same moment is not
        // repeated.
        if (last != first) mPage << " to " << moment(last);
    }
    mPage << "</dd>\n<dt>Totals</dt><dd>" << std::to_string(dumpCount)
          << (dumpCount == 1 ? " dump file in " : " dump files in ")
          << std::to_string(mStreams.size()) << (mStreams.size() == 1 ? " stream, " : " streams, ")
          << bytesText(bytes) << ", " << secondsText(seconds) << " of audio; "
          << std::to_string(eventCount) << " events, "
          << "<span class=\"new\">" << std::to_string(newCount) << " new</span> where compared";
    // The link needs its target: notRead() writes the section when it has an entry or an unlisted
    // count, which is what mNotRead adds up. Keep the two conditions in step.
    if (mNotRead > 0) {
        mPage << "; <a href=\"#not-read\">" << std::to_string(mNotRead)
              << (mNotRead == 1 ? " file" : " files") << " not read, or read in part</a>";
    }
    mPage << "</dd>\n<dt>Audio</dt><dd>"
          << (mOptions.linkAudio ? "WAV files beside this page" : "inside this page")
          << "</dd>\n<dt>Tool</dt><dd>orvpcm " ORVPCM_VERSION "</dd>\n</dl>\n</header>\n";
}

void ReportWriter::contents() {
    mPage << "<nav aria-label=\"Streams\">\n<h2>Streams</h2>\n<ul>\n";
    for (size_t i = 0; i < mStreams.size(); ++i) {
        const ReportedStream& stream = mStreams[i];
        // Null when no point has new events, and then the entry goes without the note.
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
    if (mNotRead > 0) mPage << "<li><a href=\"#not-read\">Not read, or read in part</a></li>\n";
    if (!mInputs.audioLogs.empty()) mPage << "<li><a href=\"#logs\">Audio logs</a></li>\n";
    mPage << "</ul>\n</nav>\n";
}

void ReportWriter::notRead() {
    struct Entry {
        std::string path;
        std::string reason;
    };
    std::vector<Entry> entries;
    // Rows come in a fixed order: first the skipped entries, then the dumps in stream order.
    for (const SkippedEntry& skipped : mInputs.skipped) {
        entries.push_back({skipped.path, skipped.reason});
    }
    for (const ReportedStream& stream : mStreams) {
        for (const ReportedDump& dump : stream.dumps) {
            const DumpFile& file = dump.listed.file;
            // A dump's messages start with its path, which may itself hold ": ".
            const auto withoutPath = [&file](const std::string& message) {
                // Matching the whole path keeps a name such as "a: b" intact: "a: b: too short"
                // becomes "too short". A message without the prefix is passed on unchanged.
                const std::string prefix = file.path + ": ";
                return message.compare(0, prefix.size(), prefix) == 0
                               ? message.substr(prefix.size())
                               : message;
            };
            if (!dump.analysed) entries.push_back({file.path, withoutPath(dump.problem)});
            const std::string partial = partialFrameWarning(file);
            // The partial-frame warning is listed only for a dump that was analysed; one that
            // failed already has its row with the failure.
            if (dump.analysed && !partial.empty()) {
                entries.push_back({file.path, withoutPath(partial)});
            }
        }
    }
    // Unlisted entries alone are enough for the section, which then has an empty table and the
    // closing count.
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
        if (path.empty()) {
            // Only entries without a path of their own are split, at the first ": ". "logs:
            // Permission denied" gives "logs" and "Permission denied"; without a colon the path
            // cell stays empty and the whole text is the reason.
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

void ReportWriter::audioLogs() {
    if (mInputs.audioLogs.empty()) return;
    mPage << "<section id=\"logs\" aria-labelledby=\"logs-title\">\n<h2 id=\"logs-title\">Audio "
             "logs</h2>\n";
    for (const AudioLog& log : mInputs.audioLogs) {
        const std::string& path = log.path;
        std::string bytes;
        std::string problem;
        uint64_t size = 0;
        // Failures are caught per log, so one that cannot be opened or read shows its problem in
        // its own entry and the rest of the report is still written.
        try {
            // One found in a directory was no link when listed, and must not be one now.
            UniqueFd input = log.foundBelow ? openWithoutFollowing(path) : openRegularInput(path);
            struct stat status;
            // The size of the whole file, needed later to tell whether the log was cut. It stays 0
            // if the call fails.
            if (fstat(input.get(), &status) == 0) size = static_cast<uint64_t>(status.st_size);
            bytes.resize(kMaxLogBytes);
            size_t got = 0;
            // read() may return less than asked for, so the loop goes on until the limit or the
            // end of the file; an interrupted call is simply repeated.
            while (got < bytes.size()) {
                const ssize_t n = read(input.get(), bytes.data() + got, bytes.size() - got);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) throw ToolError(path + ": " + std::strerror(errno));
                if (n == 0) break;
                got += static_cast<size_t>(n);
            }
            // Drops the unused zero bytes of the buffer, which would otherwise be counted and
            // shown as log text.
            bytes.resize(got);
        } catch (const ToolError& error) {
            problem = error.what();
        }
        size_t lines = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
        // A last line without a newline counts too: "a\nb" has two lines, "a\n" one and an empty
        // log none. Only the part that was read is counted.
        if (!bytes.empty() && bytes.back() != '\n') ++lines;
        mPage << "<details><summary><span class=\"path\">" << htmlName(path) << "</span> ("
              << bytesText(size) << ", " << std::to_string(lines)
              << (lines == 1 ? " line" : " lines") << ")</summary>\n";
        if (!problem.empty()) {
            mPage << "<p class=\"problem\">" << htmlName(problem) << "</p></details>\n";
            // The details element is already closed at this point, so the rest of the loop body
            // must be skipped.
            continue;
        }
        mPage << "<pre class=\"log\">";
        size_t start = 0;
        while (start < bytes.size()) {
            size_t end = bytes.find('\n', start);
            if (end == std::string::npos) end = bytes.size();
            mPage << logLineText(std::string_view(bytes).substr(start, end - start)) << "\n";
            // Steps over the newline. After a last line without one this lands past the end, which
            // stops the loop; a final newline adds no empty line.
            start = end + 1;
        }
        mPage << "</pre>\n";
        // A log of 5242880 bytes is reported as "The first 4194.3 kB of 5242.9 kB shown."
        if (size > bytes.size()) {
            mPage << "<p class=\"muted\">The first " << bytesText(bytes.size()) << " of "
                  << bytesText(size) << " shown.</p>\n";
        }
        mPage << "</details>\n";
    }
    mPage << "</section>\n";
}

ReportSummary writeReport(const ReportOptions& options) {
    // The comparison is case-sensitive, so "REPORT.HTML" is refused. Later code relies on the name
    // having a dot to cut the stem at.
    if (!endsWith(options.outputPath, ".html") && !endsWith(options.outputPath, ".htm")) {
        throw ToolError(options.outputPath + ": the report is HTML; name it *.html");
    }
    checkOutputPath(options.outputPath, options.force);
    const ReportInputs inputs = gatherReportInputs(options.inputs, options.overrides);
    // Audio logs alone make a report; only inputs with neither are refused.
    if (inputs.dumps.empty() && inputs.audioLogs.empty()) {
        std::string names;
        for (const std::string& input : options.inputs)
            names += (names.empty() ? "" : ", ") + input;
        throw ToolError(names + ": no dump files or audio logs to report on");
    }

    // Linked audio goes beside the page, named after it: checked before anything is read.
    std::vector<std::string> linked;
    // Two lists with matching indexes: linked holds paths to write to, targets the bare names,
    // which the page can use because the files lie in its own directory.
    std::vector<std::string> targets;
    if (options.linkAudio) {
        const size_t slash = options.outputPath.rfind('/');
        const std::string directory =
                slash == std::string::npos ? "" : options.outputPath.substr(0, slash + 1);
        std::string stem = nameOf(options.outputPath);
        stem = stem.substr(0, stem.rfind('.'));
        size_t index = 0;
        // Uses the same grouping as analyseStreams(), so the files are numbered in the order the
        // dumps appear on the page. Dumps that cannot be played take no number.
        for (const StreamDumps& group : groupByStream(inputs.dumps)) {
            for (const ListedFile& dump : group.dumps) {
                if (!playable(dump.file)) continue;
                char number[16];
                // The number keeps dumps of equal base name from different directories apart. For
                // "out/run.html" the first file is "out/run.01-" plus the base name and ".wav";
                // from 100 on the number just grows wider.
                snprintf(number, sizeof(number), "%02zu", ++index);
                const std::string name = stem + "." + number + "-" + dump.file.baseName + ".wav";
                targets.push_back(name);
                linked.push_back(directory + name);
                checkOutputPath(linked.back(), options.force);
            }
        }
    }

    TerminalProgress progress;
    progress.enabled = options.progress;
    // Holds the pictures that the streams refer to by path, so it has to outlive the writing of
    // the page.
    ScratchDirectory scratch;
    ReportPictures pictures;
    pictures.widthPx = options.widthPx;
    pictures.scratchFile = [&scratch](const std::string& name) { return scratch.file(name); };
    const std::vector<ReportedStream> streams = analyseStreams(
            inputs.dumps, options.compare, pictures,
            [&progress](const char* step, size_t index, size_t count, const std::string& what) {
                progress(step, index, count, what);
            });

    // Opened only after the analysis has finished, so an error there ends the command before any
    // output is begun.
    OutputFile output(options.outputPath, options.force);
    PageWriter page(output);
    ReportWriter writer(options, inputs, streams, page, progress);
    // Both lists must be set before write(), which produces the whole page.
    writer.linkedAudio = linked;
    writer.linkedAudioTargets = targets;
    writer.write(makeNonce());
    // The page writer's remaining text has to reach the output before commit() completes the file;
    // an exception before that leaves no finished page behind.
    page.flush();
    output.commit();
    progress.done();

    ReportSummary summary;
    summary.streams = streams.size();
    for (const ReportedStream& stream : streams) {
        for (const ReportedDump& dump : stream.dumps) summary.dumps += dump.analysed;
    }
    // Counted by the same function as the header's figure, so the summary and the page agree.
    summary.notRead = notReadCount(inputs, streams);
    summary.audioFiles = linked;
    if (!options.linkAudio) {
        for (const ReportedStream& stream : streams) {
            for (const ReportedDump& dump : stream.dumps) {
                if (dump.analysed && playable(dump.listed.file)) {
                    // Adds the size of the dump files themselves, not of their encoded form in the
                    // page.
                    summary.inlineAudioBytes += dump.listed.file.sizeBytes;
                }
            }
        }
    }
    return summary;
}

}  // namespace orvpcm
