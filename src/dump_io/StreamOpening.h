/*
 * The find-or-open that every writer (the main dumper's, the record dump's, the AP-call
 * dumper's) shares. The mechanism is here; each writer brings its policy: where its new files go,
 * whether a failed create is tried again, and its words.
 *
 * A policy has:
 *   int directoryFd();             the directory new files go into (-1: none), still owned by it
 *   const char* directoryPath();   that directory's path, for log lines
 *   bool retryAfterFailure();      asked once after a failed create: true to try once more
 *   const StreamWords& words();    what the writer says of its streams
 *   const void* owner();           the dumper, as its log lines show it
 *   void failed(const String8& path);  after a create that failed (to log it or not)
 *   void heldByOther(const String8& path);  after a create refused because @p path is another
 *                                  writer's live file (errno EBUSY); never tried again at once
 */
#ifndef ORV_DUMP_IO_STREAMOPENING_H
#define ORV_DUMP_IO_STREAMOPENING_H

#include <errno.h>

#include <OrvCoreUtils.h>

#include <utils/String8.h>

#include "dump_io/DumpFileTable.h"
#include "dump_io/DumpStream.h"
#include "dump_io/DumpTree.h"
#include "dump_io/SafeName.h"

namespace android {
namespace dump {

/** "<name>.pcm". */
String8 dumpFileName(NameView name);

/** "<dir>/<fileName>". */
String8 joinPath(const char* dir, const String8& fileName);

/**
 * Creates the dump file @p fileName in @p dirFd as createFreshFileAt() does (EBUSY: another
 * writer's live file is there), unless the process already has ORV_MAX_OPEN_DUMP_FILES open or
 * the descriptor would leave the host fewer than its reserve (both refusals fail with EMFILE).
 * The reserve is judged on the descriptors the process has open, counted in /proc/self/fd
 * (opened and listed: this allocates), or else on the lowest free one.
 */
int createDumpFile(int dirFd, const char* fileName);

/**
 * True when the storage of @p dirFd has room above the reserve for a new file (a directory that
 * cannot be asked has room: its create fails by itself). Below the reserve the refusal of
 * @p fileName is logged once in @p words, until a new file has room again. @p checkDueBytes
 * receives when the new stream is to look again (bytesUntilStorageCheck()).
 */
bool roomForNewFile(int dirFd, const String8& fileName, const StreamWords& words, const void* owner,
                    uint64_t* checkDueBytes);

/**
 * The entry of @p name when the table has one (whatever directory its file lies in); otherwise a
 * new dump file "<name>.pcm" created afresh in the policy's directory and recorded with @p use
 * and @p point. Null when no file could be had: the policy has been told when it could not be
 * created or another writer holds it (errno then EBUSY), and not when the storage reserve refused
 * it.
 */
template <typename Policy>
DumpFileEntry* findOrOpenStream(DumpFileTable& entries, NameView name, PcmDumpUse use,
                                PcmDumpPoint point, Policy& policy) {
    if (DumpFileEntry* found = findEntry(entries, name)) return found;
    const String8 fileName = dumpFileName(name);
    uint64_t checkDueBytes = kMinStorageCheckBytes;
    if (!roomForNewFile(policy.directoryFd(), fileName, policy.words(), policy.owner(),
                        &checkDueBytes)) {
        return nullptr;
    }
    int fd = createDumpFile(policy.directoryFd(), fileName.string());
    bool held = fd < 0 && errno == EBUSY;
    if (fd < 0 && !held && policy.retryAfterFailure()) {
        fd = createDumpFile(policy.directoryFd(), fileName.string());
        held = fd < 0 && errno == EBUSY;
    }
    const String8 path = joinPath(policy.directoryPath(), fileName);
    if (held) {
        policy.heldByOther(path);
        errno = EBUSY;
        return nullptr;
    }
    if (fd < 0) {
        policy.failed(path);
        return nullptr;
    }
    policy.words().created(path.string(), policy.owner());
    DumpFileEntry* entry =
            addEntry(entries, fd, policy.directoryFd(), String8(name.text, name.length), use, point,
                     path, policy.words(), policy.owner());
    if (entry != nullptr) entry->stream->checkDueBytes = checkDueBytes;
    return entry;
}

/**
 * The policy of a dump that holds its directory from its start (the record and AP-call dumps): new
 * files go there, and a failed create is logged and tried again by the next buffer.
 */
class HeldDirFilePolicy {
  public:
    HeldDirFilePolicy(const StreamWords& words, const void* owner, int dirFd, const char* dirPath)
        : mWords(words), mOwner(owner), mDirFd(dirFd), mDirPath(dirPath) {}

    int directoryFd() const { return mDirFd; }
    const char* directoryPath() const { return mDirPath; }
    bool retryAfterFailure() const { return false; }
    const StreamWords& words() const { return mWords; }
    const void* owner() const { return mOwner; }
    void failed(const String8& path) const { mWords.couldNotOpen(path.string(), mOwner); }
    void heldByOther(const String8& path) const { mWords.heldByOther(path.string(), mOwner); }

  private:
    const StreamWords& mWords;
    const void* mOwner;
    int mDirFd;
    const char* mDirPath;
};

}  // namespace dump
}  // namespace android

#endif  // ORV_DUMP_IO_STREAMOPENING_H
