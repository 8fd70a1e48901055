// The audio server of the demo: a scripted session of two seconds of audio, played through the
// library's exported C entry points only, as an audio server would call them.
//
// Three threads take part. The control thread (main) sends the dump commands that a shell or a
// debugging tool would send; the playback thread writes the buffers of a mixer thread (a music
// track, the mixed output at the hal point, a 24-bit effects stream in 4-byte containers, a debug
// tap, and a call downlink later); the record thread writes a microphone stream into a record
// dump and, during the call, the uplink. Each buffer holds 10 ms of a sine tone. One more stream,
// "song" (plucked notes), is dumped at three points of its way, track, effects and hal, the hal
// output two buffers later and with one buffer lost (an underrun): `orvpcm compare` finds where.
//
// The workers run phase by phase (0.5 s each) and the control thread sends its commands between
// phases, so every command falls between the same two buffers on every run and the size of every
// file is the same each time, whatever the scheduling. Within a phase both workers write at once.
//
// Run it through orv_demo, which prepares the dump root before the library is loaded and lists
// what the session leaves there.

#include <OrvCoreUtils.h>

#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kBufferMs = 10;
constexpr int kBuffersPerPhase = 50;
constexpr int kPhaseCount = 4;
constexpr double kPhaseSeconds = kBuffersPerPhase * kBufferMs / 1000.0;

constexpr int32_t kMusicRateHz = 48000;
constexpr int32_t kVoiceRateHz = 16000;
constexpr int kMusicTrackId = 17;
constexpr const char* kMicDumpName = "record_proxy_mic_16000hz_16bit_1ch";
constexpr const char* kLogTag = "AudioFlinger";

// Phases in which the music plays and the microphone records, and in which the call runs.
bool isMusicPhase(int phase) {
    return phase < 2;
}
bool isCallPhase(int phase) {
    return phase >= 2;
}

// Lets the control thread run the workers one phase at a time.
class PhaseGate {
  public:
    explicit PhaseGate(int workerCount) : mWorkerCount(workerCount) {}

    /** Control thread: lets the workers run @p phase and waits until all of them are done. */
    void runPhase(int phase) {
        std::unique_lock<std::mutex> hold(mLock);
        mPhase = phase;
        mDoneCount = 0;
        mChanged.notify_all();
        mChanged.wait(hold, [this] { return mDoneCount == mWorkerCount; });
    }

    /** Worker: waits until @p phase may run. */
    void waitForPhase(int phase) {
        std::unique_lock<std::mutex> hold(mLock);
        mChanged.wait(hold, [this, phase] { return mPhase == phase; });
    }

    /** Worker: reports its part of the current phase done. */
    void finishPhase() {
        std::lock_guard<std::mutex> hold(mLock);
        ++mDoneCount;
        mChanged.notify_all();
    }

  private:
    std::mutex mLock;
    std::condition_variable mChanged;
    const int mWorkerCount;
    int mPhase = -1;
    int mDoneCount = 0;
};

// A sine tone per channel, continuous from one buffer to the next.
class Tone {
  public:
    Tone(int32_t rateHz, std::vector<double> frequenciesHz, double amplitude)
        : mRateHz(rateHz), mFrequenciesHz(std::move(frequenciesHz)), mAmplitude(amplitude) {}

    int channelCount() const { return static_cast<int>(mFrequenciesHz.size()); }
    int framesPerBuffer() const { return mRateHz * kBufferMs / 1000; }

    /** The next buffer as 16-bit samples. */
    const std::vector<int16_t>& next16() {
        m16.resize(static_cast<size_t>(framesPerBuffer() * channelCount()));
        fill(m16, 32767.0);
        return m16;
    }

    /** The next buffer as 24 significant bits in 4-byte containers (the platform's 8.24). */
    const std::vector<int32_t>& next24In32() {
        m32.resize(static_cast<size_t>(framesPerBuffer() * channelCount()));
        fill(m32, 8388607.0);
        return m32;
    }

  private:
    template <typename Sample>
    void fill(std::vector<Sample>& samples, double fullScale) {
        const double twoPi = 2.0 * std::acos(-1.0);
        size_t index = 0;
        for (int frame = 0; frame < framesPerBuffer(); ++frame, ++mFrame) {
            const double seconds = static_cast<double>(mFrame) / mRateHz;
            for (double frequencyHz : mFrequenciesHz) {
                const double value = mAmplitude * std::sin(twoPi * frequencyHz * seconds);
                samples[index++] = static_cast<Sample>(std::lround(value * fullScale));
            }
        }
    }

    const int32_t mRateHz;
    const std::vector<double> mFrequenciesHz;
    const double mAmplitude;
    int64_t mFrame = 0;
    std::vector<int16_t> m16;
    std::vector<int32_t> m32;
};

// Plucked notes, a new one every 120 ms, the same in both channels: audio that is not periodic,
// as the alignment of dumps at different points needs.
class Notes {
  public:
    static constexpr int kChannels = 2;
    int framesPerBuffer() const { return kMusicRateHz * kBufferMs / 1000; }

    /** The next buffer, samples in [-1, 1]. */
    const std::vector<double>& next() {
        static const double kScaleHz[] = {261.63, 329.63, 392.00, 523.25, 440.00, 349.23, 293.66};
        const double twoPi = 2.0 * std::acos(-1.0);
        const int64_t noteFrames = kMusicRateHz * 120 / 1000;
        mBuffer.resize(static_cast<size_t>(framesPerBuffer() * kChannels));
        for (int frame = 0; frame < framesPerBuffer(); ++frame, ++mFrame) {
            const double frequencyHz = kScaleHz[(mFrame / noteFrames) % 7];
            const double age = static_cast<double>(mFrame % noteFrames) / kMusicRateHz;
            const double phase = twoPi * frequencyHz * age;
            const double value = 0.5 * std::exp(-age * 12) *
                                 (std::sin(phase) + 0.4 * std::sin(2 * phase + 0.3) +
                                  0.2 * std::sin(3 * phase + 1.1));
            for (int channel = 0; channel < kChannels; ++channel) {
                mBuffer[static_cast<size_t>(frame * kChannels + channel)] = value;
            }
        }
        return mBuffer;
    }

  private:
    int64_t mFrame = 0;
    std::vector<double> mBuffer;
};

// @p samples at @p gain as 16-bit samples.
std::vector<int16_t> to16(const std::vector<double>& samples, double gain) {
    std::vector<int16_t> out(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        out[i] = static_cast<int16_t>(std::lround(samples[i] * gain * 32767.0));
    }
    return out;
}

template <typename Sample>
uint32_t sizeBytes(const std::vector<Sample>& samples) {
    return static_cast<uint32_t>(samples.size() * sizeof(Sample));
}

void say(double atSeconds, const char* who, const std::string& what) {
    printf("[%.2f s] %-9s %s\n", atSeconds, who, what.c_str());
}

std::string pointsOn() {
    static const char* const kPointNames[] = {"proxy",   "track",  "resampler",
                                              "effects", "thread", "hal"};
    std::string names;
    for (const char* pointName : kPointNames) {
        if (orv_pcm_get_dumpstate(pointName) == 1) names += std::string(" ") + pointName;
    }
    return names.empty() ? " none" : names;
}

// The mixer thread's buffers: what it plays and where each stream is tapped.
void playbackThread(PhaseGate& gate) {
    Tone music(kMusicRateHz, {440.0, 660.0}, 0.25);
    Tone mix(kMusicRateHz, {440.0, 554.37}, 0.25);
    Tone effects(kMusicRateHz, {1000.0, 1500.0}, 0.25);
    Tone downlink(kVoiceRateHz, {300.0}, 0.25);
    Notes song;
    // The hal plays the effects' output two buffers later; one buffer there is lost (zeros).
    std::vector<std::vector<int16_t>> halQueue;
    constexpr int kHalDelayBuffers = 2;
    constexpr int kLostHalBuffer = 63;
    orv_audio_log(kLogTag, "playback: track music_%d started, %d Hz, %d ch", kMusicTrackId,
                  kMusicRateHz, music.channelCount());
    for (int phase = 0; phase < kPhaseCount; ++phase) {
        gate.waitForPhase(phase);
        for (int buffer = 0; buffer < kBuffersPerPhase; ++buffer) {
            if (isMusicPhase(phase)) {
                const std::vector<int16_t>& track = music.next16();
                orv_pcm_write(track.data(), sizeBytes(track), PCM_DUMP_USE_PLAYBACK,
                              PCM_DUMP_POINT_TRACK, 0, PCM_DUMP_FORMAT_PCM_16_BIT, kMusicRateHz,
                              music.channelCount(), "music_%d", kMusicTrackId);
                // The mixer's own debug tap of its input: written only while "thread" is on.
                orv_pcm_dump("mixer_in", track.data(), sizeBytes(track), PCM_DUMP_POINT_THREAD);

                const std::vector<double>& notes = song.next();
                const std::vector<int16_t> songTrack = to16(notes, 1.0);
                orv_pcm_writec(songTrack.data(), sizeBytes(songTrack), PCM_DUMP_USE_PLAYBACK,
                               PCM_DUMP_POINT_TRACK, 0, PCM_DUMP_FORMAT_PCM_16_BIT, kMusicRateHz,
                               Notes::kChannels, "song");
                const std::vector<int16_t> songEffects = to16(notes, 0.5);  // -6 dB
                orv_pcm_writec(songEffects.data(), sizeBytes(songEffects), PCM_DUMP_USE_PLAYBACK,
                               PCM_DUMP_POINT_EFFECTS, PCM_DUMP_FLAG_FORCE,
                               PCM_DUMP_FORMAT_PCM_16_BIT, kMusicRateHz, Notes::kChannels, "song");
                halQueue.push_back(songEffects);
                const int halBuffer = phase * kBuffersPerPhase + buffer - kHalDelayBuffers;
                std::vector<int16_t> songHal(songEffects.size(), 0);
                if (halBuffer >= 0 && halBuffer != kLostHalBuffer) {
                    songHal = halQueue.front();
                }
                if (halBuffer >= 0) halQueue.erase(halQueue.begin());
                orv_pcm_writec(songHal.data(), sizeBytes(songHal), PCM_DUMP_USE_PLAYBACK,
                               PCM_DUMP_POINT_HAL, 0, PCM_DUMP_FORMAT_PCM_16_BIT, kMusicRateHz,
                               Notes::kChannels, "song");
            }
            const std::vector<int16_t>& out = mix.next16();
            orv_pcm_writec(out.data(), sizeBytes(out), PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, 0,
                           PCM_DUMP_FORMAT_PCM_16_BIT, kMusicRateHz, mix.channelCount(), "primary");
            // Forced: dumped whatever the effects point's switch says.
            const std::vector<int32_t>& processed = effects.next24In32();
            orv_pcm_writec(processed.data(), sizeBytes(processed), PCM_DUMP_USE_PLAYBACK,
                           PCM_DUMP_POINT_EFFECTS, PCM_DUMP_FLAG_FORCE,
                           PCM_DUMP_FORMAT_PCM_8_24_BIT, kMusicRateHz, effects.channelCount(),
                           "eq");
            if (isCallPhase(phase)) {
                const std::vector<int16_t>& voice = downlink.next16();
                orv_pcm_writec(voice.data(), sizeBytes(voice), PCM_DUMP_USE_APCALL,
                               PCM_DUMP_POINT_HAL, 0, PCM_DUMP_FORMAT_PCM_16_BIT, kVoiceRateHz,
                               downlink.channelCount(), "downlink");
            }
        }
        if (phase == 1) {
            orv_pcm_stop(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_TRACK, 0, PCM_DUMP_FORMAT_PCM_16_BIT,
                         kMusicRateHz, music.channelCount(), "music_%d", kMusicTrackId);
            orv_pcm_dump_stop("mixer_in", PCM_DUMP_POINT_THREAD);
            for (PcmDumpPoint point :
                 {PCM_DUMP_POINT_TRACK, PCM_DUMP_POINT_EFFECTS, PCM_DUMP_POINT_HAL}) {
                orv_pcm_stopc(PCM_DUMP_USE_PLAYBACK, point, 0, PCM_DUMP_FORMAT_PCM_16_BIT,
                              kMusicRateHz, Notes::kChannels, "song");
            }
            orv_audio_log(kLogTag, "playback: track music_%d stopped", kMusicTrackId);
        }
        if (phase == kPhaseCount - 1) {
            orv_pcm_stopc(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, 0, PCM_DUMP_FORMAT_PCM_16_BIT,
                          kMusicRateHz, mix.channelCount(), "primary");
            orv_pcm_stopc(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_EFFECTS, 0,
                          PCM_DUMP_FORMAT_PCM_8_24_BIT, kMusicRateHz, effects.channelCount(), "eq");
            orv_pcm_stopc(PCM_DUMP_USE_APCALL, PCM_DUMP_POINT_HAL, 0, PCM_DUMP_FORMAT_PCM_16_BIT,
                          kVoiceRateHz, downlink.channelCount(), "downlink");
            orv_audio_log(kLogTag, "playback: output primary stopped");
        }
        gate.finishPhase();
    }
}

// The input thread's buffers: the microphone, then the call uplink.
void recordThread(PhaseGate& gate) {
    Tone mic(kVoiceRateHz, {1000.0}, 0.25);
    Tone uplink(kVoiceRateHz, {500.0}, 0.25);
    orv_audio_log(kLogTag, "record: input mic started, %d Hz, %d ch", kVoiceRateHz,
                  mic.channelCount());
    for (int phase = 0; phase < kPhaseCount; ++phase) {
        gate.waitForPhase(phase);
        for (int buffer = 0; buffer < kBuffersPerPhase; ++buffer) {
            if (isMusicPhase(phase)) {
                const std::vector<int16_t>& input = mic.next16();
                orv_rec_pcm_dump(kMicDumpName, input.data(), sizeBytes(input),
                                 PCM_DUMP_POINT_PROXY);
            } else {
                const std::vector<int16_t>& voice = uplink.next16();
                orv_pcm_write(voice.data(), sizeBytes(voice), PCM_DUMP_USE_APCALL,
                              PCM_DUMP_POINT_TRACK, 0, PCM_DUMP_FORMAT_PCM_16_BIT, kVoiceRateHz,
                              uplink.channelCount(), "uplink");
            }
        }
        if (phase == 1) {
            // Record files carry the caller's own names, so they are closed by use and point.
            orv_pcm_stopc(PCM_DUMP_USE_RECORD, PCM_DUMP_POINT_PROXY,
                          PCM_DUMP_FLAG_STOP_BY_USE_POINT, 0, 0, 0, nullptr);
            orv_audio_log(kLogTag, "record: input mic stopped");
        }
        if (phase == kPhaseCount - 1) {
            orv_pcm_stop(PCM_DUMP_USE_APCALL, PCM_DUMP_POINT_TRACK, 0, PCM_DUMP_FORMAT_PCM_16_BIT,
                         kVoiceRateHz, uplink.channelCount(), "uplink");
            orv_audio_log(kLogTag, "record: call uplink stopped");
        }
        gate.finishPhase();
    }
}

void command(double atSeconds, int32_t dumpCommand, const char* what) {
    say(atSeconds, "control",
        "orv_pcm_set_dumpstate(" + std::to_string(dumpCommand) + "): " + what);
    orv_pcm_set_dumpstate(dumpCommand);
}

void showPoints(double atSeconds) {
    say(atSeconds, "control", "orv_pcm_get_dumpstate: points on:" + pointsOn());
}

struct PhaseWork {
    const char* playback;
    const char* record;
};

const PhaseWork kPhaseWork[kPhaseCount] = {
        {"music_17 at track, primary at hal, eq at effects (forced, 8.24), mixer_in tap, "
         "song at track, effects (forced) and hal",
         "mic via orv_rec_pcm_dump"},
        {"music_17 at track, primary at hal, eq at effects (forced, 8.24), mixer_in tap, "
         "song at track, effects (forced) and hal (a buffer lost at 0.63 s)",
         "mic via orv_rec_pcm_dump"},
        {"primary at hal, eq at effects (forced, 8.24), call downlink at hal", "call uplink"},
        {"primary at hal, eq at effects (forced, 8.24), call downlink at hal", "call uplink"},
};

}  // namespace

int main() {
    setvbuf(stdout, nullptr, _IOLBF, 0);

    orv_audio_dumpstate_init();
    orv_audio_log(kLogTag, "session start: %d ms buffers, %d phases of %.1f s", kBufferMs,
                  kPhaseCount, kPhaseSeconds);

    say(0, "control", "orv_rec_pcm_set_dumpstate(1, proxy): record dump 1 starts");
    orv_rec_pcm_set_dumpstate(1, PCM_DUMP_POINT_PROXY);
    command(0, PCM_DUMP_CMD_TRACK_ON, "track on");
    command(0, PCM_DUMP_CMD_HAL_ON, "hal on");
    showPoints(0);

    PhaseGate gate(2);
    std::thread playback(playbackThread, std::ref(gate));
    std::thread record(recordThread, std::ref(gate));

    for (int phase = 0; phase < kPhaseCount; ++phase) {
        const double startSeconds = phase * kPhaseSeconds;
        if (phase == 1) {
            command(startSeconds, PCM_DUMP_CMD_THREAD_ON, "thread on");
            showPoints(startSeconds);
        }
        if (phase == 2) {
            command(startSeconds, PCM_DUMP_CMD_TRACK_OFF, "track off");
            command(startSeconds, PCM_DUMP_CMD_HAL_OFF, "hal off");
            command(startSeconds, PCM_DUMP_CMD_THREAD_OFF, "thread off");
            showPoints(startSeconds);
            say(startSeconds, "control", "orv_rec_pcm_set_dumpstate(0, proxy): record dump ends");
            orv_rec_pcm_set_dumpstate(0, PCM_DUMP_POINT_PROXY);
            say(startSeconds, "control",
                "orv_ap_call_pcm_set_dumpstate(1, track): AP-call dump 1 starts");
            orv_ap_call_pcm_set_dumpstate(1, PCM_DUMP_POINT_TRACK);
            orv_audio_log(kLogTag, "call started");
        }
        if (phase == 3) {
            // Refused while the AP-call dump runs: no rec_2 appears.
            say(startSeconds, "control",
                "orv_rec_pcm_set_dumpstate(2, proxy): refused during the call");
            orv_rec_pcm_set_dumpstate(2, PCM_DUMP_POINT_PROXY);
        }
        say(startSeconds, "playback", kPhaseWork[phase].playback);
        say(startSeconds, "record", kPhaseWork[phase].record);
        gate.runPhase(phase);
    }
    playback.join();
    record.join();

    const double endSeconds = kPhaseCount * kPhaseSeconds;
    say(endSeconds, "threads", "every stream stopped (orv_pcm_stop, _stopc, _dump_stop)");
    say(endSeconds, "control", "orv_ap_call_pcm_set_dumpstate(0, track): AP-call dump ends");
    orv_ap_call_pcm_set_dumpstate(0, PCM_DUMP_POINT_TRACK);
    orv_audio_log(kLogTag, "call ended; session end");
    return 0;
}
