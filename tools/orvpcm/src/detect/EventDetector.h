// Glitches in a stream: clicks, dropouts, skipped frames and repeated buffers.
#ifndef ORV_ORVPCM_EVENTDETECTOR_H
#define ORV_ORVPCM_EVENTDETECTOR_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "detect/Event.h"

namespace orvpcm {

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
