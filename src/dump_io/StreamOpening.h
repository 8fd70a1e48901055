/*
 * The find-or-open that every writer of the dumpers shares. The mechanism is here; each writer
 * brings its policy: whether it may open a file now, where its new files go, whether a failed
 * create is tried again, and its words.
 *
 * A policy has (the _l ones are called with the dumper's lock held, the others without):
 *   bool admits_l();               whether a new file may be opened for the buffer now; asked
 *                                  again after every wait, since the state may have changed
 *   void prepare_l();              before the create: take what the create needs from the
 *                                  dumper's state (a held directory is duplicated)
 *   int directoryFd();             the directory new files go into (-1: none), owned by it
 *   const char* directoryPath();   that directory's path, for log lines
 *   bool retryAfterFailure();      asked once after a failed create: true to try once more
 *   const StreamWords& words();    what the writer says of its streams
 *   const void* owner();           the dumper, as its log lines show it
 *   std::atomic<bool>& noRoomLogged();  the writer's own "refused for storage, logged" state
 *   void failed_l(const String8& name, const String8& path, int error);  after a failed create
 *   bool ofNumberedDump();         whether its files lie in a numbered dump's own directory
 *                                  (a failure of another writer's live file has errno EBUSY)
 */
#ifndef ORV_DUMP_IO_STREAMOPENING_H
#define ORV_DUMP_IO_STREAMOPENING_H

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>

#include <OrvCoreUtils.h>

#include <utils/String8.h>

#include "dump_io/DumpFileTable.h"
#include "dump_io/DumpStream.h"
#include "dump_io/DumpTree.h"
#include "dump_io/DumperGuard.h"
#include "dump_io/SafeName.h"
#include "dump_io/TreeLock.h"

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
 * (opened and listed: this allocates), or else on the lowest free one. On success @p file
 * describes it.
 */
bool createDumpFile(int dirFd, const char* fileName, NewDumpFile* file);

/**
 * True when the storage of @p dirFd has room above the reserve for a new file (a directory that
 * cannot be asked has room: its create fails by itself). Below the reserve the refusal of
 * @p fileName is logged once in @p words, until a new file has room again (@p logged keeps that
 * state, one per writer). Sets the process's storage budget from what it found.
 */
bool roomForNewFile(int dirFd, const String8& fileName, const StreamWords& words, const void* owner,
                    std::atomic<bool>& logged);

/**
 * The stream of @p name, taken for one write (useStream_l()): the table's entry when it has one
 * (whatever directory its file lies in); otherwise a new dump file "<name>.pcm" created afresh in
 * the policy's directory and recorded with @p use and @p point. Null when no file could be had:
 * the policy has been told when it could not be created, and not when the storage reserve
 * refused it.
 *
 * Called with @p guard (the table's lock, or null) held, and returns with it held; a new file is
 * created under the tree lock with the guard let go, so that no other write waits for it. A
 * second thread opening the same new stream meanwhile finds the first one's file.
 *
 * A create refused because another writer holds the file (EBUSY) is not tried again at once.
 */
template <typename Policy>
DumpStream* findOrOpenStream_l(DumpFileTable& entries, pthread_mutex_t* guard, NameView name,
                               PcmDumpUse use, PcmDumpPoint point, Policy& policy) {
    if (DumpFileEntry* found = findEntry(entries, name)) return useStream_l(found->stream);
    if (!policy.admits_l()) return nullptr;
    const TreeHold tree(guard);
    // The guard may have been let go for the tree lock: look again.
    if (DumpFileEntry* found = findEntry(entries, name)) return useStream_l(found->stream);
    if (!policy.admits_l()) return nullptr;
    policy.prepare_l();
    const String8 fileName = dumpFileName(name);
    NewDumpFile file;
    bool created = false;
    int error = 0;
    String8 path;
    {
        const GuardRelease released(guard);
        if (!roomForNewFile(policy.directoryFd(), fileName, policy.words(), policy.owner(),
                            policy.noRoomLogged())) {
            return nullptr;
        }
        created = createDumpFile(policy.directoryFd(), fileName.string(), &file);
        if (!created && errno != EBUSY && policy.retryAfterFailure()) {
            created = createDumpFile(policy.directoryFd(), fileName.string(), &file);
        }
        error = errno;
        path = joinPath(policy.directoryPath(), fileName);
        if (created) policy.words().created(path.string(), policy.owner());
    }
    if (!created) {
        policy.failed_l(String8(name.text, name.length), path, error);
        return nullptr;
    }
    // A command may have switched the stream's point off or ended its dump meanwhile: the file
    // it would not have had goes again.
    if (!policy.admits_l()) {
        const GuardRelease released(guard);
        close(file.fd);
        unlinkat(policy.directoryFd(), fileName.string(), 0);
        return nullptr;
    }
    DumpFileEntry* entry = addEntry(entries, file, String8(name.text, name.length), use, point,
                                    path, policy.words(), policy.owner());
    if (entry == nullptr) return nullptr;
    entry->stream->ofNumberedDump = policy.ofNumberedDump();
    return useStream_l(entry->stream);
}

/**
 * Appends a buffer to the stream that findOrOpenStream_l() took: with @p guard let go, so that
 * other writes and commands go on meanwhile. Returns with the guard held again.
 */
inline void writeTakenStream_l(DumpStream* stream, pthread_mutex_t* guard, const void* buffer,
                               uint32_t bytes, int32_t format, bool keepHighBytes,
                               int32_t channelCount) {
    if (stream == nullptr) return;
    const GuardRelease released(guard);
    const StreamUse use(stream);  // let go before the guard is taken again
    appendBuffer(*stream, buffer, bytes, format, keepHighBytes, channelCount);
}

/**
 * The policy of a dump that holds its directory from its start (a numbered dump): new files go
 * there while the dump that was running when the buffer came still runs, and a failed create is
 * logged and tried again by the next buffer. @p heldFd and @p generation are the
 * dumper's held directory and the count of its starts and ends, read under its lock; @p runs says
 * whether the dump takes buffers now.
 */
template <typename Runs>
class HeldDirFilePolicy {
  public:
    HeldDirFilePolicy(const StreamWords& words, const void* owner, const int& heldFd,
                      const char* dirPath, const uint32_t& generation,
                      std::atomic<bool>& noRoomLogged, Runs runs)
        : mWords(words),
          mOwner(owner),
          mHeldFd(heldFd),
          mDirPath(dirPath),
          mGeneration(generation),
          mStartGeneration(generation),
          mNoRoomLogged(noRoomLogged),
          mRuns(runs) {}
    ~HeldDirFilePolicy() { closeQuietly(mDirFd); }
    HeldDirFilePolicy(const HeldDirFilePolicy&) = delete;
    HeldDirFilePolicy& operator=(const HeldDirFilePolicy&) = delete;

    bool admits_l() const { return mHeldFd >= 0 && mGeneration == mStartGeneration && mRuns(); }
    void prepare_l() {
        if (mDirFd < 0) mDirFd = fcntl(mHeldFd, F_DUPFD_CLOEXEC, 0);
    }
    int directoryFd() const { return mDirFd; }
    const char* directoryPath() const { return mDirPath; }
    bool retryAfterFailure() const { return false; }
    const StreamWords& words() const { return mWords; }
    const void* owner() const { return mOwner; }
    std::atomic<bool>& noRoomLogged() { return mNoRoomLogged; }
    void failed_l(const String8&, const String8& path, int error) const {
        if (error == EBUSY) {
            mWords.heldByOther(path.string(), mOwner);
        } else {
            mWords.couldNotOpen(path.string(), mOwner);
        }
    }
    bool ofNumberedDump() const { return true; }

  private:
    const StreamWords& mWords;
    const void* mOwner;
    const int& mHeldFd;
    const char* mDirPath;
    const uint32_t& mGeneration;
    const uint32_t mStartGeneration;
    std::atomic<bool>& mNoRoomLogged;
    Runs mRuns;
    int mDirFd = -1;
};

}  // namespace dump
}  // namespace android

#endif  // ORV_DUMP_IO_STREAMOPENING_H
