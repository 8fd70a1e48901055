/*
 * liborvaudiocoreutils: PCM dump points, record and AP-call dumps, the audio event log and a few
 * process-wide audio switches, for the audio components of the device.
 *
 * The C API (the orv_* entry points, PcmDumpConfig and its enumerations) is usable from C and
 * C++. The classes behind it, and orv_alogv_dumpstate_enabled(int), are C++ only.
 *
 * Real-time use: the write entry points (orv_pcm_write, orv_pcm_writec, orv_pcm_dump,
 * orv_rec_pcm_dump) are meant for audio threads, on the host stand-ins and on the genuine platform
 * alike. While nothing would be written (the point off in the main dumper, the write not forced,
 * no AP-call dump active, and for orv_rec_pcm_dump no record dump running) they return after a
 * few atomic loads: no name is built, no lock taken, nothing allocated. While dumping they build
 * the stream's name on the stack, take dump_mutex (and, only while an AP-call dump is active,
 * ap_call_dump_mutex) just long enough to find the stream in the table, and append the buffer
 * with one write(2) after letting go of it, so that the buffer is in the file when the call
 * returns; nothing is allocated once the stream's file is open. No lock of the library is ever
 * held across a write(2), a create, a directory walk or an unlink, so a write to an open stream
 * never waits behind another thread's file work: it waits only for its own system call, and for
 * a write of the same stream in progress on another thread. The first buffer of a stream creates
 * its file, and that waits for one other create or unlink of the dump tree at most (a record or
 * AP-call start holds the tree for its whole start, at most 2 s). The worst-case figures are in
 * the README's Performance section.
 *
 * Lock order: the dump tree's own lock (internal), then dump_mutex, then ap_call_dump_mutex, then
 * a stream's turn (internal); dump_state_mutex and resampler_mutex are taken with none of these
 * held. No call holds any lock of the library for longer than its bounded file work (a deletion
 * walk stops after 2 s, whatever another user creates meanwhile).
 *
 * Process life: the dumpers are never destroyed; at exit later writes are dropped and the files
 * closed, waiting at most 50 ms for writes in progress and never for a dumper lock (an exit() from
 * a signal handler that interrupted a write does not hang); a fork leaves the child every entry
 * point, closes in the child what other threads had yet to close, and a child's stream checks its
 * descriptor before its first write; the library is never unloaded. At most
 * ORV_MAX_OPEN_DUMP_FILES dump files are open, a reserve of descriptors is left to the host, and
 * no dump fills the data partition (the storage reserve: 5% of the file system, at most 512 MiB).
 */
#ifndef ORV_INCLUDE_ORVCOREUTILS_H
#define ORV_INCLUDE_ORVCOREUTILS_H

#include <pthread.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#if defined(__GNUC__) || defined(__clang__)
#define ORV_PRINTF_FORMAT(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#define ORV_EXPORT __attribute__((visibility("default")))
#else
#define ORV_PRINTF_FORMAT(fmtIndex, firstArg)
#define ORV_EXPORT
#endif

/* In C++ the enumerations get a fixed 32-bit underlying type, so that any value a C caller passes
 * is representable; in C an enumeration is an int already. */
#ifdef __cplusplus
#define ORV_ENUM_BASE : int32_t
#else
#define ORV_ENUM_BASE
#endif

/* What the library was built with: ORV_FS_ROOT, the prefix of every fixed path of the library
 * (dump directory, audio log directory), and ORV_PLATFORM_NAME. The CMake build generates
 * orv/OrvConfig.h and installs it beside this header; without it (the device build), the root is
 * empty: the device paths. Host test builds point the root into their build tree. The library
 * makes only the last level of its directories: <root>/data/vendor/log and <root>/data/snd must
 * exist beforehand, or every dump fails quietly after one VERBOSE "makeDir is failed" line. */
#if defined(__has_include)
#if __has_include(<orv/OrvConfig.h>)
#include <orv/OrvConfig.h>
#endif
#endif
#ifndef ORV_FS_ROOT
#define ORV_FS_ROOT ""
#endif

/** Directory of all dump files. */
#define PCM_DUMP_BASE_DIR ORV_FS_ROOT "/data/vendor/log/audiopcm"
/** Directory of the per-process audio event logs. */
#define ORV_AUDIO_LOG_DIR ORV_FS_ROOT "/data/snd"

/** Room for the dump root in the path buffers below, the terminating NUL included: the same in
 * every build, with a root or without, so that the classes' layout never depends on the root. */
#define ORV_FS_ROOT_MAX_BYTES 256
/** Size of the buffers that hold record and AP-call directory paths (256 for the device path,
 * and room for a root). */
#define ORV_DUMP_DIR_BYTES (256 + ORV_FS_ROOT_MAX_BYTES)
/** Size of the buffer that holds the audio log's path (50 for the device path, and room for a
 * root). */
#define ORV_AUDIO_LOG_NAME_BYTES (50 + ORV_FS_ROOT_MAX_BYTES)

#ifdef __cplusplus
static_assert(sizeof(ORV_FS_ROOT) <= ORV_FS_ROOT_MAX_BYTES, "the dump root is too long");
#endif

/** The most dump files a process keeps open, in both dumpers together; a stream beyond it is an
 * open failure. A session dumps a few dozen streams at most. Besides, no dump file is opened
 * while fewer than a quarter of the process's descriptor limit (at least 32) would stay free,
 * counting every descriptor the process has open, wherever it lies in its table. */
#ifndef ORV_MAX_OPEN_DUMP_FILES
#define ORV_MAX_OPEN_DUMP_FILES 128
#endif

/** The largest total of bytes that one record dump still writes. */
#define REC_DUMP_MAX_BYTES 11520000u

/* ---- ABI: the values below are part of the library's binary interface. ---- */

/** What the dumped audio is used for; indexes OrvPcmDump::kUseDescTable. */
typedef enum PcmDumpUse ORV_ENUM_BASE {
    PCM_DUMP_USE_DEBUG = 0,    /**< "debug" */
    PCM_DUMP_USE_PLAYBACK = 1, /**< "playback" */
    PCM_DUMP_USE_APCALL = 2,   /**< "apcall" */
    PCM_DUMP_USE_RECORD = 3,   /**< "record" */
} PcmDumpUse;

/** Where in the pipeline a buffer was taken; indexes the per-point switches. */
typedef enum PcmDumpPoint ORV_ENUM_BASE {
    PCM_DUMP_POINT_PROXY = 0,     /**< "proxy" */
    PCM_DUMP_POINT_TRACK = 1,     /**< "track" */
    PCM_DUMP_POINT_RESAMPLER = 2, /**< "resampler" */
    PCM_DUMP_POINT_EFFECTS = 3,   /**< "effects" */
    PCM_DUMP_POINT_THREAD = 4,    /**< "thread" */
    PCM_DUMP_POINT_HAL = 5,       /**< "hal" */
} PcmDumpPoint;

/** Number of dump points, and so of per-point switches in each dumper. */
#define PCM_DUMP_POINT_COUNT 6

/** Flag bits of PcmDumpConfig::flags; other bits are ignored. */
/** The main dumper writes the buffer although its point is switched off. */
#define PCM_DUMP_FLAG_FORCE 0x1
/** A stop closes every open file of the same use and point, not just the one of its name. */
#define PCM_DUMP_FLAG_STOP_BY_USE_POINT 0x4
/** Format 4 keeps bytes 1..3 of each 4-byte sample instead of bytes 0..2. */
#define PCM_DUMP_FLAG_PACK_HIGH_BYTES 0x8

/** The platform's audio format codes that the dumpers name; any other code of 1 or more is
 * named "_format_<code>". 0 or below means "not given". */
enum {
    PCM_DUMP_FORMAT_PCM_16_BIT = 1,        /**< "_16bit", written as is */
    PCM_DUMP_FORMAT_PCM_8_BIT = 2,         /**< "_8bit", written as is */
    PCM_DUMP_FORMAT_PCM_32_BIT = 3,        /**< "_32bit", written as is */
    PCM_DUMP_FORMAT_PCM_8_24_BIT = 4,      /**< "_24bit", packed to 3 bytes per sample */
    PCM_DUMP_FORMAT_PCM_FLOAT = 5,         /**< "_float", written as is */
    PCM_DUMP_FORMAT_PCM_24_BIT_PACKED = 6, /**< "_24bit", written as is */
    PCM_DUMP_FORMAT_DSD = 0x1A000000,      /**< "_dsd", written as is */
};

/** The dump-state commands of orv_pcm_set_dumpstate(). Numbers 15, 16 and 18 to 22 have no
 * meaning; numbers outside 0..24 neither. */
typedef enum PcmDumpCommand ORV_ENUM_BASE {
    PCM_DUMP_CMD_PROXY_OFF = 0,
    PCM_DUMP_CMD_PROXY_ON = 1,
    PCM_DUMP_CMD_HAL_OFF = 2,
    PCM_DUMP_CMD_HAL_ON = 3,
    PCM_DUMP_CMD_TRACK_OFF = 4,
    PCM_DUMP_CMD_TRACK_ON = 5,
    PCM_DUMP_CMD_RESAMPLER_OFF = 6,
    PCM_DUMP_CMD_RESAMPLER_ON = 7,
    PCM_DUMP_CMD_THREAD_OFF = 8,
    PCM_DUMP_CMD_THREAD_ON = 9,
    PCM_DUMP_CMD_EFFECTS_OFF = 10,
    PCM_DUMP_CMD_EFFECTS_ON = 11,
    PCM_DUMP_CMD_DELETE_FILES = 12,   /**< delete every file of the dump directory whose name
                                       * contains ".pcm" or ".log" (also "x.pcm.bak") */
    PCM_DUMP_CMD_ALL_OFF = 13,        /**< every point off, its files closed */
    PCM_DUMP_CMD_ALL_ON = 14,         /**< every point on */
    PCM_DUMP_CMD_APCALL_OFF = 17,     /**< end the AP-call dump */
    PCM_DUMP_CMD_DELETE_LOGS = 23,    /**< delete every file of the dump directory whose name
                                       * contains ".logs" */
    PCM_DUMP_CMD_DELETE_SUBDIRS = 24, /**< empty and remove rec_1999, rec_1..rec_4 and
                                       * apcall_1..apcall_5; other numbers stay */
} PcmDumpCommand;

/** Descriptor of one dumped stream. The caller owns it and its label; the library reads them
 * only during the call. */
typedef struct PcmDumpConfig {
    PcmDumpUse use;       /**< what the audio is used for */
    PcmDumpPoint point;   /**< where it was taken; negative: no use or point in the name */
    int32_t flags;        /**< PCM_DUMP_FLAG_* bits */
    int32_t format;       /**< platform audio format code; 0: not given */
    int32_t sampleRate;   /**< Hz; 0: not given */
    int32_t channelCount; /**< channels; 0: not given */
    const char* label;    /**< free text added to the name, or NULL */
} PcmDumpConfig;

/* ---- end of ABI values ---- */

#ifdef __cplusplus
static_assert(sizeof(PcmDumpUse) == 4 && sizeof(PcmDumpPoint) == 4, "32-bit enumerations");
static_assert(offsetof(PcmDumpConfig, label) == 24, "label follows the six 32-bit fields");
static_assert(sizeof(PcmDumpConfig) == (sizeof(void*) == 4 ? 28 : 32),
              "six 32-bit fields and a pointer: 28 bytes on the 32-bit target");
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Writing streams (the writes are meant for audio threads) and stopping them (a stop closes
 * files: not for audio threads) ---- */

/**
 * Appends @p bytes bytes at @p buffer to the stream's dump file in both dumpers, as far as each
 * writes it; the label is @p fmt formatted printf-style (the empty label when @p fmt is NULL).
 * Takes dump_mutex, then ap_call_dump_mutex, one after the other. Never fails visibly.
 */
ORV_EXPORT void orv_pcm_write(const void* buffer, uint32_t bytes, PcmDumpUse use,
                              PcmDumpPoint point, int32_t flags, int32_t format, int32_t sampleRate,
                              int32_t channelCount, const char* fmt, ...) ORV_PRINTF_FORMAT(9, 10);

/** As orv_pcm_write() with a ready label (NULL adds nothing to the name). */
ORV_EXPORT void orv_pcm_writec(const void* buffer, uint32_t bytes, PcmDumpUse use,
                               PcmDumpPoint point, int32_t flags, int32_t format,
                               int32_t sampleRate, int32_t channelCount, const char* label);

/** Debug dump of a labelled stream: use "debug", no flags, format, rate or channel count. */
ORV_EXPORT void orv_pcm_dump(const char* label, const void* buffer, uint32_t bytes,
                             PcmDumpPoint point);

/**
 * Record buffer under the caller's own base @p name: written by the main dumper while @p point
 * is on, by the AP-call dumper while an AP-call dump runs, else fed to the record dump. Which of
 * them takes it is decided holding dump_mutex and ap_call_dump_mutex together; each write then
 * takes its own dumper's lock alone. A NULL @p name does nothing.
 */
ORV_EXPORT void orv_rec_pcm_dump(const char* name, const void* buffer, uint32_t bytes,
                                 PcmDumpPoint point);

/** Closes the stream written by orv_pcm_write() with the same values, in both dumpers; with
 * PCM_DUMP_FLAG_STOP_BY_USE_POINT every open file of @p use and @p point instead. */
ORV_EXPORT void orv_pcm_stop(PcmDumpUse use, PcmDumpPoint point, int32_t flags, int32_t format,
                             int32_t sampleRate, int32_t channelCount, const char* fmt, ...)
        ORV_PRINTF_FORMAT(7, 8);

/** Closes the stream written by orv_pcm_writec() with the same values. */
ORV_EXPORT void orv_pcm_stopc(PcmDumpUse use, PcmDumpPoint point, int32_t flags, int32_t format,
                              int32_t sampleRate, int32_t channelCount, const char* label);

/** Closes the stream written by orv_pcm_dump() with the same label and point. */
ORV_EXPORT void orv_pcm_dump_stop(const char* label, PcmDumpPoint point);

/* ---- Dump-state control (file work; the dumpers' locks are let go around it) ---- */

/** Applies a PcmDumpCommand to the main dumper, then hands it and the main dumper's any-point-on
 * state to the AP-call dumper. Takes dump_mutex, then ap_call_dump_mutex. */
ORV_EXPORT void orv_pcm_set_dumpstate(int32_t command);

/** 1 when the point named @p pointName ("proxy" ... "hal") is on in the main dumper, else 0
 * (also for NULL or an unknown name). Takes dump_mutex. */
ORV_EXPORT int32_t orv_pcm_get_dumpstate(const char* pointName);

/** Starts the record dump numbered @p recDumpNumber (0 ends it), unless @p point is on in the
 * main dumper or an AP-call dump runs. Holds both dumper locks. */
ORV_EXPORT void orv_rec_pcm_set_dumpstate(int32_t recDumpNumber, PcmDumpPoint point);

/** Starts the AP-call dump numbered @p apCallDumpNumber (0 ends it); @p point of track adds a
 * timestamp marker. A start is refused, without a log line, while any point of the main dumper
 * is on, and a dump-state command that leaves a main point on ends a running dump. Takes
 * ap_call_dump_mutex. */
ORV_EXPORT void orv_ap_call_pcm_set_dumpstate(int32_t apCallDumpNumber, PcmDumpPoint point);

/* ---- Process-wide switches ---- */

/** Stores which resampler callers should use, and logs the choice. Takes resampler_mutex. */
ORV_EXPORT void orv_set_google_resampler_enabled(bool enabled);

/** The stored resampler choice; false until set. Lock-free, safe on audio threads. */
ORV_EXPORT bool orv_is_google_resampler_enabled(void);

/** Writes the caller's call stack to the system log under @p tag. NULL does nothing. */
ORV_EXPORT void orv_call_stack(const char* tag);

/* ---- Audio event log (file I/O under dump_state_mutex) ---- */

/** Appends one time-stamped line "<MM-DD hh:mm:ss.mmm> 00000 00000 D  <tag>: <text>" to this
 * process's audio log under ORV_AUDIO_LOG_DIR; the text is cut to 255 characters. NULL @p tag or
 * @p fmt does nothing. */
ORV_EXPORT void orv_audio_log(const char* tag, const char* fmt, ...) ORV_PRINTF_FORMAT(2, 3);

/** Makes sure the process's audio logger exists; opens no file. */
ORV_EXPORT void orv_audio_dumpstate_init(void);

/* ---- Process-wide locks ---- */

/** Guards every call into gPcmDump: its table and switches. The dumper lets go of it around its
 * file work (and takes it again before it returns), so it is never held across file I/O. Lock
 * order: the dump tree's own lock, dump_mutex, ap_call_dump_mutex, a stream's turn. */
ORV_EXPORT extern pthread_mutex_t dump_mutex;
/** Guards every call into gAPCallPcmDump, as dump_mutex guards gPcmDump. Taken after dump_mutex
 * when both are held; never held while dump_mutex is waited for. */
ORV_EXPORT extern pthread_mutex_t ap_call_dump_mutex;
/** Guards mAudioLogger and the audio logger. */
ORV_EXPORT extern pthread_mutex_t dump_state_mutex;
/** Held around the store of the resampler choice. */
ORV_EXPORT extern pthread_mutex_t resampler_mutex;

#ifdef __cplusplus
} /* extern "C" */
#endif

#ifdef __cplusplus

#include <atomic>

#include <utils/String8.h>
#include <utils/Vector.h>

/** Sets "persist.audio.dumpstate": 3 sets it to "1", 2 to "0", other values do nothing. */
ORV_EXPORT void orv_alogv_dumpstate_enabled(int value);

namespace android {

namespace dump {
struct DumpStream;
}  // namespace dump
struct DumperAccess;
namespace pcm_dump {
struct OrvPcmDumpWriter;
}  // namespace pcm_dump
namespace ap_call_dump {
struct OrvAPCallPcmDumpWriter;
}  // namespace ap_call_dump

/**
 * One open dump file, as both dumpers' tables hold it: a plain value whose copies share the
 * stream and its bookkeeping; destroying an entry closes nothing. Only the dumpers' closing
 * operations close a stream.
 */
struct DumpFileEntry {
    FILE* file;
    String8 name; /**< base name, without directory and ".pcm"; the table's key */
    PcmDumpUse use;
    PcmDumpPoint point;
    dump::DumpStream* stream; /**< the file's directory and write state; owned with the file */
};

/**
 * The main dumper: the open dump files of the process, one per base name, its six per-point
 * switches and the record dump. Takes no lock of its own: every call is made under dump_mutex,
 * which the dumper of the process (gPcmDump) lets go of around its file work and takes again
 * before it returns. File operations log to the system log under the tag "OrvPcmDump" and report
 * nothing else.
 */
class ORV_EXPORT OrvPcmDump {
  public:
    /** One open dump file of this dumper's table. */
    typedef DumpFileEntry PcmDumpEntry;

    /** Texts of the uses, indexed by PcmDumpUse. */
    static const char* const kUseDescTable[4];
    /** Texts of the points, indexed by PcmDumpPoint. */
    static const char* const kPointDescTable[PCM_DUMP_POINT_COUNT];

    /** Base name of a stream's dump file, e.g. "playback_hal_48000hz_16bit_2ch"; the empty name
     * for a use outside 0..3 or a point above 5. Any "/" becomes "_". No lock needed; it
     * allocates only for names longer than the string's inline storage. */
    static String8 getPcmFileName(const PcmDumpConfig& config);

    /** Empty table, every point off; creates PCM_DUMP_BASE_DIR when missing. */
    OrvPcmDump();
    /** Releases the table; closes no stream (every buffer is in its file already). */
    ~OrvPcmDump();

    /** Makes one directory level with mode 0777; true when @p path exists or was made. Logs
     * creation and failure at VERBOSE. Its parent must exist: a missing one fails (ENOENT). */
    bool makeDir(const char* path);

    /**
     * Appends a buffer to the file of @p name in PCM_DUMP_BASE_DIR (creating it afresh on first
     * use) while the point is on or the write is forced; format 4 is packed to 3 bytes a sample.
     * The buffer is in the file when the call returns. A dump directory that cannot be used
     * latches: no new file is opened until stopByPoint(), while open streams keep receiving. A
     * name that cannot be had (a directory at it, a name too long, another writer's live file)
     * fails that name alone, logged once, until its point is switched off or the next command.
     * File I/O; no heap once the stream is open.
     */
    void write(const void* buffer, uint32_t bytes, const PcmDumpConfig& config,
               const String8& name);

    /** Closes the open file named @p name (@p point is not used). */
    void stop(PcmDumpPoint point, const String8& name);
    /** Closes every open file opened with this @p use and @p point. */
    void stop(PcmDumpUse use, PcmDumpPoint point);
    /** Closes every open file opened at @p point, and ends the open-failure latch. */
    void stopByPoint(PcmDumpPoint point);
    /** Deletes every entry of @p dir whose name contains @p pattern; an open file of that
     * directory whose name plus @p pattern is such an entry is closed first (a stream of the same
     * name in another directory is left alone). "." and ".." close a stream so named like any
     * other name, but are never deleted. */
    void deleteFiles(const char* dir, const char* pattern);

    /** Starts the record dump numbered @p recDumpNumber in PCM_DUMP_BASE_DIR/rec_<n>, closing
     * every open file and cleaning the directory; 0 ends it (its files stay open). Anything at
     * rec_<n> but a directory of this process's own (a file, a link, another user's directory)
     * is renamed aside to "rec_<n>.aside-...", logged, and a fresh directory made. The directory
     * is held from the start to the end: renamed, it keeps receiving; a link in its place is not
     * followed. */
    void setRecDumpState(int recDumpNumber);
    /** Appends a record buffer to its file in the record directory while a record dump runs,
     * up to REC_DUMP_MAX_BYTES in all; format 4 keeps the low three bytes. */
    void rec_write(const void* buffer, uint32_t bytes, const PcmDumpConfig& config,
                   const String8& name);
    /** Deletes the dump and marker files of rec_1999, rec_1 .. rec_4 and removes them. */
    void deleteRecAllFiles();

    /** Applies one PcmDumpCommand: switches points (closing the files of a point switched off)
     * or deletes dump files. Unknown numbers do nothing. */
    void setDumpState(int command);
    /** True when any of the six points is on. */
    bool getDumpState();
    /** The switch of @p point; false outside 0..5. */
    bool getDumpStatePoint(PcmDumpPoint point);
    /** For the proxy point, loads its switch from "persist.audio.pcmdump" (on when it is 1). */
    void checkTrackPcm(PcmDumpPoint point);

  private:
    friend struct DumperAccess;                // the entry points and the process life
    friend struct pcm_dump::OrvPcmDumpWriter;  // the bodies of write() and rec_write()

    /** Names whose file could not be created, each kept until its point is switched off or the
     * next command: a name that fails does not stop the others. */
    static constexpr int kFailedNameSlots = 8;

    Vector<PcmDumpEntry> mEntries;
    /** Written under dump_mutex; atomic so that the write entry points can tell, before taking
     * any lock, whether a buffer could be written at all. */
    std::atomic<bool> mDumpState[PCM_DUMP_POINT_COUNT];
    char mRecDumpDir[ORV_DUMP_DIR_BYTES];
    int mRecDumpDirFd;                 /**< the record directory, held from its start to its end */
    std::atomic<bool> mRecDumpEnabled; /**< likewise read before any lock */
    bool mOpenFailed;
    uint32_t mRecDumpSize;
    /** The lock that guards this dumper (dump_mutex for gPcmDump; null for a dumper used on its
     * own), let go around file work. */
    pthread_mutex_t* mGuard;
    uint32_t mRecDumpGeneration;             /**< counts the record dump's starts and ends */
    std::atomic<bool> mNoRoomLogged;         /**< a new file refused for storage has been logged */
    uint64_t mFailedNames[kFailedNameSlots]; /**< hashes of failed names; 0: free */
    int32_t mFailedNamePoints[kFailedNameSlots];
};

/**
 * The AP-call dumper: while an AP-call dump is active it receives every buffer the main dumper
 * receives and writes those of its switched-on points (track and hal) into
 * PCM_DUMP_BASE_DIR/apcall_<n>. Takes no lock of its own: every call is made under
 * ap_call_dump_mutex. Logs at DEBUG under the tag "OrvAPCallPcmDump".
 */
class ORV_EXPORT OrvAPCallPcmDump {
  public:
    /** One open AP-call dump file. */
    typedef DumpFileEntry PcmDumpEntry;

    /** Inactive, empty table, every point off; creates PCM_DUMP_BASE_DIR silently. */
    OrvAPCallPcmDump();
    /** Releases the table; closes no stream (every buffer is in its file already). */
    ~OrvAPCallPcmDump();

    /** True while an AP-call dump is active. */
    bool getAPDumpState();
    /** Makes one directory level with mode 0777, silently; true when it exists or was made. */
    bool makeDir(const char* path);

    /** Appends a buffer to the file of @p name in the AP-call directory while its point is on
     * here (PCM_DUMP_FLAG_FORCE forces nothing). Refused before any AP-call dump has started.
     * A failed open is logged and retried by the next buffer. */
    void write(const void* buffer, uint32_t bytes, const PcmDumpConfig& config,
               const String8& name);
    /** Closes the open file named @p name (@p point is not used). */
    void stop(PcmDumpPoint point, const String8& name);
    /** Closes every open file opened with this @p use and @p point. */
    void stop(PcmDumpUse use, PcmDumpPoint point);
    /** Closes every open file opened at @p point. */
    void stopByPoint(PcmDumpPoint point);
    /** As OrvPcmDump::deleteFiles(), on this dumper's table. */
    void deleteFiles(const char* dir, const char* pattern);

    /** Starts the AP-call dump numbered @p apCallDumpNumber (0 ends it); refused while the main
     * dumper was last reported on. A start with @p point track writes a timestamp marker.
     * Anything at apcall_<n> but a directory of this process's own is renamed aside and logged,
     * as for a record dump; a start whose directory cannot be had is logged. */
    void setAPDumpState(int apCallDumpNumber, PcmDumpPoint point);
    /** Takes in a command just applied by the main dumper and its any-point-on state: 24
     * deletes the AP-call directories, 17 ends the AP-call dump, and so does @p mainOn. */
    void setOrgDumpState(bool mainOn, int command);
    /** This dumper's own switch commands (2 to 5) and file deletion (12). */
    void setDumpState(int command);
    /** Deletes the dump and marker files of apcall_1 .. apcall_5 and removes them. */
    void deleteDumpFiles();

  private:
    friend struct DumperAccess;                          // the entry points and the process life
    friend struct ap_call_dump::OrvAPCallPcmDumpWriter;  // the body of write()

    /** Written under ap_call_dump_mutex; atomic so that the write entry points can tell, before
     * taking any lock, whether an AP-call dump could take a buffer. */
    std::atomic<bool> mAPDumpState;
    bool mOrgDumpState;
    Vector<PcmDumpEntry> mEntries;
    bool mDumpState[PCM_DUMP_POINT_COUNT];
    char mDumpDir[ORV_DUMP_DIR_BYTES];
    int mDumpDirFd; /**< the AP-call directory, held from its start to its end */
    /** The lock that guards this dumper (ap_call_dump_mutex for gAPCallPcmDump; null for a
     * dumper used on its own), let go around file work. */
    pthread_mutex_t* mGuard;
    uint32_t mDumpGeneration;        /**< counts the AP-call dump's starts and ends */
    std::atomic<bool> mNoRoomLogged; /**< a new file refused for storage has been logged */
};

/**
 * The process's audio event log: one text file under ORV_AUDIO_LOG_DIR, opened by the first line
 * and kept open to the end of the process. Not thread-safe: callers hold dump_state_mutex.
 */
class ORV_EXPORT AudioLogger {
  public:
    /** The one instance, made on first call; never destroyed. Caller holds dump_state_mutex. */
    static AudioLogger* create();

    AudioLogger();
    /** Closes the log file if it is open. */
    virtual ~AudioLogger();

    /** Appends "<MM-DD hh:mm:ss.mmm> 00000 00000 D  <tag>: <text>\n", opening the file first
     * when none is open (a failed open drops the line; the next call tries again). The file is
     * this process's own plain file or none; control characters in @p tag and @p text are
     * escaped (C1 controls and U+2028/U+2029 too, as "\xNN" a byte), so one call is one line,
     * written in one write(2) on an append-mode descriptor: it survives a crash, and two processes'
     * lines never tear. A line that a full disk lets in only in part is cut away again, so that the
     * file ends at its last whole line. */
    void addLog(const char* tag, const char* text);

  private:
    static AudioLogger* sInstance;
    FILE* mFile;
    char mFileName[ORV_AUDIO_LOG_NAME_BYTES];
};

}  // namespace android

/** The main dumper; guarded by dump_mutex. */
ORV_EXPORT extern android::OrvPcmDump gPcmDump;
/** The AP-call dumper; guarded by ap_call_dump_mutex. */
ORV_EXPORT extern android::OrvAPCallPcmDump gAPCallPcmDump;
/** The entry points' audio logger, made on first use; guarded by dump_state_mutex. */
ORV_EXPORT extern android::AudioLogger* mAudioLogger;

#endif /* __cplusplus */

#endif /* ORV_INCLUDE_ORVCOREUTILS_H */
