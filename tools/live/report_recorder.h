// --record: every accelerometer report of one controller, mapped to the
// tracker's axes, as t_us,x,y,z in g, so that the session can be replayed
// through the same resampling later.
//
// Written as every tool writes its output: a regular file appears complete
// when the session ends cleanly, or not at all; a FIFO or a device gets the
// reports as they arrive, so that a reader sees them live.
#ifndef PEXLAN_LIVE_REPORT_RECORDER_H
#define PEXLAN_LIVE_REPORT_RECORDER_H

#include <cstdint>
#include <string>

#include "output_file.h"

namespace pexlan::live {

class ReportRecorder {
  public:
    explicit ReportRecorder(const std::string& path);

    const std::string& path() const { return output_.displayName(); }
    // Where the reports go: committing it makes the recording visible.
    tools::OutputFile& output() { return output_; }

    void add(std::uint64_t timeUs, const float g[3]);
    // Hands the reports so far to a stream; a file waits for the commit.
    void flush() { output_.flush(); }

  private:
    tools::OutputFile output_;
    std::string line_;  // kept to reuse its memory
};

}  // namespace pexlan::live

#endif  // PEXLAN_LIVE_REPORT_RECORDER_H
