// Dump files to WAV files through libsndfile.
#ifndef ORV_ORVPCM_WAVCONVERT_H
#define ORV_ORVPCM_WAVCONVERT_H

#include <string>
#include <vector>

#include "read/DumpFile.h"
#include "read/FrameReader.h"
#include "write/WavHeader.h"

namespace orvpcm {

/** One conversion: a checked input, the frames of it to convert and the WAV path they go to. */
struct WavJob {
    DumpFile input;
    std::string outputPath;
    FrameRange range; /**< the whole file by default */
    /** With kept directories: the output directory given and the input's directories under it
     * ("rec_1"), made by writeWav() when missing; both empty otherwise. */
    std::string outputRoot;
    std::string keptDirectory;
};

/**
 * Checks every input and output before anything is written: each input must be a readable dump
 * file of known rate, PCM coding and channels; each output (<outDir or the input's directory>/
 * <base name>.wav) must not exist unless @p force, and no two inputs may share one. With
 * @p keepDirectories and an @p outDir, the input's directories as given (less a leading "/" and
 * "." parts; ".." is refused) are kept under @p outDir: "rec_1/a.pcm" goes to
 * <outDir>/rec_1/a.wav. Errors are appended to @p errors; the jobs are returned only when there
 * are none.
 */
std::vector<WavJob> planWav(const std::vector<std::string>& inputs, const std::string& outDir,
                            const Overrides& overrides, bool force,
                            std::vector<std::string>& errors, bool keepDirectories = false);

/**
 * The header fields of @p file's WAV holding @p frames frames: its coding, and its descriptor
 * (use, point, label) in the LIST/INFO comment, with the base name as the title.
 */
WavFormat wavFormatOf(const DumpFile& file, uint64_t frames);

/** The LIST/INFO comment naming @p stream: "use=playback point=hal label=music", each part only
 * when known, the label (which may hold spaces) last. */
std::string descriptorComment(const Descriptor& stream);

/**
 * Writes @p job's WAV: 16-bit, 24-bit, 32-bit and float samples as they are, 8-bit as unsigned
 * 8-bit, every whole frame of the range (a trailing partial frame is left out), under a header as
 * sox writes it (see chooseWavLayout()). The file appears only when complete, through
 * OutputFile; kept directories missing under the output directory are made first (mode 0777 less
 * the umask), each through its parent's descriptor and never through a link. Returns the frames
 * written. Throws ToolError on failure, leaving no output behind.
 */
uint64_t writeWav(const WavJob& job, bool force);

}  // namespace orvpcm

#endif  // ORV_ORVPCM_WAVCONVERT_H
