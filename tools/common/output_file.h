// Where a tool writes its result, and how, so that writing never damages what
// is at the path.
//
//  - "-" is standard output, written as the text comes (a filter streams).
//  - A path that is not a regular file (a device, a FIFO, /dev/stdout, a
//    process substitution's /dev/fd/N) is opened and written as the text
//    comes: it cannot be replaced, and replacing /dev/null with a file would
//    break the machine.
//  - A regular file, a path that does not exist yet, or a symlink to either
//    is written all or nothing: the text goes to a temporary file created
//    exclusively beside the final target, which commit() renames over the
//    target, keeping its mode (and, where allowed, its owner). A symlink stays
//    a symlink. Without commit(), the temporary file is removed and the
//    target is left as it was.
// Nothing the writer did not create is ever removed or replaced. Every
// failure, at open, write, flush or close, is kept with its reason (strerror)
// for the tool to report.
#ifndef PEXLAN_TOOLS_OUTPUT_FILE_H
#define PEXLAN_TOOLS_OUTPUT_FILE_H

#include <string>
#include <string_view>

namespace pexlan::tools {

class OutputFile {
  public:
    // Opens `path` ("-" for standard output). Check isOpen() before writing.
    explicit OutputFile(const std::string& path);
    ~OutputFile();  // without commit(), removes the temporary file, if any
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // Written as the text comes, so output already written stays when the
    // tool stops early.
    bool streams() const { return temporaryPath_.empty(); }
    // "<stdout>" or the path, for messages.
    const std::string& displayName() const { return displayName_; }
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

    // Writes what is buffered and closes the output; a replaced file then
    // appears at its path. False, with error() set, when any of the output
    // could not be written.
    bool commit();

  private:
    bool openDirectly(const std::string& path, int flags);
    bool openReplacement(const std::string& target);
    bool flushBuffer();
    bool closeOutput();
    bool fail();  // records errno's text, returns false

    std::string displayName_;
    std::string targetPath_;     // the regular file replaced at commit()
    std::string temporaryPath_;  // empty when writing directly
    int fd_ = -1;
    bool ownsDescriptor_ = false;  // false for standard output
    bool failed_ = false;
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
