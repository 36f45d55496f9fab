// pexlan-live without a real controller: SDL runs headless, and the tests
// attach virtual controllers and push the sensor events a controller would
// send.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "axis_check.h"
#include "axis_text.h"
#include "live_command.h"
#include "live_display.h"
#include "live_session.h"
#include "pexlan_sports_recording.h"
#include "recordings.h"
#include "report_recorder.h"
#include "report_timing.h"
#include "sdl_controllers.h"
#include "virtual_pad.h"

namespace {
using namespace pexlan::live;
using namespace pexlan::live_test;

// Measured in 100 Hz samples. The live path resamples reports at about 250 Hz, so event edges may
// land up to this many samples away from replay's.
constexpr int edgeToleranceSamples = 2;  // an event's edge after 250 Hz, against 100 Hz

std::string sessionPath(const std::string& session) {
    // PEXLAN_SOURCE_DIR comes from the build, so the bundled sessions are found regardless of the
    // working directory.
    return std::string(PEXLAN_SOURCE_DIR) + "/data/sessions/" + session;
}

// An ASSERT in a void helper returns only from the helper. The caller keeps going, but the test is
// still marked failed.
void pushReport(SDL_JoystickID id, const SensorReport& report) {
    ASSERT_TRUE(pushSensorReport(id, report)) << SDL_GetError();
}

// The three poses of --check-axes (flat, tip up, right edge down) as a
// controller whose axes relate to the tracker's as `device` says would report
// them: gravity reads +1 g along the axis pointing up. Each pose is first
// held 0.2 s, too briefly to count, then long enough.
std::vector<SensorReport> posesAsReports(const pexlan_sports::AxisMap& device) {
    // One row per pose, in the order flat, tip up, right edge down. Each row gives the tracker
    // axis that points up and the sign gravity should read on it.
    const int trackerUp[3][2] = {{2, +1}, {1, -1}, {0, +1}};  // axis, sign
    // Put between holds so that each hold starts afresh. It is not gravity along a single axis.
    const SensorReport moving = {0, {3, 3, 3}};
    std::vector<SensorReport> reports;
    std::uint64_t t = deviceClockStartUs;
    for (const auto& up : trackerUp) {
        // Each pose is held first for 0.2 s and then for 0.8 s, both in steps of reportPeriodUs.
        for (const std::uint64_t holdUs : {200000, 800000}) {
            SensorReport still = {0, {0, 0, 0}};
            // Gravity goes on the source axis that the device map routes to the tracker axis, with
            // the map's sign folded in. Mapping it back therefore gives the intended tracker axis
            // and sign.
            still.metresPerSecond2[device.sourceAxis(up[0])] =
                static_cast<float>(device.sign(up[0]) * up[1] * standardGravity);
            // t is shared across all holds, so the clock runs on without gaps. The moving report
            // takes the next period.
            for (const std::uint64_t end = t + holdUs; t < end; t += reportPeriodUs) {
                still.timeUs = t;
                reports.push_back(still);
            }
            reports.push_back(moving);
            reports.back().timeUs = t;
            t += reportPeriodUs;
        }
    }
    return reports;
}

void pushQuit() {
    SDL_Event event{};
    // An SDL_QUIT pushed after the reports acts as the Ctrl-C that ends runLive. SDL_PushEvent
    // returns 1 when the event was queued.
    event.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

std::string readAll(std::FILE* file) {
    // Rewinds because the same FILE is written through elsewhere. Every read starts from the
    // beginning and returns everything written so far.
    std::rewind(file);
    std::string text;
    char chunk[4096];
    std::size_t got = 0;
    // fread returns 0 at end of file, which ends the loop. Chunks are appended with their actual
    // length.
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        text.append(chunk, got);
    }
    return text;
}

std::string readFile(const std::filesystem::path& path) {
    // Binary mode keeps the bytes exactly. On a FIFO, opening and reading wait for a writer and
    // last until it closes.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The named columns of every row of a CSV text, each row's joined by commas.
std::vector<std::string> columns(const std::string& csv, const std::vector<std::string>& names) {
    std::istringstream lines(csv);
    std::string line;
    // The first line is taken as the header. Every later line is a row.
    std::getline(lines, line);
    std::vector<std::string> header;
    std::istringstream headerFields(line);
    // Splits on every comma, with no quoting, so field positions line up only if no field contains
    // a comma.
    for (std::string field; std::getline(headerFields, field, ',');) {
        header.push_back(field);
    }
    std::vector<std::string> rows;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream rowFields(line);
        for (std::string field; std::getline(rowFields, field, ',');) {
            fields.push_back(field);
        }
        std::string row;
        for (const std::string& name : names) {
            const auto column = std::find(header.begin(), header.end(), name);
            // A missing column fails the expectation and is left out of the row rather than
            // aborting.
            EXPECT_NE(column, header.end()) << name << " in " << csv;
            if (column != header.end()) {
                // Each value is followed by a comma, so the action column of a row reads like
                // "side-,".
                row += fields.at(column - header.begin()) + ',';
            }
        }
        rows.push_back(row);
    }
    return rows;
}

class TemporaryFile {
  public:
    // std::tmpfile creates a file that is removed when it is closed, so nothing is left behind
    // once the destructor runs.
    TemporaryFile() : file_(std::tmpfile()) {}
    ~TemporaryFile() { std::fclose(file_); }
    std::FILE* get() const { return file_; }
    std::string text() const { return readAll(file_); }

  private:
    std::FILE* file_;
};

class LiveSdl : public ::testing::Test {
  protected:
    // sdl_ is constructed with the fixture, before SetUp, and SetUp stops the test if SDL failed
    // to start.
    void SetUp() override {
        ASSERT_TRUE(sdl_.started()) << sdl_.error();
        // Clears events left by earlier tests, so a stale quit or sensor event cannot reach this
        // test's session.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    void TearDown() override {
        // Always detaches index 0, because detaching renumbers the remaining devices. It stops at
        // the first device that is not virtual.
        while (SDL_NumJoysticks() > 0 && SDL_JoystickIsVirtual(0)) {
            SDL_JoystickDetachVirtual(0);
        }
        std::filesystem::remove_all(folder_);
    }

    // Wraps the namespace function so a failed attach is reported. A negative id is still returned
    // to the caller.
    static SDL_JoystickID attachVirtualPad() {
        const SDL_JoystickID id = pexlan::live_test::attachVirtualPad();
        EXPECT_GE(id, 0) << SDL_GetError();
        return id;
    }

    // SDL_JoystickDetachVirtual takes a device index, so the index is found by matching the
    // instance id.
    static void detach(SDL_JoystickID id) {
        for (int device = 0; device < SDL_NumJoysticks(); ++device) {
            if (SDL_JoystickGetDeviceInstanceID(device) == id) {
                ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0) << SDL_GetError();
            }
        }
    }

    static void handleQueuedEvents(SdlControllers& controllers) {
        SDL_Event event;
        // Drains every queued event into controllers, so attach, detach and sensor events are
        // handled before the next check.
        while (SDL_PollEvent(&event) != 0) {
            controllers.handle(event);
        }
    }

    std::filesystem::path file(const std::string& name) {
        // The folder is created on first use and removed in TearDown.
        std::filesystem::create_directories(folder_);
        return folder_ / name;
    }

    // A bundled session as a virtual controller sends it, then Ctrl-C.
    SDL_JoystickID pushSession(const std::string& name) {
        // Everything is queued before runLive starts, with the quit last, so the quit arrives only
        // after every report.
        const SDL_JoystickID pad = attachVirtualPad();
        for (const SensorReport& report : renderAsSdlReports(sessionPath(name))) {
            pushReport(pad, report);
        }
        pushQuit();
        return pad;
    }

    // pexlan-replay's events for `input`, with `arguments` (separated by
    // spaces) before --events.
    std::string replayEvents(const std::string& arguments, const std::string& input) {
        const std::filesystem::path events = file("replayed.csv");
        // Arguments and input are joined with plain spaces and no quoting, so neither may contain
        // a space.
        const std::string command = std::string(PEXLAN_REPLAY) + " " + arguments + " --events -o " +
                                    events.string() + " " + input;
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return readFile(events);
    }

    SdlGameControllers sdl_;
    // Named by process id, so test processes running at once do not share a folder.
    std::filesystem::path folder_ =
        std::filesystem::temp_directory_path() / ("pexlan_live_test_" + std::to_string(::getpid()));
};

TEST_F(LiveSdl, AttachingAndDetachingAControllerAddsAndRemovesItsTracker) {
    TemporaryFile out;
    LiveDisplay display(out.get(), LiveDisplay::Style::Plain);
    LiveSession session(display, nullptr);
    // virtualPadHasAccelerometer is passed so that virtual pads count as having a sensor.
    SdlControllers controllers(session, virtualPadHasAccelerometer, pexlan_sports::AxisMap::sdl());

    const SDL_JoystickID first = attachVirtualPad();
    handleQueuedEvents(controllers);
    EXPECT_EQ(session.trackedControllers(), 1u);
    const SDL_JoystickID second = attachVirtualPad();
    handleQueuedEvents(controllers);
    EXPECT_EQ(session.trackedControllers(), 2u);

    detach(first);
    handleQueuedEvents(controllers);
    EXPECT_EQ(session.trackedControllers(), 1u);
    detach(second);
    handleQueuedEvents(controllers);
    EXPECT_EQ(session.trackedControllers(), 0u);
    EXPECT_TRUE(controllers.foundAccelerometer());
}

// A controller plugged in again is the same player; two at once are two,
// even when nothing tells them apart (virtual pads have the same GUID and
// neither serial nor path).
TEST_F(LiveSdl, AControllerPluggedInAgainKeepsItsPlayer) {
    TemporaryFile out;
    LiveDisplay display(out.get(), LiveDisplay::Style::Plain);
    LiveSession session(display, nullptr);
    SdlControllers controllers(session, virtualPadHasAccelerometer, pexlan_sports::AxisMap::sdl());
    // Connection messages go to stderr, so they are captured to check the player numbers.
    testing::internal::CaptureStderr();
    const SDL_JoystickID first = attachVirtualPad();
    const SDL_JoystickID second = attachVirtualPad();
    controllers.handleQueued();
    detach(first);
    controllers.handleQueued();
    const SDL_JoystickID again = attachVirtualPad();
    controllers.handleQueued();
    const std::string messages = testing::internal::GetCapturedStderr();
    for (const char* part :
         {"#1 pexlan virtual pad (sdl) connected", "#2 pexlan virtual pad (sdl) connected",
          "#1 disconnected", "#1 pexlan virtual pad (sdl) reconnected"}) {
        EXPECT_NE(messages.find(part), std::string::npos) << part << " in\n" << messages;
    }
    // The pad attached again takes back player #1 instead of becoming a third player, so two
    // remain tracked.
    EXPECT_EQ(session.trackedControllers(), 2u);
    detach(second);
    detach(again);
}

class LiveSdlSessions : public LiveSdl, public ::testing::WithParamInterface<const char*> {};

// Resampling reports that were themselves interpolated from 100 Hz samples
// cannot give those samples back exactly: a sharp peak is blunted, and an
// event's edge may move (here tennis_rally's second side- stroke ends two
// samples early; the other events are exact). The events must be the same
// ones, in the same order, their edges within two samples.
TEST_P(LiveSdlSessions, SessionAsSensorEventsGivesTheEventsReplayGives) {
    // The whole session and the quit are queued before runLive starts, so runLive reads them from
    // the queue.
    pushSession(GetParam());
    TemporaryFile out;
    LiveOptions options;
    options.output = LiveOptions::Output::Csv;
    ASSERT_EQ(runLive(options, out.get(), virtualPadHasAccelerometer), 0);

    const std::string replayed = replayEvents("", sessionPath(GetParam()));
    const std::vector<std::string> expected = columns(replayed, {"action"});
    ASSERT_FALSE(expected.empty());
    // The actions must match replay's exactly and in order. Only their edges get the tolerance
    // below.
    EXPECT_EQ(columns(out.text(), {"action"}), expected);
    for (const char* edge : {"first_sample", "last_sample"}) {
        const std::vector<std::string> live = columns(out.text(), {edge});
        const std::vector<std::string> replayedEdges = columns(replayed, {edge});
        ASSERT_EQ(live.size(), replayedEdges.size());
        for (std::size_t i = 0; i < live.size(); ++i) {
            // The edges are whole sample numbers, compared pairwise within edgeToleranceSamples.
            EXPECT_LE(std::abs(std::stoi(live[i]) - std::stoi(replayedEdges[i])),
                      edgeToleranceSamples)
                << edge << " of " << expected[i] << " " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Bundled, LiveSdlSessions,
                         ::testing::Values("mixed_session.csv", "pump_workout.csv",
                                           "tennis_rally.csv"));

// A session that stops in the middle of a stroke (mixed_session's first,
// side- over samples 62 to 77) still shows that stroke: when the session
// ends, and when the controller is unplugged.
class LiveSdlCut : public LiveSdl {
  protected:
    // 700 ms after the clock start. At 100 Hz that is sample 70, inside the stroke that spans
    // samples 62 to 77.
    static constexpr std::uint64_t cutUs = deviceClockStartUs + 700000;  // sample 70

    void pushUntilTheCut(SDL_JoystickID pad) {
        for (const SensorReport& report : renderAsSdlReports(sessionPath("mixed_session.csv"))) {
            // Reports at or after the cut are dropped, so the stream stops mid-stroke.
            if (report.timeUs < cutUs) {
                pushReport(pad, report);
            }
        }
    }

    static void expectTheCutStroke(const std::string& csv) {
        const std::vector<std::string> events = columns(csv, {"action"});
        // Exactly one event is expected: the cut stroke. The trailing comma comes from columns.
        ASSERT_EQ(events, std::vector<std::string>{"side-,"}) << csv;
        const std::vector<std::string> last = columns(csv, {"last_sample"});
        // The stroke must end near sample 69, the last one before the cut, within the edge
        // tolerance.
        EXPECT_LE(std::abs(std::stoi(last[0]) - 69), edgeToleranceSamples) << csv;
    }
};

TEST_F(LiveSdlCut, OpenEventEndsWhenTheSessionEnds) {
    pushUntilTheCut(attachVirtualPad());
    // No report follows the cut, so only the end of the session can close the stroke.
    pushQuit();
    TemporaryFile out;
    LiveOptions options;
    options.output = LiveOptions::Output::Csv;
    ASSERT_EQ(runLive(options, out.get(), virtualPadHasAccelerometer), 0);
    expectTheCutStroke(out.text());
}

TEST_F(LiveSdlCut, OpenEventEndsWhenTheControllerIsUnplugged) {
    TemporaryFile out;
    LiveDisplay display(out.get(), LiveDisplay::Style::Plain);
    LiveSession session(display, nullptr);
    SdlControllers controllers(session, virtualPadHasAccelerometer, pexlan_sports::AxisMap::sdl());
    const SDL_JoystickID pad = attachVirtualPad();
    handleQueuedEvents(controllers);
    pushUntilTheCut(pad);
    handleQueuedEvents(controllers);
    // No quit is pushed. Only the detach can close the stroke, and the session must drop the
    // controller.
    detach(pad);
    handleQueuedEvents(controllers);
    ASSERT_EQ(session.trackedControllers(), 0u);
    expectTheCutStroke(out.text());
}

TEST_F(LiveSdl, TerminalShowsEventLinesAndTheSummary) {
    pushSession("mixed_session.csv");
    TemporaryFile out;
    // Default options give the terminal output, which has event lines and a summary but no CSV
    // header.
    ASSERT_EQ(runLive(LiveOptions(), out.get(), virtualPadHasAccelerometer), 0);
    const std::string shown = out.text();
    for (const char* part :
         {"#1 pexlan virtual pad (sdl) connected", "repeat  0.39 s  peak 2.56 g  samples 436-474",
          "1249 reports at 238.7 Hz, 0 dropped", "523 samples at 100 Hz",
          "events: side- 1 side+ 1 lift- 1 lift+ 2 thrust 1 repeat 1"}) {
        EXPECT_NE(shown.find(part), std::string::npos) << part << " in\n" << shown;
    }
    EXPECT_EQ(shown.find("controller,action"), std::string::npos) << shown;
}

// The recording holds the reports as SDL gave them, in its axes and m/s^2,
// and says so, so that the replay maps each once, as the live session did.
TEST_F(LiveSdl, RecordingReplaysToTheEventsShownLive) {
    pushSession("mixed_session.csv");
    TemporaryFile out;
    LiveOptions options;
    options.output = LiveOptions::Output::Csv;
    options.recordPath = file("recording.csv").string();
    ASSERT_EQ(runLive(options, out.get(), virtualPadHasAccelerometer), 0);

    const std::string recorded = readFile(options.recordPath);
    const SensorReport first = renderAsSdlReports(sessionPath("mixed_session.csv")).front();
    char row[PEXLAN_SPORTS_RECORDING_ROW_BYTES];
    // Time in microseconds and acceleration in m/s², as SDL reports them, so the expected first
    // row matches what the recorder writes.
    const PexlanSportsRecordingFormat inMs2 = {PEXLAN_SPORTS_TIME_US, PEXLAN_SPORTS_ACCEL_MS2,
                                               nullptr};
    pexlan_sports_recording_format_row(&inMs2, static_cast<std::int64_t>(first.timeUs),
                                       first.metresPerSecond2[0], first.metresPerSecond2[1],
                                       first.metresPerSecond2[2], row, sizeof row);
    // The recording must start with its axes name, then the column names, then the first report
    // unconverted.
    const std::string start = std::string("# axes: sdl\nt_us,x_ms2,y_ms2,z_ms2\n") + row;
    EXPECT_EQ(recorded.substr(0, start.size()), start);

    // Replay is given --resample 100 so it rebuilds the 100 Hz samples the live session tracked.
    const std::string replayed = replayEvents("--resample 100", options.recordPath);
    const std::vector<std::string> event = {"action",           "first_sample",    "last_sample",
                                            "peak_deviation_g", "peak_abs_lift_g", "first_t_us",
                                            "last_t_us"};
    const std::vector<std::string> live = columns(out.text(), event);
    // mixed_session gives seven events. All seven columns, times included, must match replay's.
    EXPECT_EQ(live.size(), 7u);
    EXPECT_EQ(columns(replayed, event), live);
}

TEST_F(LiveSdl, RecordingToAFifoStreamsWhatAFileGets) {
    LiveOptions options;
    options.output = LiveOptions::Output::Csv;
    options.recordPath = file("recording.csv").string();
    // The first run records to a regular file, which serves as the reference for the FIFO run.
    pushSession("mixed_session.csv");
    TemporaryFile out;
    ASSERT_EQ(runLive(options, out.get(), virtualPadHasAccelerometer), 0);

    options.recordPath = file("recording.fifo").string();
    ASSERT_EQ(::mkfifo(options.recordPath.c_str(), 0600), 0);
    std::string streamed;
    // The reader must be running before runLive opens the FIFO, since opening a FIFO for writing
    // waits for a reader.
    std::thread reader([&] { streamed = readFile(options.recordPath); });
    pushSession("mixed_session.csv");
    const int status = runLive(options, out.get(), virtualPadHasAccelerometer);
    reader.join();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(streamed, readFile(file("recording.csv")));
    // The FIFO must still be a FIFO afterwards, not replaced by a regular file.
    EXPECT_TRUE(std::filesystem::is_fifo(options.recordPath));
}

TEST_F(LiveSdl, RecordingThatCannotBeWrittenFailsWithStatus1) {
    pushSession("mixed_session.csv");
    TemporaryFile out;
    LiveOptions options;
    options.output = LiveOptions::Output::Csv;
    // On Linux every write to /dev/full fails, so the recording cannot be written.
    options.recordPath = "/dev/full";
    testing::internal::CaptureStderr();
    const int status = runLive(options, out.get(), virtualPadHasAccelerometer);
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_NE(messages.find("pexlan-live: /dev/full: write failed"), std::string::npos) << messages;
}

TEST_F(LiveSdl, ControllerWithoutAccelerometerGetsTheExplainedMessage) {
    attachVirtualPad();  // SDL 2.26's virtual controllers have no sensors
    TemporaryFile out;
    LiveOptions options;
    options.output = LiveOptions::Output::Csv;
    options.durationSeconds = 0.2;
    testing::internal::CaptureStderr();
    // No accelerometer predicate is passed, so the virtual pad, which has no sensors, does not
    // count. The 0.2 s duration bounds the wait.
    const int status = runLive(options, out.get());
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, exitNoController);
    for (const char* part : {"no game controller with an accelerometer", virtualName, "/dev/hidraw",
                             "steam-devices", "Bluetooth", "SDL 2.26", "DualShock 4"}) {
        EXPECT_NE(messages.find(part), std::string::npos) << part << " in\n" << messages;
    }
}

TEST_F(LiveSdl, CheckAxesSaysWhichMapToPass) {
    const SDL_JoystickID pad = attachVirtualPad();
    // The poses are rendered as a pad using SDL's own map would report them.
    for (const SensorReport& report : posesAsReports(pexlan_sports::AxisMap::sdl())) {
        pushReport(pad, report);
    }
    LiveOptions options;
    options.checkAxes = true;
    options.durationSeconds = 60;  // in case the check never ends
    std::string error;
    // A wrong map is passed on purpose. The check must name SDL's, "-x,+z,+y".
    ASSERT_TRUE(parseAxisMap("+x,-z,+y", options.axes, error)) << error;
    TemporaryFile out;
    EXPECT_EQ(runLive(options, out.get(), virtualPadHasAccelerometer), 0);
    const std::string said = out.text();
    for (const char* part :
         {"Checking the axes of pexlan virtual pad (sdl)", "pexlan virtual pad 1/3 Lay it flat",
          "got it: gravity along its +y axis", "3/3", "Pass --axes -x,+z,+y instead"}) {
        EXPECT_NE(said.find(part), std::string::npos) << part << " in\n" << said;
    }
}

TEST(LiveDisplayTerminal, RedrawsTheLiveLinesBelowEachNewLine) {
    TemporaryFile out;
    LiveDisplay display(out.get(), LiveDisplay::Style::Terminal);
    const std::vector<ControllerStatus> pads = {
        {1, "DualSense", "sdl", 1000.4, 0.5f, -0.25f, 0, 3.2, 0.4},
        {3, "Joy-Con (L)", "sdl", 200, 0, 0, 5, 12, 6.6}};
    display.status(pads);
    pexlan_sports::Event thrust{
        pexlan_sports::EventPhase::onset, 5, 40, 40, 400000, 400000, 1.5f, 0};
    display.event({3, "Joy-Con (L)", thrust}, "{}");  // onsets are not shown
    // The end event is shown as 0.09 s, which matches samples 40 to 48 counted inclusively at 100
    // Hz, not the 80 ms between its times.
    thrust = {pexlan_sports::EventPhase::end, 5, 40, 48, 400000, 480000, 2.5f, 0};
    display.event({3, "Joy-Con (L)", thrust}, "{}");
    const std::string header =
        "#    controller          reports  pitch (deg)   roll (deg)     action age/delay\n";
    const std::string first =
        "#1   DualSense           1000 Hz  pitch  +28.6  roll   -14.3  none      3/0   ms\n";
    const std::string second =
        "#3   Joy-Con (L)          200 Hz  pitch   +0.0  roll    +0.0  thrust   12/7   ms\n";
    for (const std::string& line : {header, first, second}) {
        // Each line must fit 80 columns plus its newline.
        EXPECT_LE(line.size(), 81u) << "80 columns and the line end: " << line;
    }
    // After the three status lines, ESC[3F moves up three lines and ESC[J clears to the end. The
    // event line is then written, and the status redrawn below it.
    EXPECT_EQ(out.text(), header + first + second + "\033[3F\033[J" +
                              "#3   Joy-Con (L)        thrust  0.09 s  peak 2.50 g  "
                              "samples 40-48\n" +
                              header + first + second);
}

struct AxisCheckCase {
    const char* source;      // "sdl" or "dsu", with its default map
    const char* deviceAxes;  // the map that the poses should lead to
    const char* verdict;     // a part of what the check says
};

// ctest lists each case by its map, not by a dump of its bytes.
void PrintTo(const AxisCheckCase& c, std::ostream* out) {
    *out << c.source << " " << c.deviceAxes;
}

class AxisCheckPoses : public ::testing::TestWithParam<AxisCheckCase> {};

// The poses of a device whose axes relate to the tracker's as `deviceAxes`
// says, as its source reports them: SDL in m/s^2; a DSU server in g, with
// the opposite sign.
TEST_P(AxisCheckPoses, SaysWhetherTheMapIsRight) {
    const AxisCheckCase& c = GetParam();
    // A DSU source reports in g, so its reports are converted and checked against the dsu default
    // map.
    const bool dsu = std::string(c.source) == "dsu";
    pexlan_sports::AxisMap device;
    std::string error;
    ASSERT_TRUE(parseAxisMap(c.deviceAxes, device, error)) << error;
    TemporaryFile out;
    AxisCheck check(out.get());
    ControllerInfo info;
    info.identity = "test:1";
    info.name = "pad";
    info.source = c.source;
    info.axes = dsu ? pexlan_sports::AxisMap::dsu() : pexlan_sports::AxisMap::sdl();
    // The controller is added before any report, so the check knows its source and default map.
    check.controllerAdded(1, info);
    for (SensorReport report : posesAsReports(device)) {
        if (dsu) {
            for (float& value : report.metresPerSecond2) {
                // Converts m/s² to g and flips the sign: 9.80665 m/s² becomes -1.
                value = static_cast<float>(-value / standardGravity);
            }
        }
        check.accelerometerReport(1, static_cast<std::int64_t>(report.timeUs),
                                  report.metresPerSecond2);
    }
    // The poses end once the third long hold is over, so the check must have finished by then.
    ASSERT_TRUE(check.done()) << out.text();
    EXPECT_NE(check.verdicts().find(c.verdict), std::string::npos) << check.verdicts();
}

INSTANTIATE_TEST_SUITE_P(
    Controllers, AxisCheckPoses,
    ::testing::Values(AxisCheckCase{"sdl", "-x,+z,+y", "the axes are right: --axes -x,+z,+y"},
                      AxisCheckCase{"sdl", "+x,-z,+y", "Pass --axes +x,-z,+y instead"},
                      AxisCheckCase{"sdl", "+z,+x,+y", "Pass --axes +z,+x,+y instead"},
                      AxisCheckCase{"dsu", "-x,+z,+y", "the axes are right: --dsu-axes"},
                      AxisCheckCase{"dsu", "+z,+x,+y",
                                    "Pass --dsu-axes +z,+x,+y:opposite instead"}));

struct RecordingPathCase {
    const char* file;
    int player;
    int connection;
    const char* expected;  // null: not recorded
};

TEST(Recordings, EachPlayerAndConnectionGoesBesideTheFile) {
    // The player suffix -pN is added for players from 2 up, and -pP-C for connections from 2 up.
    // Either suffix goes before the last extension; dots in folders and a leading dot do not
    // count.
    const RecordingPathCase cases[] = {
        {"session.csv", 1, 1, "session.csv"},
        {"session.csv", 2, 1, "session-p2.csv"},
        {"session.csv", 1, 2, "session-p1-2.csv"},
        {"out/take.1/session", 3, 1, "out/take.1/session-p3"},
        {"/tmp/.hidden", 2, 1, "/tmp/.hidden-p2"},
        {"a.b.csv", 2, 3, "a.b-p2-3.csv"},
        {"/dev/null", 1, 1, "/dev/null"},  // player 1 goes where asked, even to a device
        {"/dev/null", 2, 1, nullptr},      // nothing goes beside a device
        {"/dev/null", 1, 2, nullptr},
    };
    for (const RecordingPathCase& c : cases) {
        const std::optional<std::string> path = recordingPath(c.file, c.player, c.connection);
        if (c.expected == nullptr) {
            EXPECT_FALSE(path) << c.file << " " << c.player << " " << c.connection;
        } else {
            EXPECT_EQ(path.value_or("(none)"), c.expected);
        }
    }
}

// A recording holds each report as its source gave it, under the map the
// source's session applies and the units that map takes, its time as the
// signed microseconds it is.
TEST(ReportRecorder, WritesReportsAsGivenUnderTheirMapAndUnits) {
    const struct {
        pexlan_sports::AxisMap axes;
        const char* header;
    } cases[] = {
        {pexlan_sports::AxisMap::sdl(), "# axes: sdl\nt_us,x_ms2,y_ms2,z_ms2\n"},
        {pexlan_sports::AxisMap::dsu(), "# axes: dsu\nt_us,x,y,z\n"},
        {pexlan_sports::AxisMap::browser().opposite(),
         "# axes: browser:opposite\nt_us,x_ms2,y_ms2,z_ms2\n"},
    };
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("pexlan_recorder_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "recording.csv").string();
    // The values go in unconverted: 9.80665 comes out as written, and -0.0 keeps its sign as "-0".
    const float values[3] = {0.1f, -9.80665f, -0.0f};
    for (const auto& c : cases) {
        ReportRecorder recorder(path);
        // The empty callback keeps the recorder's messages out of the test output.
        recorder.tellThrough([](const std::string&) {});
        recorder.start(c.axes);
        // A negative device time is written as signed microseconds, -20000.
        recorder.add(-20000, values);
        ASSERT_TRUE(recorder.commit());
        EXPECT_EQ(readFile(path), std::string(c.header) + "-20000,0.1,-9.80665,-0\n");
    }
    std::filesystem::remove_all(folder);
}

// The delay is each report's excess over the quickest offset between the
// device's clock and this machine's seen until then; the age, the time since
// the latest report.
TEST(ReportTiming, DelayIsTheExcessOverTheQuickestReport) {
    ReportTiming timing;
    // Before any report the age is 0, whatever the current time.
    EXPECT_EQ(timing.ageUs(5000), 0);
    const std::int64_t offset = 1000000;  // the clocks' unknown difference
    // The offsets come to 2000, 500 and 4500 µs over the clock difference. Against the quickest so
    // far, the excesses are 0, 0 (a new quickest) and 4500 - 500 = 4000, and their mean is 1333.
    timing.add(0, offset + 2000);
    timing.add(10000, offset + 10000 + 500);  // the quickest so far
    timing.add(20000, offset + 20000 + 4500);
    EXPECT_EQ(timing.takeDelayUs(), (0 + 0 + 4000) / 3);
    EXPECT_EQ(timing.takeDelayUs(), (0 + 0 + 4000) / 3) << "kept when no report came";
    // The latest report arrived at offset + 24500, so at offset + 30000 its age is 5500.
    EXPECT_EQ(timing.ageUs(offset + 30000), 30000 - 24500);
    // A hostile device time must not overflow.
    timing.add(std::numeric_limits<std::int64_t>::min(), offset + 40000);
    // Only termination matters here: the result of the extreme time is not checked.
    timing.takeDelayUs();
}

// A recording names its map so that it reads back to the same rotation and
// sign: by name where it has one, else as signed axes.
TEST(AxisText, NamesEachMapSoThatItReadsBack) {
    pexlan_sports::AxisMap custom;
    const int sourceAxis[3] = {0, 2, 1};
    const int sign[3] = {-1, 1, 1};
    // Source axes 0, 2, 1 with signs -1, 1, 1 and 1 unit per g. This is SDL's rotation, and its
    // name is the signed text.
    ASSERT_EQ(pexlan_sports::AxisMap::custom(sourceAxis, sign, 1.0, custom),
              pexlan_sports::InputStatus::ok);
    const int turned[3] = {1, 0, 2};
    pexlan_sports::AxisMap turnedMap;
    ASSERT_EQ(pexlan_sports::AxisMap::custom(turned, sign, standardGravity, turnedMap),
              pexlan_sports::InputStatus::ok);
    const struct {
        pexlan_sports::AxisMap map;
        const char* name;
    } cases[] = {
        {pexlan_sports::AxisMap::remote(), "remote"},
        {pexlan_sports::AxisMap::sdl(), "sdl"},
        {pexlan_sports::AxisMap::dsu(), "dsu"},
        {pexlan_sports::AxisMap::browser(), "browser"},
        {pexlan_sports::AxisMap::android(), "browser"},  // the same map
        {pexlan_sports::AxisMap::browser().opposite(), "browser:opposite"},
        {pexlan_sports::AxisMap::ios(), "ios"},
        {custom, "-x,+z,+y"},  // SDL's rotation in g: a DSU server's without its sign
        {turnedMap.opposite(), "-y,+x,+z:opposite"},
    };
    for (const auto& c : cases) {
        const std::string name = axisMapName(c.map);
        EXPECT_EQ(name, c.name);
        pexlan_sports::AxisMap read;
        std::string error;
        // The units per g are passed along because a name such as "-x,+z,+y" does not carry them.
        ASSERT_TRUE(parseAxisMap(name, read, error, c.map.unitsPerG())) << name << ": " << error;
        EXPECT_EQ(axisMapText(read), axisMapText(c.map)) << name;
        EXPECT_EQ(read.unitsPerG(), c.map.unitsPerG()) << name;
    }
}

TEST(AxisText, ReadsSignedAxesAndRefusesMirrors) {
    pexlan_sports::AxisMap map;
    std::string error;
    ASSERT_TRUE(parseAxisMap("sdl", map, error));
    EXPECT_EQ(axisMapText(map), "-x,+z,+y");
    ASSERT_TRUE(parseAxisMap("+y,-x,+z", map, error));
    EXPECT_EQ(axisMapText(map), "+y,-x,+z");
    // Refused: empty text, unsigned axes, an unknown axis, the wrong separator, a repeated axis,
    // and "+x,+y,-z". That last one flips a single axis, a mirror, whereas "+y,-x,+z" swaps two
    // axes and flips one, a rotation.
    for (const char* bad : {"", "x,y,z", "+x,+y,+q", "+x;+y;+z", "+x,+x,+z", "+x,+y,-z"}) {
        EXPECT_FALSE(parseAxisMap(bad, map, error)) << bad;
    }
    EXPECT_FALSE(parseAxisMap("+x,+y,-z", map, error));
    EXPECT_NE(error.find("mirror"), std::string::npos) << error;
}

}  // namespace
