// Helpers of orvpcm's tests: a fresh directory per test, running the tool, files on disk.
#ifndef ORV_TESTS_TOOLTESTSUPPORT_H
#define ORV_TESTS_TOOLTESTSUPPORT_H

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orvpcm_test {

/** A new, empty directory under the build tree for the running test; removed first if left over
 * from an earlier run. */
std::string freshTestDir();

/** What one run of the orvpcm executable did. */
struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

/** Runs orvpcm with @p args in the working directory @p cwd (the current one when empty). */
ToolRun runTool(const std::vector<std::string>& args, const std::string& cwd = "");

/** The orvpcm executable under test. */
std::string toolPath();

/** For runToolAs(): run as the test's own user. */
inline constexpr uid_t kSameUser = static_cast<uid_t>(-1);

/**
 * Runs the orvpcm executable @p program with @p args in @p cwd as @p uid (with the group of the
 * same number and no others; needs root), or as the test's own user for kSameUser. Exit code 126:
 * the user could not be changed; 127: the program or @p cwd could not be reached.
 */
ToolRun runToolAs(uid_t uid, const std::string& program, const std::vector<std::string>& args,
                  const std::string& cwd);

/** Runs orvpcm as runTool() does, but on a pseudo-terminal: what it wrote to it, standard output
 * and error together, is in out. */
ToolRun runToolOnTerminal(const std::vector<std::string>& args, const std::string& cwd = "");

void writeBytes(const std::string& path, const std::string& bytes);
std::string readBytes(const std::string& path);
void makeDir(const std::string& path);
bool exists(const std::string& path);

/** Every file and directory under @p dir (relative path -> content, "<dir>" for directories). */
std::map<std::string, std::string> snapshot(const std::string& dir);

/** Little-endian bytes of 16-bit samples. */
std::string pcm16Bytes(const std::vector<int16_t>& samples);

/** A sine of @p amplitude (fraction of full scale) at @p frequencyHz, as 16-bit samples of one
 * channel, rounded. */
std::vector<int16_t> sine16(double amplitude, double frequencyHz, int sampleRateHz, size_t frames);

}  // namespace orvpcm_test

#endif  // ORV_TESTS_TOOLTESTSUPPORT_H
