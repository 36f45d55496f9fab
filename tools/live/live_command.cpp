#include "live_command.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>

#include "axis_check.h"
#include "certificate.h"
#include "command_line.h"
#include "dsu_client.h"
#include "ending_signals.h"
#include "event_loop.h"
#include "game_events_server.h"
#include "live_loop.h"
#include "live_session.h"
#include "pairing.h"
#include "phone_server.h"
#include "recordings.h"
#include "udp_events.h"

namespace pexlan::live {

namespace {
constexpr std::int64_t finalWritesUs = 100000;  // for the last events to go out
const char* const waitingMessage =
    "waiting for a game controller with an accelerometer (Ctrl-C ends)";

int noController(const LiveOptions& options, const SdlControllers& controllers) {
    if (options.phones || !options.dsuServers.empty()) {
        std::fprintf(stderr, "pexlan-live: no controller connected:%s%s and SDL found none.\n",
                     options.phones ? " no phone joined," : "",
                     options.dsuServers.empty() ? "" : " no DSU server sent a controller,");
    }
    std::fprintf(stderr, "pexlan-live: %s",
                 noAccelerometerHelp(controllers.withoutAccelerometer()).c_str());
    return exitNoController;
}

LiveDisplay::Style displayStyle(LiveOptions::Output output) {
    switch (output) {
        case LiveOptions::Output::Terminal:
            return LiveDisplay::Style::Terminal;
        case LiveOptions::Output::Json:
            return LiveDisplay::Style::Json;
        case LiveOptions::Output::Csv:
            break;
    }
    return LiveDisplay::Style::Plain;
}

// What the session's sources and outputs on the network need: made before
// the session starts, so that a bad address fails at once.
struct Network {
    std::vector<std::unique_ptr<bridge::UdpEvents>> udp;
    std::vector<bridge::SocketAddress> dsuServers;
    std::vector<std::unique_ptr<bridge::DsuClient>> dsu;
    std::unique_ptr<bridge::PhoneServer> phones;
    std::unique_ptr<bridge::GameEventsServer> games;
};

bool hasPage(const std::string& folder) {
    struct stat info {};
    return ::stat((folder + "/index.html").c_str(), &info) == 0;
}

// Where the page was looked for, and how to give one, for a phone that
// opens the address would get nothing.
void tellNoPage(const std::string& folder, bool given,
                const std::function<void(const std::string&)>& tell) {
    tell("phones: no browser page at " + folder +
         (given ? " (--site)" : ", where pexlan-live looks for it") +
         ": a phone that opens the address gets nothing");
    tell(
        "phones: give the page with --site FOLDER, a build's web/site "
        "(-DPEXLAN_SPORTS_BUILD_WEB=ON); apps that speak the phones' protocol can still "
        "connect");
}

// The addresses a phone opens, the first also as a QR code: the one
// listened on, or else every address of this machine on a network.
std::string phoneInstructions(const std::string& listened, int port, const std::string& code) {
    std::vector<std::string> hosts =
        listened.empty() ? bridge::networkAddresses() : std::vector<std::string>{listened};
    if (hosts.empty()) {
        hosts.emplace_back("localhost");
    }
    const auto address = [&](const std::string& host) {
        return "https://" + host + ":" + std::to_string(port) + "/?mode=controller&code=" + code;
    };
    std::string text;
    for (const std::string& host : hosts) {
        text += "phones: open " + address(host) + '\n';
    }
    return text + bridge::qrText(address(hosts.front()));
}

// --phones: listens beyond loopback, which the user is told.
// `tell` shows a message to the user.
bool startPhones(const LiveOptions& options, bridge::EventLoop& loop, ControllerSink& sink,
                 const std::function<void(const std::string&)>& tell, Network& network) {
    std::string error;
    const std::string folder = bridge::configFolder();
    const std::optional<bridge::CertificateFiles> certificate =
        folder.empty() ? std::nullopt : bridge::serverCertificate(folder, error);
    if (!certificate) {
        std::fprintf(stderr, "pexlan-live: --phones: %s\n",
                     folder.empty() ? "neither XDG_CONFIG_HOME nor HOME is set" : error.c_str());
        return false;
    }
    bridge::PhoneServerSettings settings;
    settings.port = options.phonesPort;
    settings.address = options.phonesAddress;
    const std::string site =
        options.siteFolder.empty() ? installedSiteFolder() : options.siteFolder;
    settings.siteFolder = site;
    settings.certificate = certificate->certificate;
    settings.key = certificate->key;
    settings.pairingCode = bridge::pairingCode();
    if (settings.pairingCode.empty()) {
        std::fprintf(stderr, "pexlan-live: --phones: cannot read random bytes for a code\n");
        return false;
    }
    const bool page = hasPage(settings.siteFolder);
    if (!page) {
        settings.siteFolder.clear();
    }
    network.phones = std::make_unique<bridge::PhoneServer>(loop, sink, settings);
    if (!network.phones->start(error)) {
        std::fprintf(stderr, "pexlan-live: --phones: %s\n", error.c_str());
        return false;
    }
    if (certificate->made) {
        tell("phones: made a self-signed certificate in " + folder +
             "; each phone asks once to accept it");
    }
    if (!page) {
        tellNoPage(site, !options.siteFolder.empty(), tell);
    }
    const std::string where = options.phonesAddress.empty()
                                  ? "every network interface, port "
                                  : options.phonesAddress + " only, port ";
    tell("phones: listening on " + where + std::to_string(network.phones->port()) +
         " (--phones): only a phone with the pairing code can join");
    tell(phoneInstructions(options.phonesAddress, network.phones->port(), settings.pairingCode));
    return true;
}

bool startGames(const LiveOptions& options, bridge::EventLoop& loop, LiveSession& session,
                LiveDisplay& display, Network& network) {
    network.games = std::make_unique<bridge::GameEventsServer>(loop, *options.gamesPort);
    std::string error;
    if (!network.games->start(error)) {
        std::fprintf(stderr, "pexlan-live: --ws: %s\n", error.c_str());
        return false;
    }
    session.addListener(*network.games);
    display.message("browser games: events at ws://127.0.0.1:" +
                    std::to_string(network.games->port()) + "/events");
    return true;
}

void reportPhones(const Network& network) {
    if (!network.phones) {
        return;
    }
    const bridge::PhoneServer::Counters& c = network.phones->counters();
    std::fprintf(
        stderr,
        "pexlan-live: phones: %llu connections, %llu paired, %llu refused, %llu messages "
        "dropped, %llu reports\n",
        static_cast<unsigned long long>(c.connections), static_cast<unsigned long long>(c.paired),
        static_cast<unsigned long long>(c.refused), static_cast<unsigned long long>(c.dropped),
        static_cast<unsigned long long>(c.reports));
}

bool resolveDsu(const LiveOptions& options, Network& network) {
    for (const std::string& server : options.dsuServers) {
        std::string error;
        const std::optional<bridge::SocketAddress> address =
            bridge::resolveUdp(server, bridge::dsu::defaultPort, error);
        if (!address) {
            std::fprintf(stderr, "pexlan-live: --dsu %s: %s\n", server.c_str(), error.c_str());
            return false;
        }
        network.dsuServers.push_back(*address);
    }
    return true;
}

// Subscribes to every DSU server; their controllers then come and go as
// the servers say.
bool startDsu(const LiveOptions& options, bridge::EventLoop& loop, ControllerSink& sink,
              Network& network) {
    for (const bridge::SocketAddress& server : network.dsuServers) {
        network.dsu.push_back(
            std::make_unique<bridge::DsuClient>(loop, sink, server, options.dsuAxes));
        std::string error;
        if (!network.dsu.back()->start(error)) {
            std::fprintf(stderr, "pexlan-live: --dsu %s: %s\n", server.text.c_str(), error.c_str());
            return false;
        }
    }
    return true;
}

// What each DSU server sent, and what of it was refused.
void reportDsu(const Network& network) {
    for (const auto& client : network.dsu) {
        const bridge::DsuClient::Counters& c = client->counters();
        std::fprintf(
            stderr, "pexlan-live: DSU server %s: %llu packets, %llu refused, %llu reports\n",
            client->server().c_str(), static_cast<unsigned long long>(c.packets),
            static_cast<unsigned long long>(c.refused), static_cast<unsigned long long>(c.reports));
    }
}

bool startUdp(const LiveOptions& options, Network& network) {
    for (const std::string& target : options.udpTargets) {
        std::string error;
        const std::optional<bridge::SocketAddress> address = bridge::resolveUdp(target, 0, error);
        if (address) {
            network.udp.push_back(std::make_unique<bridge::UdpEvents>(*address));
            error = network.udp.back()->error();
        }
        if (!address || !network.udp.back()->isOpen()) {
            std::fprintf(stderr, "pexlan-live: --udp %s: %s\n", target.c_str(), error.c_str());
            return false;
        }
    }
    return true;
}

int checkAxes(const LiveOptions& options, std::FILE* out, bridge::EventLoop& loop,
              SdlControllers::AccelerometerSwitch accelerometerSwitch) {
    tools::deferEndingSignals();  // a signal ends the check as SDL_QUIT does
    AxisCheck check(out);
    Network network;
    bridge::logNetworkErrors(true);
    const bool started =
        resolveDsu(options, network) && startDsu(options, loop, check, network) &&
        (!options.phones || startPhones(options, loop, check, writeToStandardError, network));
    bridge::logNetworkErrors(false);
    if (!started) {
        return exitNetworkFailed;
    }
    SdlControllers controllers(check, accelerometerSwitch, options.axes);
    std::fprintf(out, "%s\n", waitingMessage);
    runLoop(loop, controllers, check, options.durationSeconds);
    loop.close();  // while the sources it calls exist
    if (check.done()) {
        return tools::exitSuccess;
    }
    if (!controllers.foundAccelerometer()) {
        return noController(options, controllers);
    }
    std::fprintf(stderr, "pexlan-live: the check ended before the three poses were held\n");
    return exitCheckIncomplete;
}

int track(const LiveOptions& options, std::FILE* out, bridge::EventLoop& loop,
          SdlControllers::AccelerometerSwitch accelerometerSwitch) {
    std::unique_ptr<Recordings> recordings;
    if (!options.recordPath.empty()) {
        recordings = std::make_unique<Recordings>(options.recordPath);
        if (!tools::reportedOpen("pexlan-live", recordings->first().output())) {
            return tools::exitOutputFailed;
        }
    }
    Network network;
    if (!startUdp(options, network) || !resolveDsu(options, network)) {
        return exitNetworkFailed;
    }
    // From here on a signal ends the session cleanly, recordings committed.
    tools::deferEndingSignals();
    LiveDisplay display(out, displayStyle(options.output));
    if (recordings) {
        recordings->tellThrough([&display](const std::string& text) { display.warning(text); });
    }
    LiveSession session(display, recordings.get());
    for (const auto& udp : network.udp) {
        session.addListener(*udp);
    }
    const auto showMessage = [&display](const std::string& text) { display.message(text); };
    bridge::logNetworkErrors(true);
    const bool started =
        startDsu(options, loop, session, network) &&
        (!options.phones || startPhones(options, loop, session, showMessage, network)) &&
        (!options.gamesPort || startGames(options, loop, session, display, network));
    // A stranger's failed handshake must not write to the terminal.
    bridge::logNetworkErrors(false);
    if (!started) {
        return exitNetworkFailed;
    }
    if (network.phones) {
        session.addListener(*network.phones);
    }
    SdlControllers controllers(session, accelerometerSwitch, options.axes);
    display.message(waitingMessage);
    runLoop(loop, controllers, session, options.durationSeconds);
    if (!session.anyConnected()) {
        loop.close();
        if (recordings) {
            recordings->discard();  // an empty recording is not published
        }
        return noController(options, controllers);
    }
    // The recordings first: what is written to the terminal, a pipe or the
    // network next may fail, and must not cost them.
    const bool recorded = !recordings || recordings->commit();
    session.finish();
    if (network.phones || network.games) {
        loop.drain(finalWritesUs);  // the last events to phones and games
    }
    if (network.phones) {
        network.phones->quiet();
    }
    loop.close();  // while the servers it calls exist
    reportDsu(network);
    reportPhones(network);
    return recorded ? tools::exitSuccess : tools::exitOutputFailed;
}
}  // namespace

std::string installedSiteFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return PEXLAN_LIVE_SITE_FOLDER;
    }
    return (program.parent_path() / PEXLAN_LIVE_SITE_FROM_PROGRAM).lexically_normal().string();
}

int runLive(const LiveOptions& options, std::FILE* out,
            SdlControllers::AccelerometerSwitch accelerometerSwitch) {
    const SdlGameControllers sdl;
    if (!sdl.started()) {
        std::fprintf(stderr, "pexlan-live: cannot start SDL's game controller support: %s\n",
                     sdl.error().c_str());
        return exitNoController;
    }
    bridge::EventLoop loop;
    if (!loop.started()) {
        std::fprintf(stderr, "pexlan-live: cannot start the event loop\n");
        return exitNetworkFailed;
    }
    return options.checkAxes ? checkAxes(options, out, loop, accelerometerSwitch)
                             : track(options, out, loop, accelerometerSwitch);
}

}  // namespace pexlan::live
