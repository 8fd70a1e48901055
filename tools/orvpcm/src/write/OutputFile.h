// Output files that appear whole or not at all, never replace a file unasked, and never follow a
// link planted where they are written (outputs go beside dumps, in a directory anyone may write).
#ifndef ORV_ORVPCM_OUTPUTFILE_H
#define ORV_ORVPCM_OUTPUTFILE_H

#include <string>

#include "base/UniqueFd.h"
#include "read/InputPath.h"

namespace orvpcm {

/** Throws ToolError when @p path exists and @p force is false, or its directory is missing. */
void checkOutputPath(const std::string& path, bool force);

/**
 * A file being written in the directory of its final path. It is made without a name
 * (O_TMPFILE) where the file system allows, else under a fresh random name with
 * O_CREAT|O_EXCL|O_NOFOLLOW; all later steps go through the directory's descriptor, so neither a
 * planted link nor a renamed directory is followed. Nothing shows at the final path until
 * commit(). Not thread-safe; does file I/O.
 */
class OutputFile {
  public:
    /** How the temporary is made; Automatic tries an unnamed one first. */
    enum class Temporary { Automatic, Named };

    /**
     * Opens the directory of @p finalPath and a temporary in it, with the permission bits of
     * @p mode less the umask: by default those every input read so far allows, so an output is
     * never readable by more users than its inputs. Throws ToolError, naming @p finalPath, on
     * failure.
     */
    explicit OutputFile(const std::string& finalPath, bool force,
                        Temporary temporary = Temporary::Automatic,
                        mode_t mode = outputModeLimit());
    /**
     * The same for the entry @p finalName of the open directory @p directory (which this object
     * then owns), for a directory the caller has just made or checked through descriptors;
     * @p shownPath names the file in messages and path().
     */
    OutputFile(UniqueFd directory, const std::string& finalName, const std::string& shownPath,
               bool force, Temporary temporary = Temporary::Automatic,
               mode_t mode = outputModeLimit());
    /** Removes the temporary unless commit() succeeded. */
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    /** The descriptor to write to; owned by this object. */
    int fd() const { return mFile.get(); }
    /** The final path, as given. */
    const std::string& path() const { return mFinalPath; }
    /** The temporary's name in the directory; empty while it has none (O_TMPFILE). */
    const std::string& temporaryName() const { return mTemporaryName; }

    /**
     * Writes all of @p size bytes at the current offset, retrying short writes. Throws ToolError
     * on failure.
     */
    void write(const void* data, size_t size);

    /**
     * Puts the finished file at the final path: replacing what is there (a link itself, never
     * its target) only when forced, else failing if anything appeared there meanwhile. Throws
     * ToolError on failure; the temporary is gone either way.
     */
    void commit();

  private:
    void openTemporary(Temporary temporary);
    void openNamed();
    int linkOpenFile(const std::string& name);

    std::string mFinalPath;
    std::string mFinalName;
    bool mForce;
    UniqueFd mDirectory;
    UniqueFd mFile;
    std::string mTemporaryName;
    mode_t mMode;
    bool mCommitted = false;
};

}  // namespace orvpcm

#endif  // ORV_ORVPCM_OUTPUTFILE_H
