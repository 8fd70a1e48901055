/* The dump root of a test process. The library's root (ORV_FS_ROOT) is built into it, so every
 * test program sees the same path. So that test programs can run side by side, each test process
 * gets a fresh root of its own at that path: it enters a mount namespace of its own (as root; as
 * another user, in a user namespace that maps only its own uid, and then gives up the
 * capabilities that gave it) and mounts an empty tmpfs over the root directory alone, with the
 * real root's mode and owner, so that the real root's parents and a second uid's way to it stay as
 * they are. The root is laid out as a device has it: data/vendor/log/audiopcm and data/snd. Its
 * files go with the process and its children.
 *
 * Where no mount namespace can be had (or ORV_TEST_ROOT=shared is set, to look at a test's files
 * afterwards), the process takes the real root instead, under an exclusive flock() of
 * <root>.lock held until it exits. Either way no two tests use one root at once, whatever runs
 * them. A test program takes its root before the libraries' constructors run
 * (ORV_TEST_TAKE_ROOT_FIRST), so that the library, which makes the dump directory when it loads,
 * makes it in that root too.
 *
 * Plain C, so that the C test program can use it too. None of these keeps a descriptor open,
 * except the lock on the shared root. */
#ifndef ORV_TESTS_SUPPORT_TESTROOT_H
#define ORV_TESTS_SUPPORT_TESTROOT_H

#ifdef __cplusplus
extern "C" {
#endif

/** How a process holds the dump root its tests use. */
typedef enum {
    ORV_TEST_ROOT_OWN = 0,    /**< a fresh root of its own, in a mount namespace of its own */
    ORV_TEST_ROOT_SHARED = 1, /**< the real root, under the exclusive lock beside it */
} OrvTestRoot;

/**
 * Gives this process its dump root for its tests; call it with one thread, before any test, once
 * (a later call returns what the first did). With @p keepLockForExec the shared root's lock stays
 * held across an exec (for a launcher that runs a test command); otherwise it is closed there.
 * Prints a line on standard error when it takes the shared root, and exits with status 1 when it
 * can have neither.
 */
OrvTestRoot orv_test_take_root(int keepLockForExec);

/**
 * For a program that runs each test in a child process of its own, before it forks any: if the
 * children can each have a root of their own (each calls orv_test_take_root() after its fork),
 * does nothing and returns ORV_TEST_ROOT_OWN; otherwise takes the shared root's lock for the
 * whole program (its children hold it with it) as orv_test_take_root() does.
 */
OrvTestRoot orv_test_take_root_for_children(void);

/** For an early hook: lets getenv() read @p envp, before the C library has set up the
 * environment itself. */
void orv_test_early_environment(char** envp);

/** What the entries of a program's .preinit_array are: run before any library's constructor. */
typedef void (*OrvTestEarlyHook)(int argc, char** argv, char** envp);

/** Runs @p hook (an OrvTestEarlyHook) in the main program before the constructors of its
 * libraries: there it takes the root before the library loads. Once per program. The hook calls
 * orv_test_early_environment() first. */
#define ORV_TEST_TAKE_ROOT_FIRST(hook) \
    __attribute__((section(".preinit_array"), used)) OrvTestEarlyHook gOrvTestEarlyHook = (hook)

#ifdef __cplusplus
}
#endif

#endif /* ORV_TESTS_SUPPORT_TESTROOT_H */
