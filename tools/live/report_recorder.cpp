#include "report_recorder.h"

#include <cstdio>
#include <utility>

#include "axis_text.h"
#include "live_display.h"

namespace pexlan::live {

namespace {
// A report waits at most one tick (100 ms) to be written and then at most
// this long to reach the disk: within a second in all.
constexpr std::chrono::milliseconds syncEvery{900};
constexpr double microsecondsPerSecond = 1e6;
}  // namespace

ReportRecorder::ReportRecorder(const std::string& path)
    : output_(path, "pexlan-live", tools::OutputFile::Staging::Partial),
      tell_(writeToStandardError),
      nextSync_(Clock::now() + syncEvery) {}

// The maps pexlan-live makes are in g or in m/s^2: a name carries one of
// the two, and signed axes take the source's (SDL's and a phone's m/s^2, a
// DSU server's g).
void ReportRecorder::start(const pexlan_sports::AxisMap& axes) {
    const std::string axesText = axisMapName(axes);
    format_ = {PEXLAN_SPORTS_TIME_US,
               axes.unitsPerG() == 1.0 ? PEXLAN_SPORTS_ACCEL_G : PEXLAN_SPORTS_ACCEL_MS2,
               axesText.c_str()};
    char header[PEXLAN_SPORTS_RECORDING_HEADER_BYTES];
    pending_.append(header, pexlan_sports_recording_format_header(&format_, header, sizeof header));
    format_.axes = nullptr;  // the header's alone
}

void ReportRecorder::add(std::int64_t timeUs, const float values[3]) {
    if (stopped_) {
        return;
    }
    if (writtenReports_ + pendingReports_ == 0) {
        firstUs_ = timeUs;
    }
    char row[PEXLAN_SPORTS_RECORDING_ROW_BYTES];
    pending_.append(row, pexlan_sports_recording_format_row(&format_, timeUs, values[0], values[1],
                                                            values[2], row, sizeof row));
    ++pendingReports_;
    pendingLastUs_ = timeUs;
}

void ReportRecorder::flush() {
    if (stopped_) {
        return;
    }
    // Whole lines only: a failed write leaves the file at the end of the
    // last one that succeeded.
    if (!output_.write(pending_) || !output_.flush()) {
        stop();
        return;
    }
    pending_.clear();
    writtenReports_ += pendingReports_;
    pendingReports_ = 0;
    writtenLastUs_ = pendingLastUs_;
    const Clock::time_point now = Clock::now();
    if (now >= nextSync_) {
        nextSync_ = now + syncEvery;
        if (!output_.sync()) {
            stop();
        }
    }
}

void ReportRecorder::stop() {
    stopped_ = true;
    pending_ = std::string();
    const std::string& file =
        output_.stagedPath().empty() ? output_.displayName() : output_.stagedPath();
    tell_(file + ": write failed: " + output_.error() + "; the recording stopped after " + held() +
          ", the session goes on");
}

// "N reports (S s)": what the file holds.
std::string ReportRecorder::held() const {
    // In double: a device's times may lie further apart than an int64 spans.
    const double seconds =
        writtenReports_ == 0
            ? 0.0
            : (static_cast<double>(writtenLastUs_) - static_cast<double>(firstUs_)) /
                  microsecondsPerSecond;
    char text[64];
    std::snprintf(text, sizeof text, "%llu reports (%.1f s)",
                  static_cast<unsigned long long>(writtenReports_), seconds);
    return text;
}

bool ReportRecorder::commit() {
    flush();
    if (stopped_) {
        return keepWhatWasWritten();
    }
    if (output_.commit()) {
        tell_("recorded " + held() + " to " + path());
        return true;
    }
    if (output_.stagedPath().empty()) {
        tell_(path() + ": write failed: " + output_.error());
    } else {
        tell_(path() + ": cannot commit the recording: " + output_.error() + "; its " + held() +
              " are kept in " + output_.stagedPath());
    }
    return false;
}

// After a failed write: what the file holds stays, under the name it has,
// unless it holds nothing.
bool ReportRecorder::keepWhatWasWritten() {
    if (writtenReports_ == 0) {
        discard();
        tell_(path() + ": nothing was recorded");
    } else if (output_.streams()) {
        discard();  // closes it
        tell_(path() + ": holds only the first " + held() + " of the session");
    } else {
        tell_(path() + ": not written; " + output_.stagedPath() + " holds the first " + held() +
              " of the session");
    }
    return false;
}

}  // namespace pexlan::live
