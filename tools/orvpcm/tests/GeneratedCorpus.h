// The signals the detector's tests are run on, made at test time with espeak-ng and sox.
#ifndef ORV_TESTS_GENERATEDCORPUS_H
#define ORV_TESTS_GENERATEDCORPUS_H

#include <cstdint>
#include <string>
#include <vector>

namespace orvpcm_test {

/** A directory under the build tree for generated signals, made on first use; kept between
 * tests (and runs), since its files depend on nothing but their names. */
std::string corpusDir();

/** A spoken sentence from espeak-ng as a 22050 Hz WAV in corpusDir(), made on first use. */
std::string speechWav();

/** Runs `sox ARGS` (a shell command line's arguments); false, with the reason logged, if it
 * fails. */
bool runSox(const std::string& args);

/**
 * Makes corpusDir()/NAME, 16-bit mono at @p rateHz, unless already there: "speech" (the
 * sentence), "music" (six plucked notes in a row), "tone" (440 Hz at -6 dBFS) and "sweep",
 * "square200", "square60", "white", "pink" or "brown". Returns its path; empty on failure.
 */
std::string generatedSignal(const std::string& kind, int rateHz);

/** The 16-bit samples of a raw file. */
std::vector<int16_t> readPcm16(const std::string& path);

/** The first frame of the loudest 20 ms of @p samples between @p fromSeconds and
 * @p toSeconds: a place inside the sound. */
size_t loudestFrame(const std::vector<int16_t>& samples, int rateHz, double fromSeconds,
                    double toSeconds);

}  // namespace orvpcm_test

#endif  // ORV_TESTS_GENERATEDCORPUS_H
