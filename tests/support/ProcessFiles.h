// Test helpers that look at the process itself: its open descriptors.
#ifndef ORV_TESTS_SUPPORT_PROCESSFILES_H
#define ORV_TESTS_SUPPORT_PROCESSFILES_H

#include <string>

namespace orv_test {

/** Number of descriptors of this process open on the file at @p path (compared by device and
 * inode, so a renamed file is still found); 0 when the path does not exist. */
int openDescriptorCount(const std::string& path);
/** True when this process holds the file at @p path open. */
inline bool isOpenInProcess(const std::string& path) {
    return openDescriptorCount(path) > 0;
}

}  // namespace orv_test

#endif  // ORV_TESTS_SUPPORT_PROCESSFILES_H
