// Prints the events of a steady recording, one "x,y,z" sample per line in g
// (a header line is skipped), as a game would see them: each event's onset
// as soon as its first sample is tracked, and its end.
//
//   print_events < data/sessions/mixed_session.csv
#include <cstdio>
#include <memory>

#include "pexlan_sports_c.h"
#include "pexlan_sports_input.h"

int main() {
    // About 82 KB of state: keep it off the stack.
    std::unique_ptr<pexlan_sports::Session> session(new pexlan_sports::Session);
    auto print = [](const pexlan_sports::Event& e) {
        const char* name = pexlan_sports_action_name(e.action);
        if (e.phase == pexlan_sports::EventPhase::onset) {
            std::printf("sample %4llu: %s\n", static_cast<unsigned long long>(e.firstIndex), name);
        } else {
            std::printf("sample %4llu: %s ends, %llu samples, peak %.2f g\n",
                        static_cast<unsigned long long>(e.lastIndex), name,
                        static_cast<unsigned long long>(e.durationSamples()),
                        static_cast<double>(e.peakDeviation));
        }
    };
    char line[256];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        pexlan_sports::Report sample = {0, 0.0f, 0.0f, 0.0f};  // untimed: the stream is steady
        if (std::sscanf(line, "%f,%f,%f", &sample.x, &sample.y, &sample.z) == 3) {
            session->pushSteady(sample, print);
        }
    }
    session->finish(print);  // the event still open when the stream ends
    return 0;
}
