#include "phone_server.h"

#include <chrono>
#include <string>
#include <vector>

#include "pairing.h"
#include "phone_messages.h"
#include "ws_connections.h"

namespace pexlan::bridge {

namespace {
const char* const motionPath = "/motion";
constexpr int helloTimeoutSeconds = 10;
constexpr int maxConnections = 16;
constexpr std::size_t maxQueuedToPhone = 64;  // events waiting for a slow phone
constexpr double messagesPerSecond = 240;     // a phone sends about 60
constexpr double messageBurst = 120;
constexpr double reportsPerSecond = 2000;  // a phone reports at 60 to 200 Hz
constexpr double reportBurst = 1024;
constexpr std::size_t rxBufferBytes = 2048;

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// At most `rate` a second, `burst` at once.
struct TokenBucket {
    double rate;
    double burst;
    double tokens;
    double last = steadySeconds();

    bool take(double amount) {
        const double now = steadySeconds();
        tokens = std::min(burst, tokens + (now - last) * rate);
        last = now;
        if (tokens < amount) {
            return false;
        }
        tokens -= amount;
        return true;
    }
};
}  // namespace

struct PhoneServer::Phone {
    explicit Phone(lws* connection) : wsi(connection) {}

    lws* wsi;
    bool paired = false;
    bool closing = false;  // refused: closes once its answer is written
    ControllerId id = 0;
    std::string phoneId;
    std::vector<std::uint8_t> message;  // the message being received
    bool discarding = false;            // the rest of an oversized message
    bool binary = false;
    TokenBucket messages{messagesPerSecond, messageBurst, messageBurst};
    TokenBucket reportTokens{reportsPerSecond, reportBurst, reportBurst};
    OutgoingText outgoing{maxQueuedToPhone};
};

PhoneServer::PhoneServer(EventLoop& loop, MotionSink& sink, PhoneServerSettings settings)
    : loop_(loop), sink_(sink), settings_(std::move(settings)) {
    protocols_[0] = {"pexlan-motion", callback, sizeof(Connection), rxBufferBytes, 0, this, 0};
    protocols_[1] = {nullptr, nullptr, 0, 0, 0, nullptr, 0};
    // The page's files; types lws does not know, so that the browser runs them.
    mimeTypes_[0] = {&mimeTypes_[1], nullptr, ".wasm", "application/wasm"};
    mimeTypes_[1] = {&mimeTypes_[2], nullptr, ".json", "application/json"};
    mimeTypes_[2] = {&mimeTypes_[3], nullptr, ".csv", "text/csv"};
    mimeTypes_[3] = {nullptr, nullptr, ".webmanifest", "application/manifest+json"};
    mount_.mountpoint = "/";
    mount_.mountpoint_len = 1;
    mount_.origin = settings_.siteFolder.c_str();
    mount_.def = "index.html";
    mount_.origin_protocol = LWSMPRO_FILE;
    mount_.extra_mimetypes = mimeTypes_;
}

PhoneServer::~PhoneServer() = default;

bool PhoneServer::start(std::string& error) {
    lws_context_creation_info info{};
    info.port = settings_.port;
    info.protocols = protocols_;
    info.mounts = settings_.siteFolder.empty() ? nullptr : &mount_;
    info.vhost_name = "phones";
    info.ssl_cert_filepath = settings_.certificate.c_str();
    info.ssl_private_key_filepath = settings_.key.c_str();
    info.alpn = "http/1.1";  // WebSockets over HTTP/1.1; no HTTP/2
    info.options = LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
    if (!settings_.address.empty()) {
        listenOn(info, settings_.address.c_str());
    }
    vhost_ = lws_create_vhost(loop_.context(), &info);
    if (vhost_ == nullptr) {
        error = settings_.address.empty()
                    ? "cannot listen on port " + std::to_string(settings_.port) +
                          " (in use, or the certificate unreadable)"
                    : "cannot listen on " + settings_.address + " port " +
                          std::to_string(settings_.port) +
                          " (in use, not an address of this machine, or the certificate "
                          "unreadable)";
        return false;
    }
    port_ = lws_get_vhost_listen_port(vhost_);
    return true;
}

int PhoneServer::callback(lws* wsi, lws_callback_reasons reason, void* user, void* in,
                          std::size_t len) {
    const lws_protocols* protocol = lws_get_protocol(wsi);
    if (user == nullptr || protocol == nullptr || protocol->user == nullptr) {
        return lws_callback_http_dummy(wsi, reason, user, in, len);
    }
    auto* server = static_cast<PhoneServer*>(protocol->user);
    return server->handle(wsi, reason, static_cast<Connection*>(user)->phone, in, len);
}

int PhoneServer::handle(lws* wsi, lws_callback_reasons reason, Phone*& phone, void* in,
                        std::size_t len) {
    switch (reason) {
        case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION:
            if (requestPath(wsi) != motionPath || open_ >= maxConnections) {
                ++counters_.refused;
                return 1;
            }
            return 0;
        case LWS_CALLBACK_ESTABLISHED:
            phone = new Phone(wsi);
            ++open_;
            ++counters_.connections;
            lws_set_timeout(wsi, PENDING_TIMEOUT_USER_OK, helloTimeoutSeconds);
            return 0;
        case LWS_CALLBACK_RECEIVE:
            if (phone != nullptr && !phone->closing) {
                receive(wsi, *phone, static_cast<const std::uint8_t*>(in), len);
            }
            return 0;
        case LWS_CALLBACK_SERVER_WRITEABLE:
            if (phone == nullptr) {
                return 0;
            }
            if (!phone->outgoing.writeOne(wsi)) {
                return -1;
            }
            if (phone->closing && phone->outgoing.empty()) {
                lws_close_reason(wsi, LWS_CLOSE_STATUS_POLICY_VIOLATION, nullptr, 0);
                return -1;
            }
            return 0;
        case LWS_CALLBACK_CLOSED:
            if (phone != nullptr) {
                leave(*phone);
                delete phone;
                phone = nullptr;
                --open_;
            }
            return 0;
        default:
            return lws_callback_http_dummy(wsi, reason, nullptr, in, len);
    }
}

// Gathers a message's fragments; a message over the largest a phone may
// send is dropped whole.
void PhoneServer::receive(lws* wsi, Phone& phone, const std::uint8_t* data, std::size_t size) {
    if (lws_is_first_fragment(wsi) != 0) {
        phone.message.clear();
        phone.discarding = false;
        phone.binary = lws_frame_is_binary(wsi) != 0;
    }
    if (!phone.discarding) {
        if (phone.message.size() + size > std::max(phone::maxFrameBytes, phone::maxHelloBytes)) {
            phone.discarding = true;
            phone.message.clear();
        } else {
            phone.message.insert(phone.message.end(), data, data + size);
        }
    }
    if (lws_is_final_fragment(wsi) == 0 || lws_remaining_packet_payload(wsi) > 0) {
        return;
    }
    if (phone.discarding && !phone.paired) {
        refuse(wsi, phone, phone::helloStatusText(phone::HelloStatus::tooLong));
        return;
    }
    if (phone.discarding || !phone.messages.take(1)) {
        ++counters_.dropped;
        return;
    }
    if (!phone.paired) {
        if (phone.binary) {
            refuse(wsi, phone, "the first message must be a hello");
            return;
        }
        hello(wsi, phone, std::string(phone.message.begin(), phone.message.end()));
        return;
    }
    if (!phone.binary) {
        ++counters_.dropped;  // nothing else is said in text yet
        return;
    }
    reports(phone, phone.message.data(), phone.message.size());
}

void PhoneServer::hello(lws* wsi, Phone& phone, const std::string& text) {
    phone::Hello hello;
    const phone::HelloStatus status = phone::parseHello(text, hello);
    if (status != phone::HelloStatus::ok) {
        refuse(wsi, phone, phone::helloStatusText(status));
        return;
    }
    if (!pairingCodeMatches(hello.code, settings_.pairingCode)) {
        // The page adds what to do; a reason is only the reason.
        refuse(wsi, phone, "wrong pairing code");
        return;
    }
    // The same phone, reloaded before its old connection was seen to close:
    // the old one ends, so that the phone gets its slot back.
    for (const auto& entry : streaming_) {
        if (entry.second->phoneId == hello.id) {
            Phone& old = *entry.second;
            leave(old);
            lws_set_timeout(old.wsi, PENDING_TIMEOUT_USER_OK, LWS_TO_KILL_ASYNC);
            break;
        }
    }
    lws_set_timeout(wsi, NO_PENDING_TIMEOUT, 0);
    phone.paired = true;
    phone.phoneId = hello.id;
    phone.id = newControllerId();
    ++counters_.paired;
    ControllerInfo info;
    info.identity = "phone:" + hello.id;
    info.name = hello.name.empty() ? "phone" : hello.name;
    info.source = "phone";
    info.axes = hello.axes;
    streaming_[phone.id] = &phone;
    sink_.controllerAdded(phone.id, info);
    phone.outgoing.push(wsi, phone::welcomeText(sink_.playerOf(phone.id)));
}

void PhoneServer::reports(Phone& phone, const std::uint8_t* data, std::size_t size) {
    phone::PhoneReport reports[phone::maxReportsPerFrame];
    std::size_t count = 0;
    if (phone::parseReportFrame(data, size, reports, count) != phone::FrameStatus::ok ||
        !phone.reportTokens.take(static_cast<double>(count))) {
        ++counters_.dropped;
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const float values[3] = {reports[i].x, reports[i].y, reports[i].z};
        sink_.accelerometerReport(phone.id, reports[i].tUs, values);
    }
    counters_.reports += count;
}

void PhoneServer::refuse(lws* wsi, Phone& phone, const std::string& reason) {
    ++counters_.refused;
    phone.closing = true;
    phone.outgoing.push(wsi, phone::refusedText(reason));
    lws_callback_on_writable(wsi);
}

void PhoneServer::leave(Phone& phone) {
    if (!phone.paired) {
        return;
    }
    phone.paired = false;
    streaming_.erase(phone.id);
    if (!quiet_) {
        sink_.controllerRemoved(phone.id);
    }
}

void PhoneServer::playerEvent(const PlayerEvent& event) {
    const auto found = streaming_.find(event.controller);
    if (found != streaming_.end()) {
        // A phone that does not read loses the events that do not fit in
        // its queue; the session never waits for it.
        found->second->outgoing.push(found->second->wsi, event.json);
    }
}

}  // namespace pexlan::bridge
