#include "report_blocks.h"

namespace pexlan::replay {

namespace {
bool endsTheInput(RecordingInput::Got got) {
    return got == RecordingInput::Got::Refused || got == RecordingInput::Got::End ||
           got == RecordingInput::Got::ReadFailed;
}
}  // namespace

ReportBlocks::ReportBlocks(RecordingInput& input, bool readAhead)
    : input_(input), blocks_(readAhead ? blocksAhead : 1) {
    for (ReportBlock& block : blocks_) {
        block.reports.resize(reportsPerBlock);
    }
    if (readAhead) {
        for (std::size_t i = 0; i < blocks_.size(); ++i) {
            free_.push_back(i);
        }
        current_ = blocks_.size();  // none held yet
        reader_ = std::thread([this] { this->readAhead(); });
    }
}

ReportBlocks::~ReportBlocks() {
    if (reader_.joinable()) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        reader_.join();  // a regular file's reads never wait for long
    }
}

void ReportBlocks::readInto(ReportBlock& block) {
    block.got = input_.next(block.reports.data(), block.reports.size(), block.count);
    block.message =
        block.got == RecordingInput::Got::BadLine || block.got == RecordingInput::Got::Refused
            ? input_.message()
            : Message{};
    block.readFailure = block.got == RecordingInput::Got::ReadFailed ? input_.readFailure() : "";
    block.warnings.clear();
    for (; warningsSeen_ < input_.warnings(); ++warningsSeen_) {
        block.warnings.push_back(input_.warning(warningsSeen_));
    }
    block.layout = input_.layout();
    block.bytesRead = input_.bytesRead();
}

const ReportBlock& ReportBlocks::next() {
    if (!reader_.joinable()) {
        readInto(blocks_.front());
        return blocks_.front();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (current_ < blocks_.size()) {
        free_.push_back(current_);
        changed_.notify_all();
    }
    changed_.wait(lock, [this] { return !ready_.empty(); });
    current_ = ready_.front();
    ready_.pop_front();
    return blocks_[current_];
}

// The reading thread: fills free blocks in turn until the input ends or the
// caller stops taking them.
void ReportBlocks::readAhead() {
    while (true) {
        std::size_t index = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || !free_.empty(); });
            if (stopping_) {
                return;
            }
            index = free_.front();
            free_.pop_front();
        }
        readInto(blocks_[index]);
        const bool last = endsTheInput(blocks_[index].got);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ready_.push_back(index);
        }
        changed_.notify_all();
        if (last) {
            return;
        }
    }
}

}  // namespace pexlan::replay
