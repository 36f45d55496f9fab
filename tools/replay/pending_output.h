// Output held back until a command has succeeded, so that input rejected
// half-way leaves no partial result behind. A file is written under a
// temporary name beside it and renamed over it; standard output is written
// to an anonymous temporary file and copied out. Both take constant memory,
// however long the output.
#ifndef PEXLAN_REPLAY_PENDING_OUTPUT_H
#define PEXLAN_REPLAY_PENDING_OUTPUT_H

#include <cstdio>
#include <string>
#include <string_view>

namespace pexlan::replay {

class PendingOutput {
  public:
    // `path` "-" stands for standard output. Check isOpen() before writing.
    explicit PendingOutput(std::string path);
    ~PendingOutput();  // discards whatever was not published
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    bool isOpen() const { return file_ != nullptr; }
    const std::string& displayName() const { return displayName_; }

    void write(std::string_view text);

    // Makes the output visible where it was asked for. False, with `error`
    // set, when it could not be written completely.
    bool publish(std::string& error);

  private:
    bool copyToStandardOutput();

    std::string path_;
    std::string displayName_;
    std::string temporaryPath_;  // empty for standard output
    std::FILE* file_ = nullptr;
};

}  // namespace pexlan::replay

#endif  // PEXLAN_REPLAY_PENDING_OUTPUT_H
