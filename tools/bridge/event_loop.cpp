#include "event_loop.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace pexlan::bridge {

namespace {
const char* const fdProtocolName = "pexlan-fd";

// What a watched descriptor's connection carries.
struct Watch {
    std::function<void()> onReadable;
};

void emitError(int, const char* line) {
    std::fprintf(stderr, "pexlan-live: network: %s", line);
}
}  // namespace

void logNetworkErrors(bool on) {
    lws_set_log_level(on ? LLL_ERR : 0, emitError);
}

EventLoop::Timer::Timer(std::function<void()> fire) : fire_(std::move(fire)) {
    node_.timer = this;
}

EventLoop::Timer::~Timer() {
    if (loop_ != nullptr) {
        loop_->cancel(*this);
    }
}

void EventLoop::Timer::fired(lws_sorted_usec_list_t* sul) {
    // sul is the first member of a standard-layout Node.
    reinterpret_cast<Node*>(sul)->timer->fire_();
}

EventLoop::EventLoop() {
    static const lws_protocols protocols[] = {
        {fdProtocolName, fdCallback, 0, 0, 0, nullptr, 0},
        {nullptr, nullptr, 0, 0, 0, nullptr, 0},
    };
    logNetworkErrors(true);
    lws_context_creation_info info{};
    info.options = LWS_SERVER_OPTION_EXPLICIT_VHOSTS | LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
    info.port = CONTEXT_PORT_NO_LISTEN;
    context_ = lws_create_context(&info);
    if (context_ == nullptr) {
        return;
    }
    lws_context_creation_info local{};
    local.port = CONTEXT_PORT_NO_LISTEN;
    local.protocols = protocols;
    local.vhost_name = "local";
    local_ = lws_create_vhost(context_, &local);
    if (local_ == nullptr) {
        lws_context_destroy(context_);
        context_ = nullptr;
    }
}

EventLoop::~EventLoop() {
    close();
}

void EventLoop::close() {
    if (context_ == nullptr) {
        return;
    }
    for (Timer* timer : scheduled_) {
        lws_sul_cancel(&timer->node_.sul);
        timer->loop_ = nullptr;
    }
    scheduled_.clear();
    lws_context_destroy(context_);
    context_ = nullptr;
}

void EventLoop::schedule(Timer& timer, std::int64_t delayUs) {
    if (context_ == nullptr) {
        return;
    }
    timer.loop_ = this;
    scheduled_.insert(&timer);
    lws_sul_schedule(context_, 0, &timer.node_.sul, Timer::fired, delayUs);
}

void EventLoop::cancel(Timer& timer) {
    if (timer.loop_ == this) {
        lws_sul_cancel(&timer.node_.sul);
        scheduled_.erase(&timer);
        timer.loop_ = nullptr;
    }
}

bool EventLoop::watch(int fd, std::function<void()> onReadable) {
    lws_sock_file_fd_type descriptor;
    descriptor.filefd = fd;
    lws* wsi = lws_adopt_descriptor_vhost(local_, LWS_ADOPT_RAW_FILE_DESC, descriptor,
                                          fdProtocolName, nullptr);
    if (wsi == nullptr) {
        return false;
    }
    // Freed when the connection closes, at the latest with the context.
    lws_set_opaque_user_data(wsi, new Watch{std::move(onReadable)});
    return true;
}

int EventLoop::fdCallback(lws* wsi, lws_callback_reasons reason, void*, void*, std::size_t) {
    auto* watch = static_cast<Watch*>(lws_get_opaque_user_data(wsi));
    switch (reason) {
        case LWS_CALLBACK_RAW_RX_FILE:
            if (watch != nullptr) {
                watch->onReadable();
            }
            return 0;
        case LWS_CALLBACK_RAW_CLOSE_FILE:
            delete watch;
            lws_set_opaque_user_data(wsi, nullptr);
            return 0;
        default:
            return 0;
    }
}

void EventLoop::stop() {
    stopped_ = true;
    if (context_ != nullptr) {
        lws_cancel_service(context_);
    }
}

void EventLoop::wakeNow() {
    if (context_ != nullptr) {
        lws_cancel_service(context_);
    }
}

void EventLoop::drain(std::int64_t us) {
    Timer end([this] { stop(); });
    stopped_ = false;
    schedule(end, us);
    run([] {});
}

void EventLoop::run(const std::function<void()>& afterWake) {
    while (!stopped_ && context_ != nullptr) {
        if (lws_service(context_, 0) < 0) {
            return;
        }
        afterWake();
    }
}

}  // namespace pexlan::bridge
