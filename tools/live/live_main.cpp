// pexlan-live: tracks game controllers' accelerometers live through SDL, one
// tracker per controller, and shows what they recognise.
#include <cstdio>
#include <optional>
#include <string>

#include "axis_text.h"
#include "command_line.h"
#include "ending_signals.h"
#include "live_command.h"
#include "terminal.h"

namespace {
using pexlan::live::LiveOptions;

const char* const helpFooter = R"(
Sources (any number of players at once, each in a slot of their own, which
a player who reconnects gets back):
  SDL        every game controller with an accelerometer that SDL can read,
             as it is plugged in or removed: DualShock 4 and DualSense (250 Hz
             over USB, DualSense about 1000 Hz over Bluetooth), Switch Pro
             Controller and Joy-Cons (200 Hz), Wii Remote (100 Hz).
  --dsu      every controller a DSU server (cemuhook protocol, UDP, default
             port 26760) serves, with its motion timestamps.
  --phones   phones, in the page's controller mode: the page is served over
             HTTPS on every network interface (the only option that listens
             beyond this machine; --phones-address 127.0.0.1 keeps it on
             this machine), with a self-signed certificate made once
             and kept in ~/.config/pexlan-sports; the terminal shows the
             address with a pairing code, as text and as a QR code, and only a
             phone with that code can join.
Each report is mapped to the tracker's axes and g, resampled to the
tracker's steady 100 Hz, and tracked.

Output (standard output):
  on a terminal  one live line per player (name, measured report rate, pitch
                 and roll in degrees, current action, the age of the latest
                 report and the transport delay beyond the quickest report's),
                 and each event above them as it ends; a summary per
                 connection at the end.
  --events, or when standard output is not a terminal: CSV, one line per
                 event as it ends:
                 player,action,action_code,first_sample,last_sample,
                 duration_samples,peak_deviation_g,peak_abs_lift_g,
                 first_t_us,last_t_us
                 Samples count from each connection's first report at 100 Hz;
                 times are on the controller's clock. Messages and the
                 summary go to standard error.
  --json         one JSON object per line for each event's onset and end:
                 {"type":"event","version":1,"player":1,"phase":"onset",
                 "action":"thrust",...} with the CSV's columns as fields
                 (docs/games.md has the schema).
--udp HOST:PORT sends each of those JSON objects as a datagram, at the onset
and at the end, to a game listening there; --ws PORT serves them to browser
games at ws://127.0.0.1:PORT/events. A phone gets its own player's events.

--record FILE writes player 1's reports to FILE and every other player's
beside it: session.csv, session-p2.csv, ...; a reconnection starts a new one
(session-p1-2.csv). Each holds the reports as the source gave them, under a
line `# axes: MAP` naming the map the player's tracker applies (sdl, dsu,
browser, ...) and a header naming the units: t_us, then x_ms2,y_ms2,z_ms2
(SDL's and phones' m/s^2) or x,y,z (a DSU server's g). Each replays to the
same events with `pexlan-replay --resample 100 --events FILE`. A regular
file is written as the session goes to FILE.partial beside it, put on disk
every second, and renamed to FILE when the session ends: after a kill -9, a
crash or a power cut, FILE.partial holds all but about the last second. An
existing FILE.partial is never overwritten. A FIFO gets the reports as they
come (and then only player 1's first connection is recorded). A write that
fails (a full disk) is reported at once; the session goes on, and the file
keeps the whole lines written before.

--axes: sdl (the default) is -x,+z,+y: the tracker's x, y and z are minus
SDL's x, SDL's z and SDL's y. --dsu-axes: dsu (the default) is the same
rotation in g with the opposite sign, a DualShock 4's convention.
--check-axes guides each player through three poses and tells which map
their controller needs.

Exit status: 0 done; 1 a recording could not be written (the message says
what was kept, and where); 2 bad arguments; 3 no controller with an
accelerometer was found (the message says how to fix it); 4 --check-axes
ended before the three poses; 5 a network source or output could not start.
Ctrl-C, SIGTERM, SIGHUP (the terminal closed), SIGQUIT and the reader of
standard output going away end a session cleanly: the recordings are
committed first, then the summary shown.

Examples:
  pexlan-live --duration 60 --record session.csv
  pexlan-live --dsu 127.0.0.1 --json
  pexlan-live --udp 127.0.0.1:9000
)";

// CLI11 validators for --axes (SDL's m/s^2) and --dsu-axes (g).
std::string checkAxisMap(const std::string& text) {
    pexlan_sports::AxisMap map;
    std::string error;
    return pexlan::live::parseAxisMap(text, map, error) ? std::string() : error;
}
std::string checkDsuAxisMap(const std::string& text) {
    pexlan_sports::AxisMap map;
    std::string error;
    return pexlan::live::parseAxisMap(text, map, error, 1.0) ? std::string() : error;
}
}  // namespace

// Only std::bad_alloc, or a CLI11 error in declaring the options (a bug), can
// leave main: std::terminate then ends the program, as it should.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
    pexlan::tools::handleEndingSignals();
    CLI::App app{
        "Tracks the accelerometers of game controllers and phones live, one player each, shows "
        "their pitch, roll and events, hands the events to games, and records each player's "
        "reports for replay.",
        "pexlan-live"};
    LiveOptions options;
    double duration = 0;
    std::string axes = "sdl";
    std::string dsuAxes = "dsu";
    bool csv = false;
    bool json = false;
    auto* events =
        app.add_flag("--events", csv, "Plain CSV event lines instead of the live display");
    auto* jsonFlag =
        app.add_flag("--json", json, "One JSON object per event onset and end")->excludes(events);
    auto* durationOption = app.add_option("--duration", duration, "Stop after SECONDS")
                               ->check(CLI::PositiveNumber)
                               ->type_name("SECONDS");
    auto* record =
        app.add_option("--record", options.recordPath,
                       "Write each player's reports to FILE (player 1) and files beside it, as "
                       "the source gave them")
            ->type_name("FILE")
            ->check(pexlan::tools::nonEmptyPath)
            ->check([](const std::string& path) {
                return path == "-" ? std::string(
                                         "standard output carries the display; give a "
                                         "file or a FIFO")
                                   : std::string();
            });
    app.add_option("--axes", axes, "Axis map from SDL's axes to the tracker's (default sdl)")
        ->type_name("sdl|MAP")
        ->check(CLI::Validator(checkAxisMap, ""));
    app.add_option("--dsu", options.dsuServers,
                   "Take the controllers of the DSU server at HOST (port 26760 unless given)")
        ->type_name("HOST[:PORT]");
    app.add_option("--dsu-axes", dsuAxes,
                   "Axis map from a DSU server's axes (g) to the tracker's (default dsu)")
        ->type_name("dsu|MAP")
        ->check(CLI::Validator(checkDsuAxisMap, ""));
    app.add_option("--udp", options.udpTargets, "Send each event as a JSON datagram to HOST:PORT")
        ->type_name("HOST:PORT");
    auto* phones =
        app.add_flag("--phones", options.phones,
                     "Serve the page over HTTPS on every interface and take phones' motion");
    app.add_option("--phones-port", options.phonesPort, "The phones' HTTPS port (default 8443)")
        ->check(CLI::Range(0, 65535))
        ->type_name("PORT");
    app.add_option("--phones-address", options.phonesAddress,
                   "Listen for phones on this IPv4 address of this machine only (127.0.0.1: "
                   "no other machine)")
        ->check(CLI::ValidIPV4)
        ->needs(phones)
        ->type_name("ADDRESS");
    app.add_option("--site", options.siteFolder,
                   "Serve the phones the page in FOLDER (default: share/pexlan-sports/site "
                   "beside pexlan-live's bin folder, where it is installed)")
        ->check(CLI::ExistingDirectory)
        ->type_name("FOLDER");
    int gamesPort = 0;
    auto* ws = app.add_option("--ws", gamesPort,
                              "Serve every event to browser games at ws://127.0.0.1:PORT/events")
                   ->check(CLI::Range(0, 65535))
                   ->type_name("PORT");
    app.add_flag("--check-axes", options.checkAxes,
                 "Check the axis maps with three poses of each controller")
        ->excludes(events)
        ->excludes(jsonFlag)
        ->excludes(record);
    app.footer(helpFooter);
    if (const std::optional<int> status = pexlan::tools::parseCommandLine(app, argc, argv)) {
        return *status;
    }
    if (durationOption->count() > 0) {
        options.durationSeconds = duration;
    }
    if (ws->count() > 0) {
        options.gamesPort = gamesPort;
    }
    std::string error;
    pexlan::live::parseAxisMap(axes, options.axes, error);
    pexlan::live::parseAxisMap(dsuAxes, options.dsuAxes, error, 1.0);
    options.output = json                                        ? LiveOptions::Output::Json
                     : csv || !pexlan::tools::isTerminal(stdout) ? LiveOptions::Output::Csv
                                                                 : LiveOptions::Output::Terminal;
    return pexlan::live::runLive(options, stdout);
}
