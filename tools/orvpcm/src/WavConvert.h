// Dump files to WAV files through libsndfile.
#ifndef ORV_ORVPCM_WAVCONVERT_H
#define ORV_ORVPCM_WAVCONVERT_H

#include <string>
#include <vector>

#include "DumpFile.h"

namespace orvpcm {

/** One conversion: a checked input and the WAV path it goes to. */
struct WavJob {
    DumpFile input;
    std::string outputPath;
};

/**
 * Checks every input and output before anything is written: each input must be a readable dump
 * file of known rate, PCM coding and channels; each output (<outDir or the input's directory>/
 * <base name>.wav) must not exist unless @p force, and no two inputs may share one. Errors are
 * appended to @p errors; the jobs are returned only when there are none.
 */
std::vector<WavJob> planWav(const std::vector<std::string>& inputs, const std::string& outDir,
                            const Overrides& overrides, bool force,
                            std::vector<std::string>& errors);

/**
 * Writes @p job's WAV: 16-bit, 24-bit, 32-bit and float samples as they are, 8-bit as unsigned
 * 8-bit, every whole frame (a trailing partial frame is left out). The file appears only when
 * complete. Throws ToolError on failure, leaving no output behind.
 */
void writeWav(const WavJob& job, bool force);

}  // namespace orvpcm

#endif  // ORV_ORVPCM_WAVCONVERT_H
