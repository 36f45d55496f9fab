#include "recording_input.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pexlan::replay {

namespace {
// Bytes read at a time; the buffer also holds an unfinished line of the
// longest length before them.
constexpr std::size_t readChunkBytes = 256u << 10;
constexpr std::size_t bufferBytes = readChunkBytes + PEXLAN_SPORTS_RECORDING_MAX_LINE_BYTES + 2;

// Whether reading `fd` now would return at once.
bool hasInputReady(int fd) {
    pollfd ready{fd, POLLIN, 0};
    return poll(&ready, 1, 0) != 0;
}
}  // namespace

RecordingInput::RecordingInput(const std::string& path,
                               const PexlanSportsRecordingOptions& options) {
    Message error{};
    reader_ = pexlan_sports_recording_reader_create(&options, &error);
    if (reader_ == nullptr) {
        failure_ = error.text;
        return;
    }
    if (path == "-") {
        fd_ = STDIN_FILENO;
    } else {
        fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ownsDescriptor_ = fd_ >= 0;
        if (fd_ < 0) {
            failure_ = std::string("cannot open: ") + std::strerror(errno);
            return;
        }
    }
    struct stat status {};
    regularFile_ = fstat(fd_, &status) == 0 && S_ISREG(status.st_mode);
    size_ = regularFile_ ? static_cast<std::uint64_t>(status.st_size) : 0;
    buffer_.resize(bufferBytes);
}

RecordingInput::~RecordingInput() {
    pexlan_sports_recording_reader_destroy(reader_);
    if (ownsDescriptor_) {
        close(fd_);
    }
}

// Fills the array as far as the input allows without waiting: a regular
// file until the array is full, a pipe with what it has ready, so that a
// live source's reports are handed on as they come.
RecordingInput::Got RecordingInput::next(Report* reports, std::size_t capacity,
                                         std::size_t& count) {
    count = 0;
    while (true) {
        if (pending_ != Got::Reports) {
            const Got pending = pending_;
            pending_ = Got::Reports;
            return pending;
        }
        PexlanSportsRecordingProgress progress{};
        const PexlanSportsRecordingStatus status = pexlan_sports_recording_read(
            reader_, buffer_.data() + start_, end_ - start_, endOfInput_ ? 1 : 0, reports + count,
            capacity - count, &progress);
        start_ += progress.bytes_used;
        count += progress.reports_written;
        const bool stopped =
            status == PEXLAN_SPORTS_RECORDING_BAD_LINE ||
            status == PEXLAN_SPORTS_RECORDING_REFUSED ||
            (status == PEXLAN_SPORTS_RECORDING_MORE && (count == 0 || regularFile_) && !fill());
        if (stopped) {
            pending_ = status == PEXLAN_SPORTS_RECORDING_BAD_LINE  ? Got::BadLine
                       : status == PEXLAN_SPORTS_RECORDING_REFUSED ? Got::Refused
                                                                   : Got::ReadFailed;
        } else if (status == PEXLAN_SPORTS_RECORDING_END && count == 0) {
            return Got::End;
        }
        const bool handOn = status == PEXLAN_SPORTS_RECORDING_FULL ||
                            status == PEXLAN_SPORTS_RECORDING_END ||
                            (status == PEXLAN_SPORTS_RECORDING_MORE && !regularFile_);
        if (count > 0 && (stopped || handOn)) {
            return Got::Reports;
        }
    }
}

// Keeps what the reader has not consumed and reads what comes next, waiting
// only when nothing is there: a pipe from a live source is read as it comes.
bool RecordingInput::fill() {
    if (endOfInput_) {
        return true;
    }
    std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
    if (beforeWaiting_ && !hasInputReady(fd_)) {
        beforeWaiting_();
    }
    ssize_t got = 0;
    do {
        got = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        failure_ = std::string("read failed: ") + std::strerror(errno);
        return false;
    }
    end_ += static_cast<std::size_t>(got);
    bytesRead_ += static_cast<std::uint64_t>(got);
    endOfInput_ = got == 0;
    return true;
}

const Message& RecordingInput::message() const {
    return *pexlan_sports_recording_reader_message(reader_);
}

std::size_t RecordingInput::warnings() const {
    return pexlan_sports_recording_reader_warnings(reader_);
}

const Message& RecordingInput::warning(std::size_t index) const {
    return *pexlan_sports_recording_reader_warning(reader_, index);
}

PexlanSportsRecordingLayout RecordingInput::layout() const {
    PexlanSportsRecordingLayout layout{};
    pexlan_sports_recording_reader_layout(reader_, &layout);
    return layout;
}

}  // namespace pexlan::replay
