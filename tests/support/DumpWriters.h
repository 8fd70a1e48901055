// The library's three writers of dump files, as a table a test can be parameterised over.
#ifndef ORV_TESTS_SUPPORT_DUMPWRITERS_H
#define ORV_TESTS_SUPPORT_DUMPWRITERS_H

#include <string>

#include <OrvCoreUtils.h>

#include "DumperLines.h"

namespace orv_test {

/** Which writer a case drives. */
enum class Writer { kMain, kRecord, kAPCall };

/**
 * One writer driven through the entry points, on the process-wide dumpers:
 * - main: the debug stream of a label at the track point, switched on by command (unforced);
 * - record: record dump 1 at the proxy point;
 * - AP-call: AP-call dump 1, started at the HAL point (so without a marker file), its playback
 *   stream of a label at the track point.
 */
struct DumpWriter {
    Writer writer;
    const char* name; /**< "Main", "Record", "APCall": for case names */
    /** Makes the writer take buffers (switches the point on or starts the dump). */
    void (*start)();
    /** Writes @p bytes to the stream of @p label. */
    void (*write)(const std::string& label, const std::string& bytes);
    /** Closes the writer's stream of @p label: the main writer that stream alone; the record
     * writer every stream of the proxy point (its record dump keeps running, as a record end
     * closes nothing); the AP-call writer ends its dump, which closes all of its streams. */
    void (*stop)(const std::string& label);
    /** The file the stream of @p label is written to. */
    std::string (*path)(const std::string& label);
    /** The lines of the dumper that logs for this writer. */
    DumperLines (*lines)();
};

/** The table entry of @p writer. */
const DumpWriter& dumpWriter(Writer writer);

/** A forced write of @p bytes to the main dumper's debug stream of @p label at @p point: written
 * whatever the switches (orv_pcm_writec with PCM_DUMP_FLAG_FORCE). */
void forcedWrite(const std::string& label, const std::string& bytes,
                 PcmDumpPoint point = PCM_DUMP_POINT_TRACK);
/** Closes the debug stream of @p label at the track point (orv_pcm_stopc). */
void forcedStop(const std::string& label);
/** The file of the debug stream of @p label at the track point:
 * "<dump dir>/debug_track_<label>.pcm". */
std::string forcedPath(const std::string& label);

}  // namespace orv_test

#endif  // ORV_TESTS_SUPPORT_DUMPWRITERS_H
