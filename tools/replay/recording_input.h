// A recording read from a file, a pipe or standard input through the
// recording library (pexlan_sports_recording.h), in constant memory: the
// text is read in chunks and parsed where it lies.
#ifndef PEXLAN_REPLAY_RECORDING_INPUT_H
#define PEXLAN_REPLAY_RECORDING_INPUT_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pexlan_sports_recording.h"

namespace pexlan::replay {

using Report = PexlanSportsRecordingReport;
using Message = PexlanSportsRecordingMessage;

class RecordingInput {
  public:
    // Reads `path` ("-": standard input) with `options`. Check failed()
    // before reading: the options or the path may be refused.
    RecordingInput(const std::string& path, const PexlanSportsRecordingOptions& options);
    ~RecordingInput();
    RecordingInput(const RecordingInput&) = delete;
    RecordingInput& operator=(const RecordingInput&) = delete;

    // Why the input cannot be read at all (an option the library refuses,
    // a path that cannot be opened); empty when it can.
    const std::string& failure() const { return failure_; }

    enum class Got {
        Reports,    // `count` reports are written
        BadLine,    // message() says why a line was refused; the next call goes on
        Refused,    // message() says why the input is refused as a whole
        End,        // every report is out
        ReadFailed  // readFailure() says why, with the system's reason
    };

    // The next reports, up to `capacity`; reports are given before the bad
    // line or refusal that follows them. Calls the before-waiting hook
    // before it would wait for input.
    Got next(Report* reports, std::size_t capacity, std::size_t& count);

    const Message& message() const;
    const std::string& readFailure() const { return failure_; }

    // The reader's warnings so far; they only accumulate.
    std::size_t warnings() const;
    const Message& warning(std::size_t index) const;

    PexlanSportsRecordingLayout layout() const;
    std::uint64_t bytesRead() const { return bytesRead_; }
    // The input's size when it is a regular file, else 0.
    std::uint64_t size() const { return size_; }
    // Whether the input is a regular file, whose reads never wait for long.
    bool isRegularFile() const { return regularFile_; }

    // Called whenever the input is about to wait for more, so that a filter
    // can hand on what it has before it blocks.
    void setBeforeWaiting(std::function<void()> hook) { beforeWaiting_ = std::move(hook); }

  private:
    bool fill();  // false on a read error

    PexlanSportsRecordingReader* reader_ = nullptr;
    int fd_ = -1;
    bool ownsDescriptor_ = false;
    std::vector<char> buffer_;
    std::size_t start_ = 0;  // first byte the reader has not consumed
    std::size_t end_ = 0;    // past the last byte read
    bool endOfInput_ = false;
    std::uint64_t bytesRead_ = 0;
    std::uint64_t size_ = 0;
    bool regularFile_ = false;
    Got pending_ = Got::Reports;  // what to say after the reports given, if anything
    std::function<void()> beforeWaiting_;
    std::string failure_;
};

}  // namespace pexlan::replay

#endif  // PEXLAN_REPLAY_RECORDING_INPUT_H
