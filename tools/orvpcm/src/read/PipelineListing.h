// The dumps of each stream in the order its audio passes the dump points.
#ifndef ORV_ORVPCM_PIPELINELISTING_H
#define ORV_ORVPCM_PIPELINELISTING_H

#include <string>
#include <vector>

#include "read/DumpListing.h"

namespace orvpcm {

/** The dumps of one stream: one directory, use, label, rate, encoding and channel count. */
struct StreamDumps {
    std::string directory;
    Descriptor stream;             /**< the shared fields; point unset */
    std::vector<ListedFile> dumps; /**< by point: proxy, track, resampler, effects, thread, hal */
};

/**
 * Groups @p files (as listDumpFiles() returns them) by stream: the same directory, use and label.
 * Rate, encoding and channels may change from point to point, so they split a group only where
 * two of its dumps share a point. Each group is ordered by point in the pipeline (files without a
 * point last, then by name); a file whose name gives no use and no label is a stream of its own.
 * Groups keep the order of their first file. Pure.
 */
std::vector<StreamDumps> groupByStream(const std::vector<ListedFile>& files);

/** Per stream a line naming it and its point count, then a row per dump: its place, point,
 * rate, encoding, channels, duration and path, in columns as wide as the widest of any stream.
 * Names are escaped for the terminal. */
std::string formatPipelineTable(const std::vector<StreamDumps>& streams);

/** A JSON array with an object per stream: "points", its dumps' points in order (null for a dump
 * without one), and "dumps", the objects formatListingJson() prints for them, in that order. */
std::string formatPipelineJson(const std::vector<StreamDumps>& streams);

}  // namespace orvpcm

#endif  // ORV_ORVPCM_PIPELINELISTING_H
