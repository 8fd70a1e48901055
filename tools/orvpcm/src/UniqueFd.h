// A file descriptor closed when it goes out of scope.
#ifndef ORV_ORVPCM_UNIQUEFD_H
#define ORV_ORVPCM_UNIQUEFD_H

#include <unistd.h>

namespace orvpcm {

/** Owns one descriptor (negative: none) and closes it on destruction. */
class UniqueFd {
  public:
    explicit UniqueFd(int fd) : mFd(fd) {}
    ~UniqueFd() {
        if (mFd >= 0) close(mFd);
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return mFd; }

  private:
    int mFd;
};

}  // namespace orvpcm

#endif  // ORV_ORVPCM_UNIQUEFD_H
