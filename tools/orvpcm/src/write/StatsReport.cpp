// Tables and JSON of measurements and events.

#include "write/StatsReport.h"

#include <cstdio>

#include "base/Json.h"
#include "base/PrintableText.h"
#include "read/DumpName.h"

namespace orvpcm {

namespace {

// Tests for zero before the conversion, so silence reads as "-inf" and the numeric format only
// ever meets a level above zero. Only the table uses this; the JSON gives the result of toDbfs()
// to jsonNumber() directly.
std::string levelText(double level) {
    if (level <= 0) return "-inf";
    char text[32];
    snprintf(text, sizeof(text), "%.2f", toDbfs(level));
    return text;
}

// A run length of 0 means no silence was found, and the start is then ignored. A run of 24000
// frames from frame 48000 reads "0.500 s at 1.000000 s" at 48000 Hz, and "24000 frames at frame
// 48000" when the rate is unknown.
std::string silenceText(const ChannelStats& stats, int32_t sampleRateHz) {
    if (stats.longestSilenceFrames == 0) return "none";
    char text[96];
    if (sampleRateHz > 0) {
        snprintf(text, sizeof(text), "%.3f s at %s",
                 static_cast<double>(stats.longestSilenceFrames) / sampleRateHz,
                 positionText(stats.longestSilenceStart, sampleRateHz).c_str());
    } else {
        snprintf(text, sizeof(text), "%llu frames at %s",
                 static_cast<unsigned long long>(stats.longestSilenceFrames),
                 positionText(stats.longestSilenceStart, sampleRateHz).c_str());
    }
    return text;
}

// Counts the listed events that touch one 1-based channel, grouped in the order of kEventKinds. An
// event of channel 0 counts in every channel's row, so the rows can add up to more than the list
// holds: two clicks on channel 1 and one dropout on channel 0 give a total of 3 in row 1 and 1 in
// row 2. A kind absent from kEventKinds would be missing from the total as well.
std::string eventCountsText(const std::vector<Event>& events, int channel) {
    std::string text;
    size_t total = 0;
    for (EventKind kind : kEventKinds) {
        size_t count = 0;
        for (const Event& event : events) {
            count += event.kind == kind && (event.channel == channel || event.channel == 0);
        }
        if (count == 0) continue;
        total += count;
        text += (text.empty() ? " (" : ", ") + std::to_string(count) + " " + eventKindName(kind);
    }
    // The bracket was opened by the first kind with a count, so it is closed only if there was
    // one; without events the cell is a plain "0".
    return std::to_string(total) + (text.empty() ? "" : text + ")");
}

std::string eventLine(const Event& event, int32_t sampleRateHz) {
    char text[160];
    const std::string channel = event.channel == 0 ? "all" : "ch " + std::to_string(event.channel);
    // The widths are minimums that line the columns up; a longer position or kind pushes the rest
    // to the right.
    snprintf(text, sizeof(text), "    %-16s %-6s %-8s %7.1f dBFS  frame %llu",
             positionText(event.frame, sampleRateHz).c_str(), channel.c_str(),
             eventKindName(event.kind), event.severityDb,
             static_cast<unsigned long long>(event.frame));
    // Copied out first, because the length in milliseconds below is formatted into the same
    // buffer.
    std::string line = text;
    // Only these two kinds show their length here, such as ", 480 frames (10.000 ms)" at 48000 Hz;
    // the JSON gives length_frames for every event.
    if (event.kind == EventKind::Dropout || event.kind == EventKind::Repeat) {
        line += ", " + std::to_string(event.lengthFrames) + " frames";
        if (sampleRateHz > 0) {
            snprintf(text, sizeof(text), " (%.3f ms)",
                     1000.0 * static_cast<double>(event.lengthFrames) / sampleRateHz);
            line += text;
        }
    }
    return line + "\n";
}

}  // namespace

// Converts to double before dividing, so the fraction survives: frame 72000 at 48000 Hz is
// "1.500000 s". Six decimals keep neighbouring frames apart at usual audio rates, where a frame
// lasts some 20 microseconds. The rate test also keeps a rate of 0 out of the division.
std::string positionText(uint64_t frame, int32_t sampleRateHz) {
    char text[48];
    if (sampleRateHz > 0) {
        snprintf(text, sizeof(text), "%.6f s", static_cast<double>(frame) / sampleRateHz);
    } else {
        snprintf(text, sizeof(text), "frame %llu", static_cast<unsigned long long>(frame));
    }
    return text;
}

std::string formatStatsText(const StatsReportEntry& entry) {
    const DumpFile& file = entry.file;
    const FileAnalysis& analysis = entry.analysis;
    const int32_t rate = file.stream.sampleRateHz;
    char text[256];
    // The path passes through printable() for the text report; the JSON quotes the path as it is
    // instead.
    std::string out = printable(file.path) + ": " + describeStream(file.stream) + ", " +
                      std::to_string(analysis.frameCount) + " frames";
    if (rate > 0) {
        snprintf(text, sizeof(text), ", %.3f s", static_cast<double>(analysis.frameCount) / rate);
        out += text;
    }
    // The start is named only when part of the file was measured. A range that begins at 0 but
    // ends early also counts, and reads "from 0.000000 s".
    if (analysis.startFrame > 0 || analysis.frameCount < file.frameCount()) {
        out += " from " + positionText(analysis.startFrame, rate);
    }
    // These widths mirror those of the row format in the loop below; change both together or the
    // columns drift apart.
    snprintf(text, sizeof(text), "\n  %-3s %9s %9s %10s %8s  %-26s %s\n", "ch", "peak dBFS",
             "RMS dBFS", "DC offset", "clipped", "longest silence", "events");
    out += text;
    for (size_t c = 0; c < analysis.channels.size(); ++c) {
        const ChannelStats& stats = analysis.channels[c];
        snprintf(text, sizeof(text), "  %-3zu %9s %9s %+10.5f %8llu  %-26s ", c + 1,
                 levelText(stats.peak).c_str(), levelText(stats.rms).c_str(), stats.dcOffset,
                 static_cast<unsigned long long>(stats.clippedSamples),
                 silenceText(stats, rate).c_str());
        // The counts are joined as a string, outside the fixed buffer, so their length is not
        // bound by it. Events number channels from 1, hence the c + 1.
        out += text + eventCountsText(analysis.events, static_cast<int>(c + 1)) + "\n";
    }
    if (!analysis.events.empty()) {
        out += "  events:\n";
        for (const Event& event : analysis.events) out += eventLine(event, rate);
    }
    // These events are in neither the list above nor the counts of the rows.
    if (analysis.droppedEvents > 0) {
        out += "  ... and " + std::to_string(analysis.droppedEvents) + " more events\n";
    }
    return out;
}

// Builds the object by hand: each element after the first writes its separator in front of itself,
// so no list ends in a comma.
std::string formatStatsJson(const std::vector<StatsReportEntry>& entries,
                            const std::vector<std::string>& errors) {
    std::string out = "{\"files\": [";
    for (size_t i = 0; i < entries.size(); ++i) {
        const DumpFile& file = entries[i].file;
        const FileAnalysis& analysis = entries[i].analysis;
        const int32_t rate = file.stream.sampleRateHz;
        // The return type is spelled out because the two returns differ in type. An empty result
        // stands for an unknown rate and ends up as null, while the frame counts beside it stay
        // exact.
        auto seconds = [&](uint64_t frames) -> std::optional<double> {
            if (rate <= 0) return std::nullopt;
            return static_cast<double>(frames) / rate;
        };
        out += i == 0 ? "\n" : ",\n";
        out += "  {\"file\": " + jsonQuoted(file.path) +
               ", \"sample_rate_hz\": " + (rate > 0 ? std::to_string(rate) : "null") +
               ", \"start_frame\": " + std::to_string(analysis.startFrame) +
               ", \"frames\": " + std::to_string(analysis.frameCount) +
               ", \"start_s\": " + jsonNumber(seconds(analysis.startFrame)) +
               ", \"duration_s\": " + jsonNumber(seconds(analysis.frameCount)) +
               ",\n   \"channels\": [";
        for (size_t c = 0; c < analysis.channels.size(); ++c) {
            const ChannelStats& stats = analysis.channels[c];
            out += (c == 0 ? "" : ", ");
            out += "{\"channel\": " + std::to_string(c + 1) +
                   ", \"peak_dbfs\": " + jsonNumber(toDbfs(stats.peak), 3) +
                   ", \"rms_dbfs\": " + jsonNumber(toDbfs(stats.rms), 3) +
                   ", \"dc_offset\": " + jsonNumber(stats.dcOffset, 7) +
                   ", \"clipped_samples\": " + std::to_string(stats.clippedSamples) +
                   ", \"longest_silence_frames\": " + std::to_string(stats.longestSilenceFrames) +
                   ", \"longest_silence_start_frame\": " +
                   std::to_string(stats.longestSilenceStart) + "}";
        }
        out += "],\n   \"events\": [";
        for (size_t e = 0; e < analysis.events.size(); ++e) {
            const Event& event = analysis.events[e];
            out += (e == 0 ? "\n    " : ",\n    ");
            out += "{\"kind\": " + jsonQuoted(eventKindName(event.kind)) +
                   ", \"frame\": " + std::to_string(event.frame) +
                   ", \"time_s\": " + jsonNumber(seconds(event.frame)) +
                   ", \"channel\": " + std::to_string(event.channel) +
                   ", \"severity_db\": " + jsonNumber(event.severityDb, 2) +
                   ", \"length_frames\": " + std::to_string(event.lengthFrames) + "}";
        }
        // An empty list closes on the line it was opened on, as "[]"; otherwise the bracket gets a
        // line of its own.
        out += analysis.events.empty() ? "]" : "\n   ]";
        out += ", \"events_not_listed\": " + std::to_string(analysis.droppedEvents) + "}";
    }
    out += entries.empty() ? "]" : "\n]";
    out += ", \"errors\": [";
    // Errors stand beside the measured files, not in place of them, so one object can hold both.
    for (size_t i = 0; i < errors.size(); ++i) out += (i == 0 ? "" : ", ") + jsonQuoted(errors[i]);
    return out + "]}\n";
}

}  // namespace orvpcm
