// What the tools print of events: the names of actions, and the counts per
// action, which count an event once, at its end.
#include "event_text.h"

#include <gtest/gtest.h>

namespace pexlan::tools {
namespace {

TEST(ActionTally, CountsSamplesAndEndedEventsPerAction) {
    ActionTally tally;
    const short actions[] = {0, 0, 3, 3, 7, -1};
    for (const short action : actions) {
        tally.addSample(action);
    }
    pexlan_sports::Event event{};
    event.action = 3;
    event.phase = pexlan_sports::EventPhase::onset;
    tally.addEvent(event);
    event.phase = pexlan_sports::EventPhase::end;
    tally.addEvent(event);
    EXPECT_EQ(tally.samples, 6u);
    EXPECT_EQ(tally.samplesPerAction[0], 2u);
    EXPECT_EQ(tally.samplesPerAction[3], 2u);
    EXPECT_EQ(tally.eventsPerAction[3], 1u);
    EXPECT_STREQ(actionName(6), "repeat");
    EXPECT_STREQ(actionName(7), "unknown");
}

}  // namespace
}  // namespace pexlan::tools
