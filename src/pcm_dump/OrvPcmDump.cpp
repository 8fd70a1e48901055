// The main dumper: construction, directory creation and the writer.

#define LOG_TAG "OrvPcmDump"

#include <OrvCoreUtils.h>

#include <errno.h>
#include <string.h>

#include <log/log.h>

#include "dump_io/DumpFileTable.h"
#include "dump_io/DumpStream.h"
#include "dump_io/DumpTree.h"
#include "dump_io/PointSwitches.h"
#include "dump_io/SafeName.h"
#include "dump_io/StreamOpening.h"
#include "dump_io/StreamWordsLog.h"
#include "pcm_dump/OrvPcmDumpLog.h"
#include "pcm_dump/OrvPcmDumpWriter.h"

namespace android {

const dump::StreamWords pcm_dump::kStreamWords = ORV_STREAM_WORDS(LOG_TAG, " [%p]");

namespace {

// A failure that belongs to the name rather than to the directory: something that keeps coming
// back at the name, a name the file system will not take, or a file another writer holds.
bool isFailureOfTheName(int error) {
    switch (error) {
        case EISDIR:
        case EEXIST:
        case ENAMETOOLONG:
        case ELOOP:
        case EPERM:
        case EBUSY:
        case ETXTBSY:
            return true;
        default:
            return false;
    }
}

uint64_t nameHash(dump::NameView name) {
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (size_t i = 0; i < name.length; ++i) {
        hash ^= static_cast<unsigned char>(name.text[i]);
        hash *= 1099511628211ull;
    }
    return hash != 0 ? hash : 1;
}

}  // namespace

// New files of write() go into the dump directory, opened afresh for each; a failed create is
// tried once more after making the directory, unless that fails too (it has said so then). A
// failure of the directory latches the dumper; one of a single name marks that name only.
class pcm_dump::OrvPcmDumpWriter::FilePolicy {
  public:
    FilePolicy(OrvPcmDump& dumper, dump::NameView name, const PcmDumpConfig& config)
        : mDumper(dumper), mName(name), mConfig(config) {}
    ~FilePolicy() { dump::closeQuietly(mDirFd); }
    FilePolicy(const FilePolicy&) = delete;
    FilePolicy& operator=(const FilePolicy&) = delete;

    bool admits_l() const {
        if ((mConfig.flags & PCM_DUMP_FLAG_FORCE) == 0 &&
            !dump::pointIsOn(mDumper.mDumpState, mConfig.point)) {
            return false;
        }
        return !mDumper.mOpenFailed && !OrvPcmDumpWriter::nameFailed_l(mDumper, mName);
    }
    void prepare_l() {}
    int directoryFd() {
        if (mDirFd < 0) mDirFd = dump::openDumpDirectory();
        return mDirFd;
    }
    const char* directoryPath() const { return PCM_DUMP_BASE_DIR; }
    const dump::StreamWords& words() const { return pcm_dump::kStreamWords; }
    const void* owner() const { return &mDumper; }
    std::atomic<bool>& noRoomLogged() { return mDumper.mNoRoomLogged; }
    bool ofNumberedDump() const { return false; }
    bool retryAfterFailure() {
        if (isFailureOfTheName(errno)) return false;
        dump::closeQuietly(mDirFd);
        mDirFd = -1;
        mMakeDirFailed = !mDumper.makeDir(PCM_DUMP_BASE_DIR);
        return !mMakeDirFailed;
    }
    void failed_l(const String8&, const String8& path, int error) {
        if (isFailureOfTheName(error)) {
            OrvPcmDumpWriter::markNameFailed_l(mDumper, mName, mConfig.point);
        } else {
            mDumper.mOpenFailed = true;
            if (mMakeDirFailed) return;
        }
        if (error == EBUSY) {
            pcm_dump::kStreamWords.heldByOther(path.string(), &mDumper);
        } else {
            pcm_dump::kStreamWords.couldNotOpen(path.string(), &mDumper);
        }
    }

  private:
    OrvPcmDump& mDumper;
    dump::NameView mName;
    const PcmDumpConfig& mConfig;
    int mDirFd = -1;
    bool mMakeDirFailed = false;
};

OrvPcmDump::OrvPcmDump()
    : mDumpState{},
      mRecDumpDirFd(-1),
      mRecDumpEnabled(false),
      mOpenFailed(false),
      mRecDumpSize(0),
      mGuard(nullptr),
      mRecDumpGeneration(0),
      mNoRoomLogged(false),
      mFailedNames{},
      mFailedNamePoints{} {
    mRecDumpDir[0] = '\0';
    makeDir(PCM_DUMP_BASE_DIR);
}

OrvPcmDump::~OrvPcmDump() {
    dump::forgetAll(mEntries);
    dump::closeQuietly(mRecDumpDirFd);
}

bool OrvPcmDump::makeDir(const char* path) {
    return pcm_dump::reportMakeDir(LOG_TAG, this, path, dump::makeDirectoryPath(path));
}

void OrvPcmDump::write(const void* buffer, uint32_t bytes, const PcmDumpConfig& config,
                       const String8& name) {
    pcm_dump::OrvPcmDumpWriter::write_l(*this, buffer, bytes, config, dump::NameView(name));
}

// The writer: finds the stream's file or creates it, then appends the buffer with the lock let go.
void pcm_dump::OrvPcmDumpWriter::write_l(OrvPcmDump& dumper, const void* buffer, uint32_t bytes,
                                         const PcmDumpConfig& config, dump::NameView name) {
    if (buffer == nullptr || name.length == 0) return;
    if ((config.flags & PCM_DUMP_FLAG_FORCE) == 0 &&
        !dump::pointIsOn(dumper.mDumpState, config.point)) {
        return;
    }
    const dump::SafeName key(name);
    FilePolicy policy(dumper, key.get(), config);
    dump::DumpStream* target = dump::findOrOpenStream_l(dumper.mEntries, dumper.mGuard, key.get(),
                                                        config.use, config.point, policy);
    dump::writeTakenStream_l(target, dumper.mGuard, buffer, bytes, config.format,
                             (config.flags & PCM_DUMP_FLAG_PACK_HIGH_BYTES) != 0,
                             config.channelCount);
}

bool pcm_dump::OrvPcmDumpWriter::nameFailed_l(const OrvPcmDump& dumper, dump::NameView name) {
    const uint64_t hash = nameHash(name);
    for (uint64_t failed : dumper.mFailedNames) {
        if (failed == hash) return true;
    }
    return false;
}

void pcm_dump::OrvPcmDumpWriter::markNameFailed_l(OrvPcmDump& dumper, dump::NameView name,
                                                  int32_t point) {
    // A full set gives up its oldest name, which is then tried again.
    int slot = 0;
    for (int i = 0; i < OrvPcmDump::kFailedNameSlots; ++i) {
        if (dumper.mFailedNames[i] == 0) {
            slot = i;
            break;
        }
    }
    if (dumper.mFailedNames[slot] != 0) {
        memmove(dumper.mFailedNames, dumper.mFailedNames + 1,
                sizeof(dumper.mFailedNames) - sizeof(dumper.mFailedNames[0]));
        memmove(dumper.mFailedNamePoints, dumper.mFailedNamePoints + 1,
                sizeof(dumper.mFailedNamePoints) - sizeof(dumper.mFailedNamePoints[0]));
        slot = OrvPcmDump::kFailedNameSlots - 1;
    }
    dumper.mFailedNames[slot] = nameHash(name);
    dumper.mFailedNamePoints[slot] = point;
}

void pcm_dump::OrvPcmDumpWriter::forgetFailedNames_l(OrvPcmDump& dumper, int32_t point,
                                                     bool everyPoint) {
    int kept = 0;
    for (int i = 0; i < OrvPcmDump::kFailedNameSlots; ++i) {
        if (dumper.mFailedNames[i] == 0) continue;
        if (everyPoint || dumper.mFailedNamePoints[i] == point) continue;
        dumper.mFailedNames[kept] = dumper.mFailedNames[i];
        dumper.mFailedNamePoints[kept] = dumper.mFailedNamePoints[i];
        ++kept;
    }
    for (int i = kept; i < OrvPcmDump::kFailedNameSlots; ++i) dumper.mFailedNames[i] = 0;
}

}  // namespace android
