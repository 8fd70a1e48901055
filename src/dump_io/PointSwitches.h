// The six per-point switches that each dumper keeps.
#ifndef ORV_DUMP_IO_POINTSWITCHES_H
#define ORV_DUMP_IO_POINTSWITCHES_H

#include <stdint.h>

#include <OrvCoreUtils.h>

namespace android {
namespace dump {

/** True when @p point indexes one of the six switches and that switch is on. */
template <typename Switch>
inline bool pointIsOn(const Switch (&switches)[PCM_DUMP_POINT_COUNT], int32_t point) {
    return point >= 0 && point < PCM_DUMP_POINT_COUNT && switches[point];
}

}  // namespace dump
}  // namespace android

#endif  // ORV_DUMP_IO_POINTSWITCHES_H
