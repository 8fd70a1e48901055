/*
 * The public header used from C: every C entry point called once with real effects checked on
 * disk, the variadic ones with printf formats, and the exported locks taken from C.
 * Prints what failed and exits non-zero.
 */
#include <OrvCoreUtils.h>

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestRoot.h"

/* Failures are counted here rather than ending the program, so the steps after a failed check
   still run; main turns the total into the exit status once all of them are through. */
static int gFailures = 0;

/* The do/while (0) makes the macro one statement that fits an if/else without braces. The
   condition is evaluated exactly once, so calls with effects, such as the mutex calls in main, can
   stand inside it. */
#define CHECK(condition)                                                            \
    do {                                                                            \
        if (!(condition)) {                                                         \
            fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
            ++gFailures;                                                            \
        }                                                                           \
    } while (0)

/* Makes one level only, so the parent must exist already. EEXIST counts as success, which lets the
   program run again in a root that was used before. */
static void makeDir(const char* path) {
    if (mkdir(path, 0777) != 0 && errno != EEXIST) {
        fprintf(stderr, "cannot make %s\n", path);
        ++gFailures;
    }
}

/* Whole content of @p path into @p out (NUL-terminated); its length, or -1. */
static long readFile(const char* path, char* out, size_t outBytes) {
    FILE* file = fopen(path, "rb");
    if (file == NULL) return -1;
    /* One byte is kept back for the terminator. A file longer than outBytes - 1 is cut there, and
       the length returned is that of the cut text. */
    size_t length = fread(out, 1, outBytes - 1, file);
    out[length] = '\0';
    fclose(file);
    return (long)length;
}

/* A missing file gives -1, which equals no length. Comparing lengths as well as text catches a NUL
   inside the file, where strcmp would stop. Expected texts must stay below 255 characters, since a
   longer file also reads as 255. */
static int contentIs(const char* path, const char* expected) {
    char content[256];
    return readFile(path, content, sizeof(content)) == (long)strlen(expected) &&
           strcmp(content, expected) == 0;
}

/* Removes the audio logs of earlier runs; returns how many there were. */
static int removeAudioLogs(void) {
    int count = 0;
    DIR* listing = opendir(ORV_AUDIO_LOG_DIR);
    /* A directory that cannot be opened counts as holding no logs. */
    if (listing == NULL) return 0;
    struct dirent* entry;
    while ((entry = readdir(listing)) != NULL) {
        /* 10 is the length of "audio_log_"; the test also skips the "." and ".." entries. */
        if (strncmp(entry->d_name, "audio_log_", 10) != 0) continue;
        char path[512];
        snprintf(path, sizeof(path), "%s/%s", ORV_AUDIO_LOG_DIR, entry->d_name);
        unlink(path);
        ++count;
    }
    closedir(listing);
    return count;
}

/* A root of its own (or the shared one, locked), taken before the library loads. */
static void takeRootFirst(int argc, char** argv, char** envp) {
    (void)argc;
    (void)argv;
    orv_test_early_environment(envp);
    orv_test_take_root(0);
}
ORV_TEST_TAKE_ROOT_FIRST(takeRootFirst);

int main(void) {
    static const char kBytes[] = "c-caller";
    /* strlen leaves out the terminating NUL, so 8 bytes are written and the files can be compared
       as plain text. */
    const uint32_t size = (uint32_t)strlen(kBytes);

    /* Parents come before children, because makeDir creates a single level. */
    makeDir(ORV_FS_ROOT "/data");
    makeDir(ORV_FS_ROOT "/data/vendor");
    makeDir(ORV_FS_ROOT "/data/vendor/log");
    makeDir(PCM_DUMP_BASE_DIR);
    makeDir(ORV_AUDIO_LOG_DIR);
    /* Old logs must go first, or the count near the end would include them and not be 1. */
    removeAudioLogs();

    orv_pcm_set_dumpstate(PCM_DUMP_CMD_HAL_ON);
    CHECK(orv_pcm_get_dumpstate("hal") == 1);
    CHECK(orv_pcm_get_dumpstate("track") == 0);

    /* "c%d_%s" with 1 and "fmt" gives c1_fmt; rate, format and channel count then follow in the
       file name as 48000hz, 16bit and 2ch. */
    orv_pcm_write(kBytes, size, PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, 0,
                  PCM_DUMP_FORMAT_PCM_16_BIT, 48000, 2, "c%d_%s", 1, "fmt");
    /* The stop repeats the write's use, point, format, rate, channels and name, and comes before
       the file is read. */
    orv_pcm_stop(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, 0, PCM_DUMP_FORMAT_PCM_16_BIT, 48000, 2,
                 "c%d_%s", 1, "fmt");
    CHECK(contentIs(PCM_DUMP_BASE_DIR "/playback_hal_c1_fmt_48000hz_16bit_2ch.pcm", kBytes));

    /* Format 0 adds no bit part to the name: record_hal_c_16000hz_1ch.pcm. */
    orv_pcm_writec(kBytes, size, PCM_DUMP_USE_RECORD, PCM_DUMP_POINT_HAL, 0, 0, 16000, 1, "c");
    orv_pcm_stopc(PCM_DUMP_USE_RECORD, PCM_DUMP_POINT_HAL, 0, 0, 16000, 1, "c");
    CHECK(contentIs(PCM_DUMP_BASE_DIR "/record_hal_c_16000hz_1ch.pcm", kBytes));

    orv_pcm_dump("cdump", kBytes, size, PCM_DUMP_POINT_HAL);
    orv_pcm_dump_stop("cdump", PCM_DUMP_POINT_HAL);
    CHECK(contentIs(PCM_DUMP_BASE_DIR "/debug_hal_cdump.pcm", kBytes));

    /* The points must be off before the next two sections, since a point that is on can refuse the
       start of a record or AP-call dump. */
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_ALL_OFF);
    CHECK(orv_pcm_get_dumpstate("hal") == 0);

    /* The first argument numbers the dump and its directory, here rec_1; 0 ends the dump. */
    orv_rec_pcm_set_dumpstate(1, PCM_DUMP_POINT_PROXY);
    orv_rec_pcm_dump("c_rec", kBytes, size, PCM_DUMP_POINT_PROXY);
    orv_rec_pcm_set_dumpstate(0, PCM_DUMP_POINT_PROXY); /* ending writes out what it holds */
    CHECK(contentIs(PCM_DUMP_BASE_DIR "/rec_1/c_rec.pcm", kBytes));

    orv_ap_call_pcm_set_dumpstate(1, PCM_DUMP_POINT_HAL);
    /* No point is switched on by command here, so the running AP-call dump alone lets this write
       through. With a null name and zero rate and channels the file is just apcall_hal.pcm. */
    orv_pcm_writec(kBytes, size, PCM_DUMP_USE_APCALL, PCM_DUMP_POINT_HAL, 0, 0, 0, 0, NULL);
    orv_ap_call_pcm_set_dumpstate(0, PCM_DUMP_POINT_HAL);
    CHECK(contentIs(PCM_DUMP_BASE_DIR "/apcall_1/apcall_hal.pcm", kBytes));

    /* The choice is process-wide, so the default can only be checked before the call that changes
       it. */
    CHECK(!orv_is_google_resampler_enabled());
    orv_set_google_resampler_enabled(true);
    CHECK(orv_is_google_resampler_enabled());

    orv_call_stack("CEntryPointsTest");

    orv_audio_dumpstate_init();
    orv_audio_log("CEntryPointsTest", "value %d %s", 42, "ok");
    /* Counts and deletes in one go: the single log call must have left exactly one file. */
    CHECK(removeAudioLogs() == 1);

    /* The locks are plain data symbols, usable from C. */
    CHECK(pthread_mutex_lock(&dump_mutex) == 0);
    CHECK(pthread_mutex_unlock(&dump_mutex) == 0);
    /* Each lock is released before the next is taken, so the checks rely on no order between them. */
    CHECK(pthread_mutex_lock(&ap_call_dump_mutex) == 0);
    CHECK(pthread_mutex_unlock(&ap_call_dump_mutex) == 0);
    CHECK(pthread_mutex_lock(&dump_state_mutex) == 0);
    CHECK(pthread_mutex_unlock(&dump_state_mutex) == 0);
    CHECK(pthread_mutex_lock(&resampler_mutex) == 0);
    CHECK(pthread_mutex_unlock(&resampler_mutex) == 0);

    if (gFailures != 0) {
        fprintf(stderr, "%d check(s) failed\n", gFailures);
        return 1;
    }
    printf("all C entry points usable\n");
    return 0;
}
