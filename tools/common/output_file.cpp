#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "ending_signals.h"

namespace pexlan::tools {

namespace {
constexpr std::size_t bufferBytes = 64u << 10;  // text gathered before each write(2)
constexpr int maxSymlinks = 40;                 // as the kernel allows in one lookup
constexpr mode_t newFileMode = 0666;            // before the umask, as a shell's > gives
constexpr mode_t stagedFileMode = 0600;         // until it gets the target's mode
const char* const partialSuffix = ".partial";

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Names that stand for a descriptor the process already has (/dev/stdout,
// /dev/fd/N, /proc/self/fd/N): they may lead to a regular file, but that file
// belongs to whoever opened the descriptor, so it is written, not replaced.
bool namesADescriptor(const std::string& path) {
    return startsWith(path, "/proc/") || startsWith(path, "/dev/fd/") ||
           startsWith(path, "/dev/std");
}

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string fileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where the symlinks starting at `path` lead: the name that is not a
// symlink, whether or not it exists, or the first name on the way that
// stands for a descriptor (`viaDescriptor`): the kernel, not its text, says
// where such a name leads ("pipe:[1234]" for a pipe).
std::string followSymlinks(std::string path, bool& viaDescriptor) {
    for (int hop = 0; hop < maxSymlinks; ++hop) {
        viaDescriptor = namesADescriptor(path);
        if (viaDescriptor) {
            return path;
        }
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return path;
        }
        std::vector<char> target(static_cast<std::size_t>(PATH_MAX) + 1);
        const ssize_t length = readlink(path.c_str(), target.data(), target.size() - 1);
        if (length < 0) {
            return path;
        }
        std::string next(target.data(), static_cast<std::size_t>(length));
        if (next[0] != '/') {
            next.insert(0, directoryOf(path) + "/");
        }
        path = std::move(next);
    }
    return path;  // a loop: opening it reports ELOOP
}

// The rename is on disk once the directory is. Some file systems cannot sync
// a directory (EINVAL): there the rename is as safe as they make it.
bool syncDirectory(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = fsync(fd) == 0 || errno == EINVAL;
    const int reason = errno;
    close(fd);
    errno = reason;
    return synced;
}

mode_t currentUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}
}  // namespace

OutputFile::OutputFile(const std::string& path, const char* tool, Staging staging)
    : staging_(staging) {
    if (path == "-") {
        displayName_ = "<stdout>";
        fd_ = STDOUT_FILENO;
        return;
    }
    displayName_ = path;
    if (path.empty()) {
        errno = ENOENT;  // as open("") says
        fail();
        return;
    }
    bool viaDescriptor = false;
    const std::string target = followSymlinks(path, viaDescriptor);
    struct stat status {};
    if (stat(target.c_str(), &status) == 0) {
        if (S_ISFIFO(status.st_mode)) {
            openFifo(target, tool);
        } else if (!S_ISREG(status.st_mode)) {
            openDirectly(target, O_WRONLY);
        } else if (viaDescriptor) {
            openDirectly(target, O_WRONLY | O_TRUNC);
        } else {
            openStaged(target);
        }
        return;
    }
    const int reason = errno;
    struct stat link {};
    if (reason == ENOENT && lstat(target.c_str(), &link) != 0) {
        openStaged(target);  // nothing there yet
        return;
    }
    errno = reason == ENOENT ? ELOOP : reason;  // a symlink that leads nowhere
    fail();
}

OutputFile::~OutputFile() {
    closeOutput();
    if (staging_ == Staging::Hidden) {
        removeStaged();
    }
}

bool OutputFile::openDirectly(const std::string& path, int flags) {
    fd_ = open(path.c_str(), flags | O_CLOEXEC);
    ownsDescriptor_ = fd_ >= 0;
    return ownsDescriptor_ || fail();
}

// Opening a FIFO for writing blocks until a reader opens it: the user is
// told why the tool waits. An ending signal then ends the tool quietly.
bool OutputFile::openFifo(const std::string& path, const char* tool) {
    fd_ = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0 && errno == ENXIO) {
        std::fprintf(stderr, "%s: %s: waiting for a reader (Ctrl-C ends)\n", tool,
                     displayName_.c_str());
        return openDirectly(path, O_WRONLY);
    }
    ownsDescriptor_ = fd_ >= 0;
    if (!ownsDescriptor_) {
        return fail();
    }
    const int flags = fcntl(fd_, F_GETFL);
    return (flags >= 0 && fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) == 0) || fail();
}

bool OutputFile::openStaged(const std::string& target) {
    if (!createStaged(target)) {
        return false;
    }
    ownsDescriptor_ = true;
    targetPath_ = target;
    if (takeTargetsMode(target)) {
        return true;
    }
    discard();
    return false;
}

bool OutputFile::takeTargetsMode(const std::string& target) {
    struct stat existing {};
    if (stat(target.c_str(), &existing) == 0) {
        // Only root may give a file away; anyone else's replacement is theirs.
        if (fchown(fd_, existing.st_uid, existing.st_gid) != 0 && errno != EPERM) {
            return fail();
        }
        return fchmod(fd_, existing.st_mode & 07777) == 0 || fail();
    }
    return fchmod(fd_, newFileMode & ~currentUmask()) == 0 || fail();
}

// Exclusively, so never over an existing file.
bool OutputFile::createStaged(const std::string& target) {
    if (staging_ == Staging::Partial) {
        const std::string partial = target + partialSuffix;
        fd_ = open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, stagedFileMode);
        if (fd_ < 0) {
            return errno == EEXIST ? fail(partial +
                                          " already exists, perhaps left by a run that "
                                          "did not end: rename or remove it")
                                   : fail();
        }
        stagedPath_ = partial;
        return true;
    }
    std::string pattern = directoryOf(target) + "/." + fileNameOf(target) + ".XXXXXX";
    fd_ = mkstemp(pattern.data());
    if (fd_ < 0) {
        return fail();
    }
    stagedPath_ = pattern;
    removeOnEndingSignal(stagedPath_);
    return true;
}

bool OutputFile::write(std::string_view text) {
    if (failed_ || fd_ < 0) {
        return false;
    }
    buffer_.append(text);
    return buffer_.size() < bufferBytes || flushBuffer();
}

char* OutputFile::appendRoom(std::size_t bytes) {
    const std::size_t used = buffer_.size();
    buffer_.resize(used + bytes);
    return buffer_.data() + used;
}

bool OutputFile::appended(const char* end) {
    buffer_.resize(static_cast<std::size_t>(end - buffer_.data()));
    if (failed_ || fd_ < 0) {
        buffer_.clear();
        return false;
    }
    return buffer_.size() < bufferBytes || flushBuffer();
}

bool OutputFile::flushBuffer() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t wrote = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            const int reason = errno;
            buffer_.clear();
            if (!stagedPath_.empty()) {
                // Best effort: the write's failure is the one to report.
                static_cast<void>(ftruncate(fd_, bytesKept_));
            }
            errno = reason;
            return fail();
        }
        done += static_cast<std::size_t>(wrote);
    }
    bytesKept_ += static_cast<off_t>(buffer_.size());
    buffer_.clear();
    return true;
}

bool OutputFile::sync() {
    return flush() && (stagedPath_.empty() || fdatasync(fd_) == 0 || fail());
}

bool OutputFile::syncStaged() {
    return fsync(fd_) == 0 || fail();
}

bool OutputFile::closeOutput() {
    const int fd = fd_;
    fd_ = -1;
    if (fd < 0 || !ownsDescriptor_) {
        return true;
    }
    return close(fd) == 0 || fail();
}

void OutputFile::removeStaged() {
    if (stagedPath_.empty()) {
        return;
    }
    unlink(stagedPath_.c_str());
    keepOnEndingSignal(stagedPath_);
    stagedPath_.clear();
}

void OutputFile::discard() {
    closeOutput();
    removeStaged();
}

bool OutputFile::commit() {
    if (fd_ < 0 && !failed_) {
        errno = EBADF;
        return fail();
    }
    const bool written = !failed_ && flushBuffer() && (stagedPath_.empty() || syncStaged());
    const bool closed = closeOutput();
    if (!written || !closed || stagedPath_.empty()) {
        return written && closed;
    }
    if (std::rename(stagedPath_.c_str(), targetPath_.c_str()) != 0) {
        return fail();
    }
    keepOnEndingSignal(stagedPath_);
    stagedPath_.clear();
    return syncDirectory(directoryOf(targetPath_)) || fail();
}

bool OutputFile::fail() {
    return fail(std::strerror(errno));
}

bool OutputFile::fail(const std::string& reason) {
    if (!failed_) {
        error_ = reason;
        failed_ = true;
    }
    return false;
}

bool reportedOpen(const char* tool, const OutputFile& output) {
    if (!output.isOpen()) {
        std::fprintf(stderr, "%s: %s: cannot create: %s\n", tool, output.displayName().c_str(),
                     output.error().c_str());
    }
    return output.isOpen();
}

bool commitReported(const char* tool, OutputFile& output) {
    if (output.commit()) {
        return true;
    }
    std::fprintf(stderr, "%s: %s: write failed: %s\n", tool, output.displayName().c_str(),
                 output.error().c_str());
    return false;
}

}  // namespace pexlan::tools
