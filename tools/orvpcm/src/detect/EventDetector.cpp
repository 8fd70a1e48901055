// The per-channel and frame-wide detectors, and the one list of events they make.

#include "detect/EventDetector.h"

#include <algorithm>
#include <string>

#include "detect/RepeatDetector.h"
#include "detect/WaveformDetector.h"

namespace orvpcm {

namespace {

// How near a click or skip must be to the edge of a dropout or repeat to be part of it.
constexpr uint64_t kJunctionFrames = 4;

}  // namespace

// Runs one WaveformDetector per channel and one RepeatDetector over all channels, and merges what
// they find into mEvents. Each process() call passes a block to them in turn and collects their
// events; finish() flushes them, sorts the list and removes clicks and skips that belong to a
// dropout or repeat. Until finish() has run, mEvents is neither sorted nor merged.
EventDetector::EventDetector(size_t channelCount, int32_t sampleRateHz, float positiveFullScale,
                             const DetectorThresholds& thresholds, uint64_t firstFrame) {
    const int32_t rateHz = sampleRateHz > 0 ? sampleRateHz : 48000;
    // Made before the loop because each waveform detector is given a reference to it. The header
    // declares it ahead of mWaveforms, so it is also destroyed after them.
    mWork = std::make_unique<WaveformScratch>();
    for (size_t c = 0; c < channelCount; ++c) {
        // Channels count from 1 because 0 in an event means every channel.
        mWaveforms.push_back(std::make_unique<WaveformDetector>(static_cast<int>(c + 1), rateHz,
                                                                positiveFullScale, thresholds,
                                                                *mWork, firstFrame));
    }
    mRepeats = std::make_unique<RepeatDetector>(channelCount, rateHz, thresholds);
}

// Defined here, where the detector types are complete; the header only declares them, and
// unique_ptr needs the full type to delete.
EventDetector::~EventDetector() = default;

void EventDetector::process(const float* const* channels, size_t frames) {
    std::vector<Event> found;
    for (size_t c = 0; c < mWaveforms.size(); ++c) {
        mWaveforms[c]->process(channels[c], frames, found);
    }
    mRepeats->process(channels, frames, found);
    collect(found);
}

// The widest need of any detector, so that the stretch is long enough for all of them.
uint64_t EventDetector::contextFrames() const {
    uint64_t frames = mRepeats->contextFrames();
    for (const auto& waveform : mWaveforms) frames = std::max(frames, waveform->contextFrames());
    return frames;
}

bool EventDetector::dropoutOpenBefore(uint64_t frame) const {
    for (const auto& waveform : mWaveforms) {
        if (waveform->dropoutOpenBefore(frame)) return true;
    }
    return false;
}

void EventDetector::finish() {
    std::vector<Event> found;
    for (auto& waveform : mWaveforms) waveform->finish(found);
    mRepeats->finish(found);
    collect(found);

    // At the same frame, a repeat (channel 0) comes before the events of single channels.
    std::stable_sort(mEvents.begin(), mEvents.end(), [](const Event& a, const Event& b) {
        return a.frame != b.frame ? a.frame < b.frame : a.channel < b.channel;
    });
    // A dropout's edges and a repeat's start are jumps too, found as skips or clicks: one
    // glitch, not two.
    struct Junction {
        uint64_t frame;
        int channel;  // 0: every channel
    };
    std::vector<Junction> junctions;
    for (const Event& event : mEvents) {
        if (event.kind == EventKind::Repeat) junctions.push_back({event.frame, 0});
        // A dropout gives two junctions, its first zero and the frame after its last: one at frame
        // 1000 lasting 48 frames gives 1000 and 1048.
        if (event.kind == EventKind::Dropout) {
            junctions.push_back({event.frame, event.channel});
            junctions.push_back({event.frame + event.lengthFrames, event.channel});
        }
    }
    if (junctions.empty()) return;
    std::sort(junctions.begin(), junctions.end(),
              [](const Junction& a, const Junction& b) { return a.frame < b.frame; });
    auto atJunction = [&](const Event& event) {
        if (event.kind != EventKind::Skip && event.kind != EventKind::Click) return false;
        // Frames are unsigned, so an event close to the start is held at 0 instead of wrapping
        // round.
        const uint64_t from = event.frame > kJunctionFrames ? event.frame - kJunctionFrames : 0;
        // The binary search relies on the sort above. A skip at 1046 searches from 1042 to 1050
        // and meets the junction at 1048, so it is dropped if the channel agrees.
        auto next = std::lower_bound(
                junctions.begin(), junctions.end(), from,
                [](const Junction& junction, uint64_t frame) { return junction.frame < frame; });
        for (; next != junctions.end() && next->frame <= event.frame + kJunctionFrames; ++next) {
            if (next->channel == 0 || next->channel == event.channel) return true;
        }
        return false;
    };
    // remove_if keeps the order of the remaining events, so no second sort is needed.
    mEvents.erase(std::remove_if(mEvents.begin(), mEvents.end(), atJunction), mEvents.end());
}

// The limit applies in order of arrival, channel by channel within a block, and before merging, so
// mDropped can include clicks and skips that finish() would have removed.
void EventDetector::collect(std::vector<Event>& found) {
    for (const Event& event : found) {
        if (mEvents.size() < kMaxEvents) {
            mEvents.push_back(event);
        } else {
            ++mDropped;
        }
    }
}

}  // namespace orvpcm
