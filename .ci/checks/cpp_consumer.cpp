// A C++ program of another project, built against the installed package: it uses the header's
// C++ part (android::String8 and the main dumper's naming) besides a C entry point, and prints
// the size of each class, so that a build against the header without the package's configuration
// can be compared with it.
#include <OrvCoreUtils.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    const PcmDumpConfig config = {PCM_DUMP_USE_PLAYBACK,
                                  PCM_DUMP_POINT_HAL,
                                  0,
                                  PCM_DUMP_FORMAT_PCM_16_BIT,
                                  48000,
                                  2,
                                  "cpp"};
    const android::String8 name = android::OrvPcmDump::getPcmFileName(config);
    if (strcmp(name.string(), "playback_hal_cpp_48000hz_16bit_2ch") != 0) {
        fprintf(stderr, "cpp_consumer: the name is %s\n", name.string());
        return 1;
    }
    if (argc > 1 && strcmp(argv[1], "--sizes") == 0) {
        printf("OrvPcmDump %zu OrvAPCallPcmDump %zu AudioLogger %zu\n", sizeof(android::OrvPcmDump),
               sizeof(android::OrvAPCallPcmDump), sizeof(android::AudioLogger));
        return 0;
    }
    static const char buffer[1920] = {0};
    orv_pcm_writec(buffer, sizeof(buffer), PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL,
                   PCM_DUMP_FLAG_FORCE, PCM_DUMP_FORMAT_PCM_16_BIT, 48000, 2, "cpp");
    orv_pcm_stopc(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, 0, PCM_DUMP_FORMAT_PCM_16_BIT, 48000,
                  2, "cpp");
    printf("%s.pcm\n", name.string());
    return 0;
}
