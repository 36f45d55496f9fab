// A recording's reports in blocks, read ahead on a thread of their own when
// the input is a regular file, so that parsing the next block overlaps
// tracking this one. A pipe or a terminal is read on the caller's thread, as
// its text comes.
#ifndef PEXLAN_REPLAY_REPORT_BLOCKS_H
#define PEXLAN_REPLAY_REPORT_BLOCKS_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "recording_input.h"

namespace pexlan::replay {

// What one call of RecordingInput::next() gave, with what the caller needs
// to report it: the reports, then what ended the block.
struct ReportBlock {
    std::vector<Report> reports;  // the first `count` are read
    std::size_t count = 0;
    RecordingInput::Got got = RecordingInput::Got::Reports;
    Message message{};              // of a BadLine or Refused
    std::string readFailure;        // of a ReadFailed
    std::vector<Message> warnings;  // given while the block was read
    PexlanSportsRecordingLayout layout{};
    std::uint64_t bytesRead = 0;  // of the input, when the block was read
};

class ReportBlocks {
  public:
    // Reads `input`, ahead on a thread when `readAhead` is set.
    ReportBlocks(RecordingInput& input, bool readAhead);
    ~ReportBlocks();
    ReportBlocks(const ReportBlocks&) = delete;
    ReportBlocks& operator=(const ReportBlocks&) = delete;

    // The next block, valid until the next call. After a block that ends
    // with Refused, End or ReadFailed, there are no more.
    const ReportBlock& next();

  private:
    static constexpr std::size_t blocksAhead = 4;
    static constexpr std::size_t reportsPerBlock = 16384;

    void readInto(ReportBlock& block);
    void readAhead();

    RecordingInput& input_;
    std::size_t warningsSeen_ = 0;  // by the reading thread
    std::vector<ReportBlock> blocks_;
    std::size_t current_ = 0;  // the block the caller holds

    // With a reading thread: blocks read and not yet taken, in order.
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::size_t> ready_;
    std::deque<std::size_t> free_;
    bool stopping_ = false;
};

}  // namespace pexlan::replay

#endif  // PEXLAN_REPLAY_REPORT_BLOCKS_H
