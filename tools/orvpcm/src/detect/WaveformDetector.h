// Clicks, skipped frames and dropouts in one channel.
#ifndef ORV_ORVPCM_WAVEFORMDETECTOR_H
#define ORV_ORVPCM_WAVEFORMDETECTOR_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "detect/Event.h"

namespace orvpcm {

/**
 * The per-channel half of EventDetector. A cheap screen (a predictor fitted to each stretch of
 * 20 ms; samples where one or two samples off the waveform would explain far more of its errors
 * than usual, or that it misses by far more than usual, are candidates) picks the few samples
 * worth a closer look; each candidate is then judged on a window centred on it alone, so the
 * outcome does not depend on where blocks or the file begin:
 *  - a click is a run of one or two samples whose least-squares offsets from the waveform (the
 *    predictor fitted around them) explain most of the prediction errors there, by far more than
 *    the same estimate explains anywhere in the few milliseconds around (a robust local scale)
 *    and more than all but the most outstanding samples of the window (so the other clicks of
 *    a train do not hide one); or a lone sample that outdoes even the window's sharpest sounds;
 *  - a skip is a jump: the samples up to it continue the past and the ones from it on the future,
 *    but the two do not meet, in audio whose level goes on as before and where no such jump is
 *    usual (the edges of a square wave are);
 *  - a dropout is a run of digital zeros right after loud audio, which is cut off (its last
 *    samples are not next to nothing) or comes back abruptly.
 * Not thread-safe; allocates.
 */
/** Working arrays of WaveformDetector, one set for all the channels of a stream (their detectors
 * run one after the other): a thousand channels need no thousand sets. */
struct WaveformScratch {
    std::vector<float> errors;  /**< the screen's prediction errors; the judge's */
    std::vector<float> offsets; /**< the screen's click estimates */
    std::vector<float> values;  /**< misses or offsets whose median is taken */
    std::vector<uint8_t> peers; /**< the judge's samples near other clicks of a train */
};

class WaveformDetector {
  public:
    /** For channel @p channel (1-based), working in @p work, which must outlive it; the first
     * sample fed is frame @p firstFrame of the whole stream (see EventDetector). */
    WaveformDetector(int channel, int32_t sampleRateHz, float positiveFullScale,
                     const DetectorThresholds& thresholds, WaveformScratch& work,
                     uint64_t firstFrame = 0);

    /** Analyses the next @p frames samples; events found are appended to @p found. */
    void process(const float* samples, size_t frames, std::vector<Event>& found);
    /** Analyses the rest at the end of the stream. */
    void finish(std::vector<Event>& found);
    /** See EventDetector::contextFrames(). */
    uint64_t contextFrames() const;
    /** Whether a dropout that began before @p frame is still going on. */
    bool dropoutOpenBefore(uint64_t frame) const {
        return mZeroRun > 0 && mZeroRunIsDropout && mZeroRunStart < frame;
    }

  private:
    float at(uint64_t n) const { return mHistory[static_cast<size_t>(n - mHistoryStart)]; }
    uint64_t historyEnd() const { return mHistoryStart + mHistory.size(); }
    void screen(uint64_t start, uint64_t end);

    // judge() and its steps, on a window centred on the candidate (see the .cpp).
    struct Window;
    struct NearLevels;
    struct ClickFit;
    struct WindowLevels;
    void judge(uint64_t candidate, std::vector<Event>& found);
    /** Sets the window's bounds; false where the candidate cannot be judged (too near an end of
     * the stream, or clipped). */
    bool openWindow(uint64_t candidate, Window& w) const;
    /** Fits the predictor to the window but for the guard. */
    void fitWindow(Window& w);
    /** Measures the levels either side; false where a sound starts (no glitch is told there). */
    bool measureLevels(Window& w) const;
    /** Reports a click; true when the candidate is settled (a click, or nothing standing out),
     * false when it may still be a skip. */
    bool judgeClick(Window& w, std::vector<Event>& found);
    NearLevels nearLevels(Window& w);
    ClickFit bestClick(const Window& w, double nearVariance) const;
    WindowLevels windowLevels(Window& w, const NearLevels& near, double explained);
    /** The offset of a lone sample off on a sharp sound of its own, if it is a click. */
    std::optional<double> sharpClick(const Window& w, uint64_t one, double oneExplained,
                                     const WindowLevels& usual) const;
    /** Reports a skip where both sides of a jump agree. */
    void judgeSkip(const Window& w, std::vector<Event>& found);

    void report(Event event, std::vector<Event>& found);
    void trackZeros(uint64_t start, uint64_t end, std::vector<Event>& found);
    void endZeroRun(uint64_t resumeFrame, std::vector<Event>& found);
    void judgeResume(std::vector<Event>& found);
    bool tiny(double edge, double level) const;
    void trim();

    const int mChannel;
    const float mPositiveFullScale;
    const DetectorThresholds mThresholds;
    const double mMinLevel;     /**< minLevelDbfs as a fraction of full scale */
    const double mDropoutLevel; /**< dropoutLevelDbfs likewise */
    const size_t mHalfWindow;   /**< frames each side of a candidate that judge() looks at */
    const uint64_t mDropoutMinFrames;
    const size_t mDropoutLookback; /**< frames before a zero run whose level decides */
    const double mQuantum;         /**< the coding's step (0 for float) */
    const double mMissFloor;       /**< the smallest usual miss, see DetectorThresholds */
    const size_t mScreenFrames;    /**< frames the screen fits each predictor to */
    const uint64_t mScreenPhase;   /**< the stream's frames before the first fed, modulo that */

    std::vector<float> mHistory;
    uint64_t mHistoryStart = 0;
    uint64_t mScreenedTo = 0; /**< samples before this have been screened */
    std::deque<uint64_t> mCandidates;
    bool mHaveEvent = false;
    Event mLastEvent;

    uint64_t mZeroRun = 0;
    uint64_t mZeroRunStart = 0;
    bool mZeroRunIsDropout = false;
    bool mZeroRunNeedsResume = false; /**< it faded out: a dropout only if it comes back abruptly */
    bool mResumePending = false;
    uint64_t mResumeFrame = 0; /**< the first sample after the zero run being judged */
    Event mDropout;

    std::vector<double> mAutocorrelation;
    WaveformScratch& mWork; /**< shared with the other channels' detectors */
};

}  // namespace orvpcm

#endif  // ORV_ORVPCM_WAVEFORMDETECTOR_H
