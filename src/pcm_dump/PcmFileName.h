// Base names of dump files built on the stack, for the write entry points: a buffer's name then
// costs no heap on any platform.
#ifndef ORV_PCM_DUMP_PCMFILENAME_H
#define ORV_PCM_DUMP_PCMFILENAME_H

#include <stddef.h>

#include <OrvCoreUtils.h>

namespace android {

/** A base name built on the stack. */
struct PcmFileNameText {
    static constexpr size_t kBytes = 240;
    char text[kBytes];
    size_t length;
};

/**
 * The name OrvPcmDump::getPcmFileName() gives @p config, built into @p out without the heap
 * (the empty name where it gives the empty name). False when the name is longer than @p out
 * holds: getPcmFileName() then builds it.
 */
bool buildPcmFileName(const PcmDumpConfig& config, PcmFileNameText& out);

}  // namespace android

#endif  // ORV_PCM_DUMP_PCMFILENAME_H
