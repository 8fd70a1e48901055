// Grouping dumps by stream and ordering them along the pipeline.

#include "read/PipelineListing.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "base/PrintableText.h"
#include "read/DumpName.h"

namespace orvpcm {

namespace {

// A stream is the dumps of one use and label in one directory; a file whose name says nothing of
// its stream (no use, no label) is keyed by its own name, so that it is grouped with nothing else.
using StreamKey =
        std::tuple<std::string, std::optional<int>, std::optional<std::string>, std::string>;
// What tells apart two streams of one use and label that dump at the same point.
using FormatKey = std::tuple<int32_t, Encoding, int32_t, int32_t>;

StreamKey keyOf(const ListedFile& listed) {
    const Descriptor& stream = listed.file.stream;
    const bool anonymous = !stream.use && !stream.label;
    return {listed.directory, stream.use, stream.label,
            anonymous ? listed.file.baseName : std::string()};
}

FormatKey formatOf(const ListedFile& listed) {
    const Descriptor& stream = listed.file.stream;
    return {stream.sampleRateHz, stream.encoding, stream.formatCode, stream.channelCount};
}

// Groups @p files by @p key, keeping the order of each group's first file.
template <typename Key, typename KeyOf>
std::vector<std::vector<ListedFile>> groupBy(const std::vector<ListedFile>& files, KeyOf keyOf) {
    std::vector<std::vector<ListedFile>> groups;
    std::vector<Key> keys;
    for (const ListedFile& listed : files) {
        const Key key = keyOf(listed);
        auto found = std::find(keys.begin(), keys.end(), key);
        if (found == keys.end()) {
            keys.push_back(key);
            groups.emplace_back();
            found = keys.end() - 1;
        }
        groups[static_cast<size_t>(found - keys.begin())].push_back(listed);
    }
    return groups;
}

bool pointsRepeat(const std::vector<ListedFile>& files) {
    std::vector<int> points;
    for (const ListedFile& listed : files) {
        if (!listed.file.stream.point) continue;
        if (std::find(points.begin(), points.end(), *listed.file.stream.point) != points.end()) {
            return true;
        }
        points.push_back(*listed.file.stream.point);
    }
    return false;
}

int pointRank(const ListedFile& listed) {
    return listed.file.stream.point.value_or(kPointCount);
}

}  // namespace

std::vector<StreamDumps> groupByStream(const std::vector<ListedFile>& files) {
    std::vector<StreamDumps> streams;
    for (const std::vector<ListedFile>& byName : groupBy<StreamKey>(files, keyOf)) {
        // Rate, encoding and channels may change along the pipeline (a resampler, an effect
        // working in float, a downmix): they tell streams apart only where a point repeats.
        std::vector<std::vector<ListedFile>> split{byName};
        if (pointsRepeat(byName)) split = groupBy<FormatKey>(byName, formatOf);
        for (std::vector<ListedFile>& dumps : split) {
            std::stable_sort(dumps.begin(), dumps.end(),
                             [](const ListedFile& a, const ListedFile& b) {
                                 return std::make_tuple(pointRank(a), a.file.baseName) <
                                        std::make_tuple(pointRank(b), b.file.baseName);
                             });
            StreamDumps group;
            group.directory = dumps.front().directory;
            group.stream = dumps.front().file.stream;
            group.stream.point.reset();
            group.dumps = std::move(dumps);
            streams.push_back(std::move(group));
        }
    }
    return streams;
}

std::string formatPipelineTable(const std::vector<StreamDumps>& streams) {
    // Every group's rows first: the columns are as wide as the widest of any group, so that
    // they line up down the whole listing.
    std::vector<std::string> headings;
    std::vector<std::vector<std::vector<std::string>>> groupRows;
    for (const StreamDumps& group : streams) {
        // The stream by its use and label; what may change along the pipeline goes in the rows.
        Descriptor named;
        named.use = group.stream.use;
        named.label = group.stream.label;
        const std::string name = describeStream(named);
        const size_t count = group.dumps.size();
        headings.push_back((name.empty() ? std::string("?") : name) + "  (" +
                           printable(group.directory.empty() ? "." : group.directory) + ", " +
                           std::to_string(count) + (count == 1 ? " dump)\n" : " dumps)\n"));
        std::vector<std::vector<std::string>> rows;
        for (size_t i = 0; i < count; ++i) {
            const DumpFile& file = group.dumps[i].file;
            const Descriptor& stream = file.stream;
            rows.push_back(
                    {std::to_string(i + 1), stream.point ? kPointNames[*stream.point] : "-",
                     stream.sampleRateHz > 0 ? std::to_string(stream.sampleRateHz) + " Hz" : "-",
                     stream.encoding == Encoding::Unknown
                             ? "-"
                             : encodingText(stream.encoding, stream.formatCode),
                     stream.channelCount > 0 ? std::to_string(stream.channelCount) + " ch" : "-",
                     durationText(file), printable(file.path)});
        }
        groupRows.push_back(std::move(rows));
    }
    // Numbers line up on the right, text on the left; the path, last, is not padded.
    const std::vector<bool> rightAligned = {true, false, true, false, true, true, false};
    std::vector<size_t> widths(rightAligned.size(), 0);
    for (const auto& rows : groupRows) {
        for (const auto& row : rows) {
            for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
        }
    }
    std::string out;
    for (size_t group = 0; group < groupRows.size(); ++group) {
        out += headings[group];
        for (const auto& row : groupRows[group]) {
            std::string line = "  ";
            for (size_t i = 0; i < row.size(); ++i) {
                const std::string padding(i + 1 < row.size() ? widths[i] - row[i].size() : 0, ' ');
                line += (i > 0 ? "  " : "") +
                        (rightAligned[i] ? padding + row[i] : row[i] + padding);
            }
            out += line + "\n";
        }
    }
    return out;
}

std::string formatPipelineJson(const std::vector<StreamDumps>& streams) {
    std::string out = "[\n";
    for (size_t i = 0; i < streams.size(); ++i) {
        std::string points;
        for (const ListedFile& listed : streams[i].dumps) {
            const auto& point = listed.file.stream.point;
            points +=
                    (points.empty() ? "" : ", ") +
                    (point ? "\"" + std::string(kPointNames[*point]) + "\"" : std::string("null"));
        }
        std::string dumps = formatListingJson(streams[i].dumps);
        dumps.pop_back();  // its final newline
        out += "{\"points\": [" + points + "], \"dumps\": " + dumps + "}";
        out += i + 1 < streams.size() ? ",\n" : "\n";
    }
    return out + "]\n";
}

}  // namespace orvpcm
