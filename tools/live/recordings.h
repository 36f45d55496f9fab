// --record: one recording per player and connection, each as ReportRecorder
// writes it (the source's reports, with the map and units they are in), so
// that each replays through pexlan-replay to the events that player's
// connection gave live.
//
// Player 1's first connection goes to FILE itself, so that a single player
// records exactly where they asked, a FIFO or a device included. Every other
// one goes beside it, "-pN" (player N) and "-K" (its K-th connection, from
// the second on) before the extension: session.csv, session-p2.csv,
// session-p1-2.csv. Those need FILE to be a regular file, or not to exist
// yet; after a FIFO or a device only player 1's first connection is
// recorded. A connection is a recording of its own because a device's clock
// starts again when it reconnects (a reloaded page, a restarted server).
#ifndef PEXLAN_LIVE_RECORDINGS_H
#define PEXLAN_LIVE_RECORDINGS_H

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "report_recorder.h"

namespace pexlan::live {

// Where the recording of `player`'s `connection` goes; nullopt when it is
// not recorded.
std::optional<std::string> recordingPath(const std::string& file, int player, int connection);

class Recordings {
  public:
    // Opens player 1's first recording now, so that a path that cannot be
    // written is reported before the session starts.
    explicit Recordings(const std::string& file);

    // Where the recordings' messages go (a write that failed, where a
    // recording is staged); standard error until set.
    void tellThrough(const ReportRecorder::Messenger& messenger);

    ReportRecorder& first() { return *recorders_.front(); }
    // The recorder of a player's connection, whose reports `axes` maps to
    // the tracker's, opened (player 1's first: started) on first use; null,
    // with `why` saying so, when it is not recorded or cannot be.
    ReportRecorder* recorder(int player, int connection, const pexlan_sports::AxisMap& axes,
                             std::string& why);

    void flush();
    // Commits every recording; false, after saying what became of their
    // reports, when any did not all get there.
    bool commit();
    // Removes them all: nothing in them is worth keeping.
    void discard();

  private:
    void announce(const ReportRecorder& recorder);

    std::string file_;
    ReportRecorder::Messenger tell_;
    std::vector<std::unique_ptr<ReportRecorder>> recorders_;
};

}  // namespace pexlan::live

#endif  // PEXLAN_LIVE_RECORDINGS_H
