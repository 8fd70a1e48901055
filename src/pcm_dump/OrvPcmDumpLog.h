// The main dumper's log lines that both its writers (write and rec_write) share.
#ifndef ORV_PCM_DUMP_ORVPCMDUMPLOG_H
#define ORV_PCM_DUMP_ORVPCMDUMPLOG_H

#include <log/log.h>

#include "dump_io/DumpStream.h"
#include "dump_io/DumpTree.h"

namespace android {
namespace pcm_dump {

/** What happens to the main dumper's open streams, in its words. */
extern const dump::StreamWords kStreamWords;

/** Logs the outcome of making @p path as the main dumper does (VERBOSE, nothing when it was
 * there already); true unless it failed. */
inline bool reportMakeDir(const char* tag, const void* dumper, const char* path,
                          dump::DirResult result) {
    switch (result) {
        case dump::DirResult::kExisted:
            return true;
        case dump::DirResult::kFailed:
            __android_log_print(ANDROID_LOG_VERBOSE, tag, "%s is failed, %s [%p]", "makeDir", path,
                                dumper);
            return false;
        case dump::DirResult::kCreated:
            __android_log_print(ANDROID_LOG_VERBOSE, tag, "%s create, %s [%p]", "makeDir", path,
                                dumper);
            return true;
    }
    return false;
}

}  // namespace pcm_dump
}  // namespace android

#endif  // ORV_PCM_DUMP_ORVPCMDUMPLOG_H
