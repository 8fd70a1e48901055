/*
 * Compiled by CheckFormatWarnings.cmake, never linked: with ORV_MISUSE 0 it is clean; each other
 * value holds one call whose arguments do not match its format, which the header's format
 * attributes must turn into a warning.
 */
#include <OrvCoreUtils.h>

void formatMisuse(const void* buffer) {
#if ORV_MISUSE == 0
    orv_pcm_write(buffer, 4, PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, 0, 1, 48000, 2, "%d", 1);
    orv_pcm_stop(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, 0, 1, 48000, 2, "%s", "x");
    orv_audio_log("tag", "%u", 1u);
#elif ORV_MISUSE == 1
    orv_pcm_write(buffer, 4, PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, 0, 1, 48000, 2, "%d", "x");
#elif ORV_MISUSE == 2
    orv_pcm_stop(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, 0, 1, 48000, 2, "%s", 1);
#elif ORV_MISUSE == 3
    (void)buffer;
    orv_audio_log("tag", "%s %s", "only one");
#endif
}
