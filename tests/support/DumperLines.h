// The two dumpers' log lines as the tests expect them: one builder per kind of message.
#ifndef ORV_TESTS_SUPPORT_DUMPERLINES_H
#define ORV_TESTS_SUPPORT_DUMPERLINES_H

#include <stddef.h>

#include <string>

namespace orv_test {

/** The main dumper's log tag (record dumps log under it too). */
constexpr const char* kMainTag = "OrvPcmDump";
/** The AP-call dumper's log tag. */
constexpr const char* kAPCallTag = "OrvAPCallPcmDump";

/**
 * The messages one dumper object signs with its address: the main dumper ends them with
 * " [<address>]", the AP-call dumper with two blanks and the address. Messages only, without
 * priority or tag (LogCapture::messages() compares with these; tagged() adds the rest).
 */
class DumperLines {
  public:
    /** The lines of a main dumper at @p dumper (default: the process-wide gPcmDump). */
    static DumperLines main(const void* dumper = nullptr);
    /** The lines of an AP-call dumper at @p dumper (default: gAPCallPcmDump). */
    static DumperLines apCall(const void* dumper = nullptr);
    /** The lines of a main dumper in another process, whose address printed with "%p" is
     * @p address. */
    static DumperLines mainAtAddress(const std::string& address);

    const char* tag() const { return mMain ? kMainTag : kAPCallTag; }
    /** @p message signed as this dumper signs it. */
    std::string sign(const std::string& message) const;

    /** "create fileName <path>", a new file (DEBUG). */
    std::string create(const std::string& path) const;
    /** "could not open fileName <path>" (DEBUG). */
    std::string couldNotOpen(const std::string& path) const;
    /** "fileName <path> is held by another writer, not opened" (DEBUG). */
    std::string heldByAnotherWriter(const std::string& path) const;
    /** "could not write fileName <path>, kept <bytes> bytes": a short write (DEBUG). */
    std::string couldNotWrite(const std::string& path, unsigned long long keptBytes) const;
    /** "storage back, writing fileName <path>": a stream that was dropped for storage writes
     * again (DEBUG). */
    std::string storageBack(const std::string& path) const;
    /** "<operation> stopped early, <dir>": a bounded walk that ran out (DEBUG). */
    std::string stoppedEarly(const std::string& operation, const std::string& dir) const;
    /** "makeDir create, <dir> [<address>]" (VERBOSE): signed in brackets by either dumper. */
    std::string makeDirCreated(const std::string& dir) const;
    /** "makeDir is failed, <dir> [<address>]" (VERBOSE). */
    std::string makeDirFailed(const std::string& dir) const;

    /** "setRecDumpState set aside <path> as <aside>": the main dumper's record start moved
     * what stood at its directory's name (DEBUG). */
    std::string recSetAside(const std::string& path, const std::string& aside) const;
    /** "deleteRecAllFiles delete all pcm dump files": the main dumper's command 24 (DEBUG). */
    std::string recDeleteAll() const;

  private:
    DumperLines(bool isMain, std::string address);
    bool mMain;
    std::string mAddress;
};

/** "setRecDumpState enable pcm dump, <rec dir>": record dump @p number started (main tag). */
std::string recEnableMessage(int number);
/** "setRecDumpState disable pcm dump, size <entries>": a record dump ended (main tag). */
std::string recDisableMessage(size_t entries);
/** "deleteRecAllFiles remove sub directory : <dir>": command 24 at one directory (VERBOSE). */
std::string recRemoveSubdirMessage(const std::string& dir);
/** "setAPDumpState() set aside <path> as <aside>": an AP-call start moved what stood at its
 * directory's name. */
std::string apCallSetAsideMessage(const std::string& path, const std::string& aside);
/** "setAPDumpState() enable pcm dump, <apcall dir>": AP-call dump @p number started. */
std::string apCallEnableMessage(int number);
/** "setAPDumpState() disable pcm dump": the AP-call dump ended. */
std::string apCallDisableMessage();
/** "setAPDumpState() could not enable pcm dump, <apcall dir> (errno <error>)": a start whose
 * directory could not be had. */
std::string apCallStartFailedMessage(int number, int error);
/** "deleteDumpFiles delete all pcm dump files": the AP-call dumper's command 24. */
std::string apCallDeleteAllMessage();

}  // namespace orv_test

#endif  // ORV_TESTS_SUPPORT_DUMPERLINES_H
