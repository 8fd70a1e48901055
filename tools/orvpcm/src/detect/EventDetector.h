// Glitches in a stream: clicks, dropouts, skipped frames and repeated buffers.
#ifndef ORV_ORVPCM_EVENTDETECTOR_H
#define ORV_ORVPCM_EVENTDETECTOR_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace orvpcm {

/** What went wrong. */
enum class EventKind {
    Click,   /**< one or two samples off the waveform, which carries on as before */
    Dropout, /**< the audio cut abruptly to digital zero for a while */
    Skip,    /**< the waveform jumps as if frames were missing */
    Repeat,  /**< a block of frames played twice in a row */
};

inline constexpr EventKind kEventKinds[] = {EventKind::Click, EventKind::Dropout, EventKind::Skip,
                                            EventKind::Repeat};

/** "click", "dropout", "skip" or "repeat". */
const char* eventKindName(EventKind kind);
/** The kind named @p name (as eventKindName() spells it); nullopt for others. */
std::optional<EventKind> parseEventKind(std::string_view name);

/** One glitch. */
struct Event {
    EventKind kind = EventKind::Click;
    uint64_t frame = 0; /**< the first frame it touches, counted from the first frame analysed */
    int channel = 0;    /**< 1-based; 0 for every channel at once (repeats, found frame-wide) */
    /** How bad, in dBFS: a click's or a jump's size, the level the audio had before a dropout,
     * the peak level of a repeated block. */
    double severityDb = 0;
    uint64_t lengthFrames = 0; /**< a dropout's zeros, a repeat's frames; a click's samples off
                                  (1 or 2), 0 for a skip (whose missing frames cannot be counted) */
};

/** What counts as a glitch; the defaults find faint glitches and none in clean audio. */
struct DetectorThresholds {
    /** A click or jump must miss the waveform predicted from each side by this many times the
     * usual miss there. */
    double outlierRatio = 10;
    /** ...and by at least this much (dBFS). */
    double minLevelDbfs = -40;
    /** Digital zeros for at least this long... */
    double dropoutMinMs = 1.0;
    /** ...right after audio that reached this level (dBFS) make a dropout; quieter audio fading
     * into silence does not. */
    double dropoutLevelDbfs = -40;
    /** The shortest repeated block reported, in frames. */
    uint32_t repeatMinFrames = 32;
    /** A repeated block must reach this level (dBFS): silence repeated is no glitch. */
    double repeatLevelDbfs = -50;
    /** The smallest usual miss (a deviation, as a fraction of full scale) that clicks and jumps
     * are measured against wherever the audio's own is smaller: a caller that knows the noise of
     * what it feeds (such as the robust level of a residual) gives it here; 0 for none. */
    double missFloor = 0;
};

class WaveformDetector;
struct WaveformScratch;
class RepeatDetector;

/**
 * Finds glitches in a stream fed to it block by block. Its decisions depend only on the samples
 * around each frame, never on how the stream is cut into blocks or where the analysis starts
 * (but for the frames within a few milliseconds of either end). Holds a fixed amount of history
 * whatever the length of the stream; the events found are kept, up to kMaxEvents. Not
 * thread-safe; allocates; no I/O.
 */
class EventDetector {
  public:
    /** Events kept at most; more are counted in droppedEvents(). */
    static constexpr size_t kMaxEvents = 100000;

    /** For @p channelCount channels at @p sampleRateHz (0 when unknown: taken as 48 kHz),
     * samples at or beyond @p positiveFullScale (or -1) counting as clipped, not as glitches.
     * @p firstFrame is where the first frame fed lies in the whole stream: detectors started at
     * different frames of one stream then work on the same stretches of it and find the same. */
    EventDetector(size_t channelCount, int32_t sampleRateHz, float positiveFullScale,
                  const DetectorThresholds& thresholds, uint64_t firstFrame = 0);
    ~EventDetector();
    EventDetector(const EventDetector&) = delete;
    EventDetector& operator=(const EventDetector&) = delete;

    /** Analyses the next @p frames frames: @p channels[c] points at channel c's samples. */
    void process(const float* const* channels, size_t frames);

    /** The frames around a frame that its judgement looks at, either way: a stretch analysed on
     * its own finds what a whole pass would in all but this many frames at either end. */
    uint64_t contextFrames() const;
    /** Whether a dropout that began before @p frame (counted as events are) is still going on. */
    bool dropoutOpenBefore(uint64_t frame) const;

    /** Analyses what is left at the end of the stream. Call once, after the last process(). */
    void finish();

    /** After finish(): every event kept, in order of frame, then channel. */
    const std::vector<Event>& events() const { return mEvents; }
    uint64_t droppedEvents() const { return mDropped; }

  private:
    void collect(std::vector<Event>& found);

    std::unique_ptr<WaveformScratch> mWork;
    std::vector<std::unique_ptr<WaveformDetector>> mWaveforms;
    std::unique_ptr<RepeatDetector> mRepeats;
    std::vector<Event> mEvents;
    uint64_t mDropped = 0;
};

}  // namespace orvpcm

#endif  // ORV_ORVPCM_EVENTDETECTOR_H
