/*
 * Builds the expected text of the dumpers' log lines, so tests share one wording. A DumperLines
 * object fixes which dumper is meant, by its kind and its address as text; its methods fill in a
 * message, and most pass it to sign, which adds the address in that kind's style. The free
 * functions at the end build messages without an address, taking directory names from recDir and
 * apCallDir.
 */
#include "DumperLines.h"

#include <utility>

#include <OrvCoreUtils.h>

#include "DumpPaths.h"
#include "TestSupport.h"

namespace orv_test {

DumperLines::DumperLines(bool isMain, std::string address)
    : mMain(isMain), mAddress(std::move(address)) {}

// Null selects the global gPcmDump; another dumper's pointer gives lines carrying that object's
// address instead.
DumperLines DumperLines::main(const void* dumper) {
    return DumperLines(true, addressOf(dumper != nullptr ? dumper : &gPcmDump));
}

DumperLines DumperLines::apCall(const void* dumper) {
    return DumperLines(false, addressOf(dumper != nullptr ? dumper : &gAPCallPcmDump));
}

// Takes the address as ready text and uses it unchanged, so no dumper object is needed.
DumperLines DumperLines::mainAtAddress(const std::string& address) {
    return DumperLines(true, address);
}

// For message "m" and address "A", the main dumper's line is "m [A]" and the AP-call one is "m
// A", with two spaces and no brackets. The spacing matters wherever whole lines are compared.
std::string DumperLines::sign(const std::string& message) const {
    return mMain ? message + " [" + mAddress + "]" : message + "  " + mAddress;
}

std::string DumperLines::create(const std::string& path) const {
    return sign("create fileName " + path);
}

std::string DumperLines::couldNotOpen(const std::string& path) const {
    return sign("could not open fileName " + path);
}

std::string DumperLines::heldByAnotherWriter(const std::string& path) const {
    return sign("fileName " + path + " is held by another writer, not opened");
}

std::string DumperLines::couldNotWrite(const std::string& path,
                                       unsigned long long keptBytes) const {
    return sign("could not write fileName " + path + ", kept " + std::to_string(keptBytes) +
                " bytes");
}

std::string DumperLines::storageBack(const std::string& path) const {
    return sign("storage back, writing fileName " + path);
}

// The operation leads the line: "clean" and "/d" give "clean stopped early, /d" before the
// address.
std::string DumperLines::stoppedEarly(const std::string& operation, const std::string& dir) const {
    return sign(operation + " stopped early, " + dir);
}

std::string DumperLines::recSetAside(const std::string& path, const std::string& aside) const {
    return sign("setRecDumpState set aside " + path + " as " + aside);
}

std::string DumperLines::recDeleteAll() const {
    return sign("deleteRecAllFiles delete all pcm dump files");
}

// Bypasses sign because the address is in brackets here for both kinds of dumper; sign would drop
// them for AP-call lines. The same holds for makeDirFailed.
std::string DumperLines::makeDirCreated(const std::string& dir) const {
    return "makeDir create, " + dir + " [" + mAddress + "]";
}

std::string DumperLines::makeDirFailed(const std::string& dir) const {
    return "makeDir is failed, " + dir + " [" + mAddress + "]";
}

// The number becomes a full directory path, so 3 ends the message in "/rec_3".
std::string recEnableMessage(int number) {
    return "setRecDumpState enable pcm dump, " + recDir(number);
}

std::string recDisableMessage(size_t entries) {
    return "setRecDumpState disable pcm dump, size " + std::to_string(entries);
}

std::string recRemoveSubdirMessage(const std::string& dir) {
    return "deleteRecAllFiles remove sub directory : " + dir;
}

std::string apCallSetAsideMessage(const std::string& path, const std::string& aside) {
    return "setAPDumpState() set aside " + path + " as " + aside;
}

std::string apCallEnableMessage(int number) {
    return "setAPDumpState() enable pcm dump, " + apCallDir(number);
}

std::string apCallDisableMessage() {
    return "setAPDumpState() disable pcm dump";
}

// The error is printed as its decimal number, not as text: 28 gives "(errno 28)" after the
// directory.
std::string apCallStartFailedMessage(int number, int error) {
    return "setAPDumpState() could not enable pcm dump, " + apCallDir(number) + " (errno " +
           std::to_string(error) + ")";
}

std::string apCallDeleteAllMessage() {
    return "deleteDumpFiles delete all pcm dump files";
}

}  // namespace orv_test
