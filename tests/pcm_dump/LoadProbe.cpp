// Loads the library given as the only argument and prints the address of its main dumper, so a
// test can see what loading does to a root that it prepared beforehand.

#include <dlfcn.h>
#include <stdio.h>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_GLOBAL);
    if (library == nullptr) {
        printf("dlopen: %s\n", dlerror());
        return 1;
    }
    printf("%p\n", dlsym(library, "gPcmDump"));
    return 0;
}
