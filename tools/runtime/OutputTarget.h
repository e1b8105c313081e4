#ifndef ZANSVM_TOOLS_OUTPUTTARGET_H
#define ZANSVM_TOOLS_OUTPUTTARGET_H

#include <sys/types.h>

#include <string>

// What an output path names, and how the new content reaches it:
//   Replace  a regular file (or none yet): a temporary file beside it is
//            renamed over it, keeping its permission bits and owner
//   InPlace  a regular file with more than one hard link: the complete new
//            content is copied into it, so that every link sees it
//   Direct   a pipe, character device or socket: opened (connected) now and
//            written directly, never renamed over
// A symbolic link is followed: the file it leads to is the target, in that
// file's folder; a dangling link leads to the file it would create.
struct OutputTarget {
    enum class Kind { Replace, InPlace, Direct };

    // Throws ToolError (exit status 2) naming `given` when the path cannot
    // take output (a folder, a block device, a link loop, no access). A
    // signal while a pipe waits for its reader throws the cancelled status.
    static OutputTarget Open(const std::string& given);

    Kind kind = Kind::Replace;
    std::string path;      // the file written, links followed
    bool exists = false;   // Replace: the file exists and is replaced
    mode_t mode = 0;       // its permission bits, when it exists
    uid_t owner = 0;
    gid_t group = 0;
    int fd = -1;           // InPlace, Direct: the target open for writing
};

#endif
