/*
 * Drives the dump entry points for tests through a table with one row per writer, plus a separate
 * forced route on the main dumper's debug stream. A test looks up its row, calls start, then write
 * and stop with one label, and reads the file that path gives. The rows keep no state of their
 * own: what start switches on lives in the library and outlasts the row's use.
 */
#include "DumpWriters.h"

#include <OrvCoreUtils.h>

#include "DumpPaths.h"

namespace orv_test {

namespace {

uint32_t sizeOf(const std::string& bytes) {
    return static_cast<uint32_t>(bytes.size());
}

// Within a row the dump number, point and file prefix must agree: record dump 1 is started, so its
// path is under rec_1. The lambdas capture nothing, which lets them convert to the plain function
// pointers of DumpWriter.
const DumpWriter kWriters[] = {
        {Writer::kMain, "Main", [] { orv_pcm_set_dumpstate(PCM_DUMP_CMD_TRACK_ON); },
         [](const std::string& label, const std::string& bytes) {
             orv_pcm_dump(label.c_str(), bytes.data(), sizeOf(bytes), PCM_DUMP_POINT_TRACK);
         },
         [](const std::string& label) { orv_pcm_dump_stop(label.c_str(), PCM_DUMP_POINT_TRACK); },
         [](const std::string& label) { return pcmPath("debug_track_" + label); },
         [] { return DumperLines::main(); }},
        {Writer::kRecord, "Record", [] { orv_rec_pcm_set_dumpstate(1, PCM_DUMP_POINT_PROXY); },
         [](const std::string& label, const std::string& bytes) {
             orv_rec_pcm_dump(label.c_str(), bytes.data(), sizeOf(bytes), PCM_DUMP_POINT_PROXY);
         },
         [](const std::string&) { orv_pcm_set_dumpstate(PCM_DUMP_CMD_PROXY_OFF); },
         [](const std::string& label) { return recPath(1, label); },
         [] { return DumperLines::main(); }},
        {Writer::kAPCall, "APCall", [] { orv_ap_call_pcm_set_dumpstate(1, PCM_DUMP_POINT_HAL); },
         [](const std::string& label, const std::string& bytes) {
             // The playback use and track point here match the "playback_track_" prefix in this
             // row's path, although the dump is started at the HAL point.
             orv_pcm_writec(bytes.data(), sizeOf(bytes), PCM_DUMP_USE_PLAYBACK,
                            PCM_DUMP_POINT_TRACK, 0, 0, 0, 0, label.c_str());
         },
         [](const std::string&) { orv_ap_call_pcm_set_dumpstate(0, PCM_DUMP_POINT_TRACK); },
         [](const std::string& label) { return apCallPath(1, "playback_track_" + label); },
         [] { return DumperLines::apCall(); }},
};

}  // namespace

void forcedWrite(const std::string& label, const std::string& bytes, PcmDumpPoint point) {
    orv_pcm_writec(bytes.data(), sizeOf(bytes), PCM_DUMP_USE_DEBUG, point, PCM_DUMP_FLAG_FORCE, 0,
                   0, 0, label.c_str());
}

// The point is fixed to the track point, as in forcedPath, so both pair with a forcedWrite that
// keeps its default point.
void forcedStop(const std::string& label) {
    orv_pcm_stopc(PCM_DUMP_USE_DEBUG, PCM_DUMP_POINT_TRACK, 0, 0, 0, 0, label.c_str());
}

std::string forcedPath(const std::string& label) {
    return pcmPath("debug_track_" + label);
}

const DumpWriter& dumpWriter(Writer writer) {
    for (const DumpWriter& entry : kWriters) {
        if (entry.writer == writer) return entry;
    }
    // A value with no row falls back to the main writer, so that row must stay first.
    return kWriters[0];
}

}  // namespace orv_test
