// Where replay's rows go, formatted in place so that each row is copied only
// by the system: the output file's own buffer, or, for one of several
// recordings replayed at once, a buffer of its own until its turn comes.
#ifndef PEXLAN_REPLAY_TEXT_SINK_H
#define PEXLAN_REPLAY_TEXT_SINK_H

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "output_file.h"

namespace pexlan::replay {

class TextSink {
  public:
    virtual ~TextSink() = default;
    // Room for at least `bytes` bytes of text, then used() with its end.
    virtual char* room(std::size_t bytes) = 0;
    virtual void used(const char* end) = 0;
};

// Into an output file's buffer.
class OutputSink final : public TextSink {
  public:
    explicit OutputSink(tools::OutputFile& output) : output_(output) {}
    char* room(std::size_t bytes) override { return output_.appendRoom(bytes); }
    void used(const char* end) override { output_.appended(end); }

  private:
    tools::OutputFile& output_;
};

// Rows written into a sink's room a chunk at a time.
class RowWriter {
  public:
    explicit RowWriter(TextSink& sink) : sink_(sink) {}
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;
    ~RowWriter() { flush(); }

    // Where a row of at most `bytes` goes; wrote() then says where it ends.
    char* at(std::size_t bytes) {
        if (static_cast<std::size_t>(end_ - at_) < bytes) {
            flush();
            const std::size_t size = std::max(bytes, chunkBytes);
            at_ = sink_.room(size);
            end_ = at_ + size;
        }
        return at_;
    }
    void wrote(char* end) { at_ = end; }

    void write(std::string_view text) {
        char* p = at(text.size());
        std::memcpy(p, text.data(), text.size());
        wrote(p + text.size());
    }

    // Hands what is written to the sink.
    void flush() {
        if (at_ != nullptr) {
            sink_.used(at_);
            at_ = end_ = nullptr;
        }
    }

  private:
    static constexpr std::size_t chunkBytes = 64u << 10;

    TextSink& sink_;
    char* at_ = nullptr;
    char* end_ = nullptr;
};

}  // namespace pexlan::replay

#endif  // PEXLAN_REPLAY_TEXT_SINK_H
