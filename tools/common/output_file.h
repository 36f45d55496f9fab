// Where a tool writes its result, and how, so that writing never damages what
// is at the path.
//
//  - "-" is standard output, written as the text comes (a filter streams).
//  - A path that is not a regular file (a device, a FIFO, /dev/stdout, a
//    process substitution's /dev/fd/N) is opened and written as the text
//    comes: it cannot be replaced, and replacing /dev/null with a file would
//    break the machine. A FIFO without a reader is waited for, and the wait
//    is announced on standard error under the tool's name.
//  - A regular file, a path that does not exist yet, or a symlink to either
//    is written all or nothing: the text goes to a staged file created
//    exclusively beside the final target, which commit() puts on disk
//    (fsync), renames over the target, keeping its mode (and, where allowed,
//    its owner), and whose directory it then puts on disk too: after a crash
//    or a power cut the target holds the old text or the new one, never an
//    empty file. A symlink stays a symlink. A write that fails cuts the
//    staged file back to what the earlier flushes wrote, so it ends where the
//    tool's text ended at a flush (a whole line, for a tool that flushes
//    whole lines).
// How the staged file is named, and what becomes of it without commit():
//  - Staging::Hidden: ".NAME.XXXXXX", removed when the OutputFile goes or
//    the tool dies of an ending signal (ending_signals.h); the target is left
//    as it was.
//  - Staging::Partial: "NAME.partial", for text worth keeping even when the
//    tool never gets to commit it (a live recording): kept unless discard()
//    removes it. One already there is never overwritten.
// Nothing the writer did not create is ever removed or replaced. An empty
// path names nothing and is refused. Every failure, at open, write, flush,
// sync or close, is kept with its reason for the tool to report.
#ifndef PEXLAN_TOOLS_OUTPUT_FILE_H
#define PEXLAN_TOOLS_OUTPUT_FILE_H

#include <sys/types.h>

#include <string>
#include <string_view>

namespace pexlan::tools {

class OutputFile {
  public:
    enum class Staging { Hidden, Partial };

    // Opens `path` ("-" for standard output) for `tool`, named in what it
    // says while waiting. Check isOpen() before writing.
    OutputFile(const std::string& path, const char* tool, Staging staging = Staging::Hidden);
    ~OutputFile();  // without commit(), removes a hidden staged file
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // Written as the text comes, so output already written stays when the
    // tool stops early.
    bool streams() const { return stagedPath_.empty(); }
    // "<stdout>" or the path, for messages.
    const std::string& displayName() const { return displayName_; }
    // Where the text goes until commit(); empty when written directly.
    const std::string& stagedPath() const { return stagedPath_; }
    // Why the last operation failed: strerror's text.
    const std::string& error() const { return error_; }

    // Keeps the first failure; later writes are then ignored. False once
    // anything has failed.
    bool write(std::string_view text);

    // For a caller that formats its text in place, so that it is copied
    // only by the system: room for at least `bytes` more bytes, to be
    // followed by appended() with the end of what was put there. Nothing
    // may be written in between.
    char* appendRoom(std::size_t bytes);
    // Takes the text put into appendRoom() up to `end`, as write() would.
    bool appended(const char* end);

    // Writes what is buffered: for a stream, hands it on now.
    bool flush() { return !failed_ && fd_ >= 0 && flushBuffer(); }
    // Flushes, and has the system put a staged file's text on disk
    // (fdatasync), so that a crash or a power cut loses only what follows.
    bool sync();

    // Closes the output and removes the staged file.
    void discard();

    // Writes what is buffered and closes the output; a replaced file then
    // appears at its path. False, with error() set, when any of the output
    // could not be written.
    bool commit();

  private:
    bool openDirectly(const std::string& path, int flags);
    bool openFifo(const std::string& path, const char* tool);
    bool openStaged(const std::string& target);
    bool createStaged(const std::string& target);
    bool takeTargetsMode(const std::string& target);
    bool flushBuffer();
    bool syncStaged();
    bool closeOutput();
    void removeStaged();
    bool fail();  // records errno's text, returns false
    bool fail(const std::string& reason);

    Staging staging_;
    std::string displayName_;
    std::string targetPath_;  // the regular file replaced at commit()
    std::string stagedPath_;  // empty when writing directly
    int fd_ = -1;
    bool ownsDescriptor_ = false;  // false for standard output
    bool failed_ = false;
    off_t bytesKept_ = 0;  // written by the flushes that succeeded
    std::string buffer_;
    std::string error_;
};

// How every tool reports its outputs' failures, on standard error under its
// name: "TOOL: PATH: cannot create: REASON" and "TOOL: PATH: write failed:
// REASON".

// True when `output` is open; otherwise reports why not.
bool reportedOpen(const char* tool, const OutputFile& output);
// Commits `output`; reports the failure, if any. True when it was written.
bool commitReported(const char* tool, OutputFile& output);

}  // namespace pexlan::tools

#endif  // PEXLAN_TOOLS_OUTPUT_FILE_H
