// What the detectors find: the kinds of glitch, one glitch, and what counts as one.
#ifndef ORV_ORVPCM_EVENT_H
#define ORV_ORVPCM_EVENT_H

#include <cstdint>
#include <optional>
#include <string_view>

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

}  // namespace orvpcm

#endif  // ORV_ORVPCM_EVENT_H
