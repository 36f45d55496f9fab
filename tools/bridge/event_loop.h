// pexlan-live's one event loop: libwebsockets' service loop, which sleeps in
// poll() until a socket has data or a timer is due. Servers add their
// vhosts to its context; plain sockets (DSU) are watched through it; timers
// pace the rest (SDL's pumping, redraws). Nothing wakes it otherwise, so an
// idle session costs almost nothing.
#ifndef PEXLAN_BRIDGE_EVENT_LOOP_H
#define PEXLAN_BRIDGE_EVENT_LOOP_H

#include <libwebsockets.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace pexlan::bridge {

class EventLoop {
  public:
    // A callback that the loop runs once, `delayUs` after schedule(); owned
    // by whoever schedules it, and cancelled when destroyed.
    class Timer {
      public:
        explicit Timer(std::function<void()> fire);
        ~Timer();
        Timer(const Timer&) = delete;
        Timer& operator=(const Timer&) = delete;

      private:
        friend class EventLoop;
        // Standard layout, the scheduler's list node first, so that the
        // scheduler's pointer leads back to the timer.
        struct Node {
            lws_sorted_usec_list_t sul;
            Timer* timer;
        };
        static void fired(lws_sorted_usec_list_t* sul);

        Node node_{};
        std::function<void()> fire_;
        EventLoop* loop_ = nullptr;  // while scheduled on a loop that is open
    };

    EventLoop();
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    bool started() const { return context_ != nullptr; }
    lws_context* context() const { return context_; }

    void schedule(Timer& timer, std::int64_t delayUs);
    void cancel(Timer& timer);

    // Calls onReadable each time `fd` has data, until the loop ends; the
    // loop then closes it.
    bool watch(int fd, std::function<void()> onReadable);

    // Runs until stop(); `afterWake` runs after every wake-up, whatever woke
    // the loop (a signal too).
    void run(const std::function<void()>& afterWake);
    // Ends run() at once, even from a timer, whose callback runs before the
    // loop's next wait.
    void stop();
    // Makes the wait under way, or the next one, return at once, so that
    // run() calls afterWake: for a timer whose work is done in afterWake. A
    // timer may fire inside the service call before it waits, and the wait
    // then lasts until something else happens.
    void wakeNow();
    bool stopped() const { return stopped_; }
    // Serves the sockets for `us` more, so that what is queued for them
    // (the last events) goes out.
    void drain(std::int64_t us);

    // Closes every connection and ends the loop: servers' callbacks run for
    // the last time here, so whatever they use must still exist. The
    // destructor closes it too, when not closed before.
    void close();

  private:
    static int fdCallback(lws* wsi, lws_callback_reasons reason, void* user, void* in,
                          std::size_t len);

    lws_context* context_ = nullptr;
    lws_vhost* local_ = nullptr;  // the vhost watched descriptors belong to
    bool stopped_ = false;
    std::set<Timer*> scheduled_;
};

// libwebsockets' messages on standard error, as "pexlan-live: ...", while
// servers start; quiet afterwards, when a stranger's bad handshake would
// otherwise write to the terminal.
void logNetworkErrors(bool on);

}  // namespace pexlan::bridge

#endif  // PEXLAN_BRIDGE_EVENT_LOOP_H
