// What the library's process-wide handling (exit, fork) does to a dumper's open streams, under
// that dumper's lock.
#ifndef ORV_DUMP_IO_DUMPERACCESS_H
#define ORV_DUMP_IO_DUMPERACCESS_H

#include <OrvCoreUtils.h>

#include "dump_io/DumpFileTable.h"

namespace android {
namespace dump {

struct DumperAccess {
    /** Closes every open stream of @p dumper. */
    template <typename Dumper>
    static void closeStreams_l(Dumper& dumper) {
        closeAll(dumper.mEntries);
    }
};

}  // namespace dump
}  // namespace android

#endif  // ORV_DUMP_IO_DUMPERACCESS_H
