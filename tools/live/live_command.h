// pexlan-live as a whole, below its command line: tests run it in the same
// process, with controllers and events of their own.
#ifndef PEXLAN_LIVE_LIVE_COMMAND_H
#define PEXLAN_LIVE_LIVE_COMMAND_H

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "pexlan_sports_input.h"
#include "sdl_controllers.h"

namespace pexlan::live {

constexpr int exitNoController = 3;     // no controller with an accelerometer was found
constexpr int exitCheckIncomplete = 4;  // --check-axes ended before the three poses
constexpr int exitNetworkFailed = 5;    // a source or output on the network could not start

struct LiveOptions {
    enum class Output { Terminal, Csv, Json };
    Output output = Output::Terminal;
    std::optional<double> durationSeconds;
    std::string recordPath;  // empty: no recording
    bool checkAxes = false;
    pexlan_sports::AxisMap axes = pexlan_sports::AxisMap::sdl();  // SDL's controllers
    std::vector<std::string> dsuServers;                          // HOST[:PORT] each
    pexlan_sports::AxisMap dsuAxes = pexlan_sports::AxisMap::dsu();
    std::vector<std::string> udpTargets;  // HOST:PORT each
    bool phones = false;                  // serve the page and take phones' motion
    int phonesPort = 8443;                // 0: any free port
    std::string phonesAddress;            // the one IPv4 address to listen on; empty: every one
    std::string siteFolder;               // the page's files; empty: where it is installed
    std::optional<int> gamesPort;         // the browser games' WebSocket; 0: any free port
};

// Where the page is installed: share/pexlan-sports/site under the prefix
// pexlan-live runs from.
std::string installedSiteFolder();

// Runs a session writing to `out`; messages go to standard error. Returns the
// exit status.
int runLive(const LiveOptions& options, std::FILE* out,
            SdlControllers::AccelerometerSwitch accelerometerSwitch =
                SdlControllers::switchOnAccelerometer);

}  // namespace pexlan::live

#endif  // PEXLAN_LIVE_LIVE_COMMAND_H
