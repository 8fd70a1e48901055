// The one kind of failure orvpcm reports to its user.
#ifndef ORV_ORVPCM_TOOLERROR_H
#define ORV_ORVPCM_TOOLERROR_H

#include <stdexcept>

namespace orvpcm {

/** A failure the user must hear about; the message names the file and what went wrong. */
class ToolError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace orvpcm

#endif  // ORV_ORVPCM_TOOLERROR_H
