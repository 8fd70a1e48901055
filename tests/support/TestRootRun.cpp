// orv_test_root_run COMMAND [ARG...]: runs a test command that is not a test program of ours (a
// script, a browser driver) on a dump root of its own, or under the shared root's lock, as
// TestRoot.h describes: the command and everything it starts see that root.

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "TestRoot.h"

namespace {

// Before the library, which this program loads too, makes its dump directory.
void takeRootFirst(int argc, char**, char** envp) {
    orv_test_early_environment(envp);
    if (argc >= 2) orv_test_take_root(1);
}

}  // namespace

ORV_TEST_TAKE_ROOT_FIRST(takeRootFirst);

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s COMMAND [ARG...]\n", argv[0]);
        return 2;
    }
    execvp(argv[1], argv + 1);
    fprintf(stderr, "%s: cannot run %s: %s\n", argv[0], argv[1], strerror(errno));
    return 127;
}
