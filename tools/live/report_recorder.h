// --record: every accelerometer report of one controller, mapped to the
// tracker's axes, as t_us,x,y,z in g, so that the session can be replayed
// through the same resampling later.
//
// A regular file is written under a temporary name and replaced only when
// the session ends cleanly, so an interrupted recording never leaves half a
// file in its place. A FIFO or a device is a stream: written as reports
// arrive, so that a reader sees them live.
#ifndef PEXLAN_LIVE_REPORT_RECORDER_H
#define PEXLAN_LIVE_REPORT_RECORDER_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "pending_output.h"

namespace pexlan::live {

class ReportRecorder {
  public:
    explicit ReportRecorder(const std::string& path);
    ~ReportRecorder();
    ReportRecorder(const ReportRecorder&) = delete;
    ReportRecorder& operator=(const ReportRecorder&) = delete;

    bool isOpen() const { return pending_ ? pending_->isOpen() : stream_ != nullptr; }
    const std::string& path() const { return path_; }

    void add(std::uint64_t timeUs, const float g[3]);
    // Hands what was gathered to a stream; a file waits for finish().
    void flush();
    // Makes the recording visible. False, with `error` set, when it could not
    // be written completely.
    bool finish(std::string& error);

  private:
    std::string path_;
    std::string text_;                                // reports not yet written
    std::unique_ptr<replay::PendingOutput> pending_;  // a regular file
    std::FILE* stream_ = nullptr;                     // anything else
    int streamError_ = 0;  // errno of the first failed write to the stream
};

}  // namespace pexlan::live

#endif  // PEXLAN_LIVE_REPORT_RECORDER_H
