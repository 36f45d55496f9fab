#include "ending_signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace pexlan::tools {

namespace {
constexpr std::array<int, 5> endingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
constexpr std::size_t maxTemporaries = 8;  // a tool has one or two outputs at a time

// Copies of the registered paths. Changed only while the ending signals are
// blocked, so the handler never finds one half-changed.
std::array<char*, maxTemporaries> temporaries{};
std::atomic<bool> deferring{false};
std::atomic<int> noted{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the handler may only touch lock-free atomics");

// Only async-signal-safe calls here.
void onEndingSignal(int signal) {
    if (deferring.load()) {
        int none = 0;
        noted.compare_exchange_strong(none, signal);
        return;
    }
    for (const char* path : temporaries) {
        if (path != nullptr) {
            unlink(path);
        }
    }
    // The signal stays blocked while its handler runs: raised again, it is
    // delivered with the default action as soon as the handler returns.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigaction(signal, &byDefault, nullptr);
    raise(signal);
}

sigset_t endingSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : endingSignals) {
        sigaddset(&set, signal);
    }
    return set;
}

// Holds the ending signals back for its lifetime.
class EndingSignalsBlocked {
  public:
    EndingSignalsBlocked() {
        const sigset_t set = endingSignalSet();
        pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    ~EndingSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
    EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;

  private:
    sigset_t previous_{};
};
}  // namespace

void handleEndingSignals() {
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    action.sa_mask = endingSignalSet();  // one handler at a time
    action.sa_flags = SA_RESTART;
    for (const int signal : endingSignals) {
        struct sigaction inherited {};
        if (sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler != SIG_IGN) {
            sigaction(signal, &action, nullptr);
        }
    }
}

void deferEndingSignals() {
    deferring.store(true);
}

int endingSignal() {
    return noted.load();
}

void removeOnEndingSignal(const std::string& path) {
    const EndingSignalsBlocked blocked;
    for (char*& slot : temporaries) {
        if (slot == nullptr) {
            slot = strdup(path.c_str());
            return;
        }
    }
}

void keepOnEndingSignal(const std::string& path) {
    const EndingSignalsBlocked blocked;
    for (char*& slot : temporaries) {
        if (slot != nullptr && path == slot) {
            std::free(slot);
            slot = nullptr;
            return;
        }
    }
}

}  // namespace pexlan::tools
