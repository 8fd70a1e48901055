/*
 * What a C audio HAL writes to dump its output stream: the library's header is plain C.
 *
 * It switches the hal point on, writes one second of a 48 kHz stereo 16-bit sine tone in 10 ms
 * buffers, as the HAL's write() would on its audio thread, stops the stream so that its file is
 * complete, and switches the point off again. The file is
 * <dump directory>/playback_hal_c_hal_48000hz_16bit_2ch.pcm.
 *
 * The library makes its dump directory when it is loaded, so <root>/data/vendor/log must exist
 * before this program starts (orv_demo and tools/run-demo.sh prepare it).
 */

#include <OrvCoreUtils.h>

#include <math.h>
#include <stdint.h>
#include <stdio.h>

enum {
    kRateHz = 48000,
    kChannelCount = 2,
    kFramesPerBuffer = kRateHz / 100, /* 10 ms */
    kBufferCount = 100,
};

/* One 10 ms buffer of a 440 Hz tone (660 Hz on the right), continuing from frame @p firstFrame. */
static void fillBuffer(int16_t* samples, long firstFrame) {
    const double twoPi = 2.0 * acos(-1.0);
    for (int frame = 0; frame < kFramesPerBuffer; ++frame) {
        const double seconds = (double)(firstFrame + frame) / kRateHz;
        samples[2 * frame] = (int16_t)lround(8000.0 * sin(twoPi * 440.0 * seconds));
        samples[2 * frame + 1] = (int16_t)lround(8000.0 * sin(twoPi * 660.0 * seconds));
    }
}

int main(void) {
    int16_t buffer[kFramesPerBuffer * kChannelCount];

    orv_pcm_set_dumpstate(PCM_DUMP_CMD_HAL_ON);
    orv_audio_log("c_hal", "output stream opened, %d Hz, %d channels", kRateHz, kChannelCount);
    for (int index = 0; index < kBufferCount; ++index) {
        fillBuffer(buffer, (long)index * kFramesPerBuffer);
        orv_pcm_write(buffer, (uint32_t)sizeof(buffer), PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL,
                      0, PCM_DUMP_FORMAT_PCM_16_BIT, kRateHz, kChannelCount, "%s", "c_hal");
    }
    orv_pcm_stop(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, 0, PCM_DUMP_FORMAT_PCM_16_BIT, kRateHz,
                 kChannelCount, "%s", "c_hal");
    orv_audio_log("c_hal", "output stream closed after %d buffers", kBufferCount);
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_HAL_OFF);

    printf("hal point was %s; wrote %d buffers of %u bytes to "
           "playback_hal_c_hal_48000hz_16bit_2ch.pcm\n",
           orv_pcm_get_dumpstate("hal") ? "left on" : "switched off again", kBufferCount,
           (unsigned)sizeof(buffer));
    return 0;
}
