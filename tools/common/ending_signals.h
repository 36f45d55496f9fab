// How the tools end on the signals that ask them to: SIGINT (Ctrl-C),
// SIGTERM, SIGHUP (the terminal went away), SIGQUIT (Ctrl-\) and SIGPIPE (the
// reader of an output went away).
//
// Each tool's main calls handleEndingSignals() first. From then on, such a
// signal makes the tool remove the temporary files its outputs registered and
// die of the signal, as it would have without a handler: a shell sees the
// same status, and nothing half-written is left beside the outputs.
//
// A tool with an event loop of its own can defer instead: the signal is then
// only noted, and the loop, which asks endingSignal() each time round, ends
// cleanly and finishes its outputs itself. A blocking system call in the
// handler's way is restarted, so no write is lost to EINTR.
//
// A signal the tool inherited as ignored (nohup's SIGHUP, SIGINT in a
// background job) stays ignored, as its parent wanted.
#ifndef PEXLAN_TOOLS_ENDING_SIGNALS_H
#define PEXLAN_TOOLS_ENDING_SIGNALS_H

#include <string>

namespace pexlan::tools {

void handleEndingSignals();

// From now on, ending signals are only noted.
void deferEndingSignals();

// The first ending signal noted since deferEndingSignals(), or 0.
int endingSignal();

// `path`, a temporary file the tool created, goes if the tool dies of an
// ending signal; until keepOnEndingSignal(path). From the main thread only.
void removeOnEndingSignal(const std::string& path);
void keepOnEndingSignal(const std::string& path);

}  // namespace pexlan::tools

#endif  // PEXLAN_TOOLS_ENDING_SIGNALS_H
