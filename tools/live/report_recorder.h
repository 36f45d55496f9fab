// --record: every accelerometer report of one connection as its source gave
// it (SDL's m/s^2, a phone's m/s^2, a DSU server's g), in the recording
// format the recording library writes: a "# axes:" line naming the map the
// connection's session applies, then a header naming the units, t_us and
// x,y,z or x_ms2,y_ms2,z_ms2. pexlan-replay --resample 100 then maps each
// report once, exactly as the live session did, and gives the events shown
// live with no other flag.
//
// Nothing recorded is lost to the ways a session ends:
//  - A regular file is written as the session goes to FILE.partial beside
//    it: the session's ticks hand it the reports several times a second, and
//    every second it is put on disk, so a kill -9, a crash or a power cut
//    loses at most about the last second, and the reports before are there.
//    commit() renames it to FILE. What cannot be committed stays in
//    FILE.partial, and the message names it.
//  - A FIFO or a device gets the reports as they arrive, so that a reader
//    sees them live.
//  - A write that fails (a full disk) stops the recording, not the session:
//    the failure is told at once, and the file keeps the whole lines written
//    before it.
#ifndef PEXLAN_LIVE_REPORT_RECORDER_H
#define PEXLAN_LIVE_REPORT_RECORDER_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "output_file.h"
#include "pexlan_sports_input.h"
#include "pexlan_sports_recording.h"

namespace pexlan::live {

class ReportRecorder {
  public:
    // Takes a message for the user, without the tool's name.
    using Messenger = std::function<void(const std::string&)>;

    explicit ReportRecorder(const std::string& path);

    // The path asked for.
    const std::string& path() const { return output_.displayName(); }
    // Where the reports go: check that it opened.
    const tools::OutputFile& output() const { return output_; }
    // Where the messages go; standard error until set.
    void tellThrough(Messenger messenger) { tell_ = std::move(messenger); }

    // Starts the recording of reports that `axes` maps to the tracker's: its
    // header, before the first add().
    void start(const pexlan_sports::AxisMap& axes);
    // One report: the source's time, us, and its values in its own axes and
    // units.
    void add(std::int64_t timeUs, const float values[3]);
    // Hands the reports so far to the file, and puts them on disk each
    // second.
    void flush();

    // Ends the recording, making a file appear at its path. False, after
    // saying what became of the reports, when they did not all get there.
    bool commit();
    // Removes the recording: nothing in it is worth keeping.
    void discard() { output_.discard(); }

  private:
    using Clock = std::chrono::steady_clock;

    void stop();
    std::string held() const;
    bool keepWhatWasWritten();

    tools::OutputFile output_;
    Messenger tell_;
    PexlanSportsRecordingFormat format_{};  // of the rows
    std::string pending_;                   // lines not yet handed to the file
    std::uint64_t pendingReports_ = 0;
    std::int64_t pendingLastUs_ = 0;
    std::uint64_t writtenReports_ = 0;  // reports the file holds
    std::int64_t firstUs_ = 0;
    std::int64_t writtenLastUs_ = 0;
    bool stopped_ = false;  // by a failed write
    Clock::time_point nextSync_;
};

}  // namespace pexlan::live

#endif  // PEXLAN_LIVE_REPORT_RECORDER_H
