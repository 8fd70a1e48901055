// A file descriptor closed when it goes out of scope.
#ifndef ORV_ORVPCM_UNIQUEFD_H
#define ORV_ORVPCM_UNIQUEFD_H

#include <unistd.h>

#include <utility>

namespace orvpcm {

/** Owns one descriptor (negative: none) and closes it on destruction; movable, not copyable. */
class UniqueFd {
  public:
    explicit UniqueFd(int fd = -1) : mFd(fd) {}
    ~UniqueFd() {
        if (mFd >= 0) close(mFd);
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : mFd(std::exchange(other.mFd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            if (mFd >= 0) close(mFd);
            mFd = std::exchange(other.mFd, -1);
        }
        return *this;
    }

    int get() const { return mFd; }
    /** Gives up the descriptor without closing it; returns it. */
    int release() { return std::exchange(mFd, -1); }

  private:
    int mFd;
};

}  // namespace orvpcm

#endif  // ORV_ORVPCM_UNIQUEFD_H
