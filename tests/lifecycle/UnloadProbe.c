/* Loads, uses and unloads the library given as its first argument, as many times as its second
 * says, writing "cycle <n>;" to one forced debug stream each time and stopping it at the end;
 * prints how many descriptors the process had open before the first load and after the last
 * unload. */

#include <dirent.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <OrvCoreUtils.h>

static int openDescriptorCount(void) {
    DIR* listing = opendir("/proc/self/fd");
    if (listing == NULL) return -1;
    int count = 0;
    for (struct dirent* entry; (entry = readdir(listing)) != NULL;) {
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(listing);
    return count - 1; /* the listing's own */
}

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const int cycles = atoi(argv[2]);
    const int before = openDescriptorCount();
    for (int cycle = 0; cycle < cycles; ++cycle) {
        void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
        if (library == NULL) {
            fprintf(stderr, "dlopen: %s\n", dlerror());
            return 1;
        }
        void (*write)(const void*, uint32_t, PcmDumpUse, PcmDumpPoint, int32_t, int32_t, int32_t,
                      int32_t, const char*);
        void (*stop)(PcmDumpUse, PcmDumpPoint, int32_t, int32_t, int32_t, int32_t, const char*);
        *(void**)&write = dlsym(library, "orv_pcm_writec");
        *(void**)&stop = dlsym(library, "orv_pcm_stopc");
        if (write == NULL || stop == NULL) return 1;
        char text[32];
        snprintf(text, sizeof(text), "cycle %d;", cycle);
        write(text, (uint32_t)strlen(text), PCM_DUMP_USE_DEBUG, PCM_DUMP_POINT_TRACK,
              PCM_DUMP_FLAG_FORCE, 0, 0, 0, "unload");
        if (cycle == cycles - 1) {
            stop(PCM_DUMP_USE_DEBUG, PCM_DUMP_POINT_TRACK, 0, 0, 0, 0, "unload");
        }
        dlclose(library);
    }
    printf("%d %d\n", before, openDescriptorCount());
    return 0;
}
