/*
 * Which file system the dump files of a benchmark are on, as its output states it: the figures
 * of a disk and of a file system in memory are not alike.
 */
#ifndef ORV_BENCH_DUMPFILESYSTEM_H
#define ORV_BENCH_DUMPFILESYSTEM_H

#include <string>

namespace orvbench {

/** "ext4 (rw,relatime,discard)": the type of the file system that holds @p path and the options
 * of its mount; "unknown (<reason>)" when it cannot be told. */
std::string describeFileSystem(const std::string& path);

/** True when @p path is on tmpfs or ramfs. */
bool isMemoryFileSystem(const std::string& path);

}  // namespace orvbench

#endif  // ORV_BENCH_DUMPFILESYSTEM_H
