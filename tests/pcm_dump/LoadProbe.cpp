// Loads the library given as the only argument and prints the address of its main dumper, so a
// test can see what loading does to a root that it prepared beforehand. The library's log lines
// go to standard error in logcat's brief format, of every priority, whichever platform log
// library it runs on.

#include <dlfcn.h>
#include <stdio.h>
#include <unistd.h>

#include "SystemLog.h"

namespace {

void printBriefLine(int priority, const char* tag, const char* message) {
    fprintf(stderr, "%c/%s(%5d): %s\n", orv_test::priorityLetter(priority), tag ? tag : "",
            static_cast<int>(getpid()), message ? message : "");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    orv_test::setLogSink(printBriefLine);
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_GLOBAL);
    if (library == nullptr) {
        printf("dlopen: %s\n", dlerror());
        return 1;
    }
    printf("%p\n", dlsym(library, "gPcmDump"));
    return 0;
}
