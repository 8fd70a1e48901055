// Where the dumpers put their files under the build's dump root, written once for every test.
#ifndef ORV_TESTS_SUPPORT_DUMPPATHS_H
#define ORV_TESTS_SUPPORT_DUMPPATHS_H

#include <time.h>

#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace orv_test {

/** "<dump dir>/<name>.pcm": a main-dumper stream's file of base name @p name. */
inline std::string pcmPath(const std::string& name) {
    return dumpDir() + "/" + name + ".pcm";
}
/** "<dump dir>/rec_<number>", the directory of record dump @p number. */
inline std::string recDir(int number) {
    return dumpDir() + "/rec_" + std::to_string(number);
}
/** "<dump dir>/rec_<number>/<name>.pcm". */
inline std::string recPath(int number, const std::string& name) {
    return recDir(number) + "/" + name + ".pcm";
}
/** "<dump dir>/apcall_<number>", the directory of AP-call dump @p number. */
inline std::string apCallDir(int number) {
    return dumpDir() + "/apcall_" + std::to_string(number);
}
/** "<dump dir>/apcall_<number>/<name>.pcm". */
inline std::string apCallPath(int number, const std::string& name) {
    return apCallDir(number) + "/" + name + ".pcm";
}

/** "timestamp_<YYYY-MM-DD-hh-mm-ss>.log", the marker a record or AP-call start writes, for
 * every local second from @p first to @p last. */
std::set<std::string> markerNamesBetween(time_t first, time_t last);

/** The names in @p dir, sorted, that have the marker's form "timestamp_<local time>.log". */
std::vector<std::string> markersIn(const std::string& dir);

}  // namespace orv_test

#endif  // ORV_TESTS_SUPPORT_DUMPPATHS_H
