/*
 * Makes the audio signals that tests measure against, using the external programs espeak-ng and
 * sox, and keeps them in a corpus directory for later runs. A signal is looked up by kind and
 * rate; if its file is missing, it is built under a name private to the process and then renamed
 * into place. Failure is reported as an empty path, which callers have to check. Two helpers read
 * such raw files back as samples and find their loudest spot.
 */
#include "GeneratedCorpus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ToolTestSupport.h"

namespace orvpcm_test {

namespace {

bool run(const std::string& command) {
    // Output of the tool is discarded, so a failure shows only the command line. The string goes
    // through a shell, which is why callers put paths in single quotes.
    const std::string quiet = command + " >/dev/null 2>&1";
    if (system(quiet.c_str()) == 0) return true;
    fprintf(stderr, "failed: %s\n", command.c_str());
    return false;
}

// Tests run in parallel processes: each makes its files under a name of its own, then renames.
std::string partialName(const std::string& path) {
    // The process id keeps parallel writers apart. Because the rename stays within one directory
    // it is atomic, so a finished name never refers to a half-written file.
    return path + ".part" + std::to_string(getpid());
}

}  // namespace

std::string corpusDir() {
    const std::string dir = std::string(ORVPCM_TEST_TMP) + "/corpus";
    // The parent has to exist before the subdirectory. Results are ignored, since both directories
    // usually exist already.
    mkdir(ORVPCM_TEST_TMP, 0777);
    mkdir(dir.c_str(), 0777);
    return dir;
}

std::string speechWav() {
    const std::string path = corpusDir() + "/speech.wav";
    if (exists(path)) return path;
    const std::string partial = partialName(path) + ".wav";
    if (!run("espeak-ng -w '" + partial +
             "' 'The quick brown fox jumps over the lazy dog. Audio engineers listen for clicks, "
             "dropouts and repeated buffers in every dump.'") ||
        rename(partial.c_str(), path.c_str()) != 0) {
        return "";
    }
    return path;
}

bool runSox(const std::string& args) {
    // Repeatable: the same dither on every run, so that every build judges the same corpus.
    return run("sox -R " + args);
}

std::string generatedSignal(const std::string& kind, int rateHz) {
    // The rate is part of the name, as in "tone_16000.raw", so the same kind at two rates does not
    // collide.
    const std::string path = corpusDir() + "/" + kind + "_" + std::to_string(rateHz) + ".raw";
    if (exists(path)) return path;
    const std::string partial = partialName(path);
    const std::string out =
            " -r " + std::to_string(rateHz) + " -b 16 -c 1 -t raw '" + partial + "'";
    bool made = false;
    if (kind == "speech") {
        const std::string speech = speechWav();
        made = !speech.empty() && runSox("'" + speech + "'" + out);
    } else if (kind == "music") {
        // Notes in a row, each struck while the last still rings.
        std::string notes;
        made = true;
        for (const char* note : {"C4", "E4", "G4", "C5", "A3", "F4"}) {
            const std::string file = partialName(path) + "." + note + ".raw";
            made = made && runSox("-n -r " + std::to_string(rateHz) + " -b 16 -c 1 -t raw '" +
                                  file + "' synth 0.35 pluck " + note);
            // Raw files have no header, so sox must be told the rate, sign, width and channels
            // again when it reads each note back.
            notes +=
                    " -t raw -r " + std::to_string(rateHz) + " -e signed -b 16 -c 1 '" + file + "'";
        }
        made = made && runSox(notes + out);
        // Runs after failures too; unlinking a note that was never made does no harm.
        for (const char* note : {"C4", "E4", "G4", "C5", "A3", "F4"}) {
            unlink((partialName(path) + "." + note + ".raw").c_str());
        }
    } else {
        std::string synth;
        if (kind == "tone") synth = "synth 1.5 sine 440 vol 0.5";
        if (kind == "sweep") {
            // Ends at 45% of the rate, just below the Nyquist limit of half: 7200 Hz for a rate of
            // 16000.
            synth = "synth 2 sine 20-" + std::to_string(rateHz * 45 / 100) + " vol 0.8";
        }
        if (kind == "square200") synth = "synth 1 square 200 vol 0.5";
        if (kind == "square60") synth = "synth 1 square 60 vol 0.5";
        if (kind == "white") synth = "synth 1 whitenoise vol 0.5";
        if (kind == "pink") synth = "synth 1 pinknoise vol 0.5";
        if (kind == "brown") synth = "synth 1 brownnoise vol 0.5";
        // An unknown kind leaves synth empty, so sox is not run and the function returns an empty
        // path.
        made = !synth.empty() && runSox("-n" + out + " " + synth);
    }
    if (!made || rename(partial.c_str(), path.c_str()) != 0) return "";
    return path;
}

std::vector<int16_t> readPcm16(const std::string& path) {
    const std::string bytes = readBytes(path);
    // Two bytes per sample, low byte first; an odd last byte is dropped.
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        const uint16_t low = static_cast<uint8_t>(bytes[2 * i]);
        const uint16_t high = static_cast<uint8_t>(bytes[2 * i + 1]);
        samples[i] = static_cast<int16_t>(low | (high << 8));
    }
    return samples;
}

size_t loudestFrame(const std::vector<int16_t>& samples, int rateHz, double fromSeconds,
                    double toSeconds) {
    // Windows last 20 ms and advance by a quarter: 320 and 80 samples at 16000 Hz. The rate must
    // be at least 200, or the step becomes 0 and the loop cannot advance.
    const size_t window = static_cast<size_t>(rateHz / 50);
    const size_t from = static_cast<size_t>(fromSeconds * rateHz);
    const size_t to = std::min(samples.size(), static_cast<size_t>(toSeconds * rateHz));
    size_t best = from;
    // Below any real energy, so even a silent window is taken; among equals the first one wins.
    double bestEnergy = -1;
    for (size_t start = from; start + window <= to; start += window / 4) {
        double energy = 0;
        // Summed as double because two full-scale squares of 2^30 already overflow a 32-bit int.
        for (size_t n = start; n < start + window; ++n) energy += double(samples[n]) * samples[n];
        if (energy > bestEnergy) {
            bestEnergy = energy;
            best = start;
        }
    }
    // The middle of the best window. If no window fits the span, this is half a window after its
    // start.
    return best + window / 2;
}

}  // namespace orvpcm_test
