// End to end: the bundled sessions as devices at 200, 250 and 1000 Hz would
// report them (three phases, five seeds each, timestamps jittered by up to
// 30 % of a period, 5 % of reports lost) give, through the adapter, the
// events a steady 100 Hz feed of the session gives.
#include "session_feed.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

namespace pexlan::input_test {
namespace {

constexpr double jitter = 0.3;  // share of a report period
constexpr double drops = 0.05;  // share of reports lost
constexpr long startSlack = 2;  // samples an event's start may move
constexpr long endSlack = 5;    // samples its end may move: stillness decides it

struct SessionCase {
    const char* file;
    int reportHz;
};

// ctest lists each case by what it feeds, not by a dump of its bytes.
void PrintTo(const SessionCase& c, std::ostream* out) {
    *out << c.file << " at " << c.reportHz << " Hz";
}

class SessionThroughAdapter : public ::testing::TestWithParam<SessionCase> {};

TEST_P(SessionThroughAdapter, GivesTheSteadyFeedsEvents) {
    const SessionCase& c = GetParam();
    const std::vector<Vec3> session = loadSession(std::string(PEXLAN_SESSIONS_DIR) + "/" + c.file);
    const std::vector<Event> steady = steadyEvents(session);
    ASSERT_GE(steady.size(), 5u);
    const double phases[] = {0.0, 1.0 / 3, 2.0 / 3};
    for (std::uint64_t seed = 0; seed < 15; ++seed) {
        const Rendering rendering{c.reportHz, phases[seed % 3], jitter, drops, seed};
        const std::vector<Event> adapted = adaptedEvents(renderReports(session, rendering));
        ASSERT_TRUE(sameActions(adapted, steady)) << "seed " << seed;
        for (std::size_t i = 0; i < steady.size(); ++i) {
            EXPECT_LE(std::labs(static_cast<long>(adapted[i].firstIndex - steady[i].firstIndex)),
                      startSlack)
                << "seed " << seed << ", event " << i;
            EXPECT_LE(std::labs(static_cast<long>(adapted[i].lastIndex - steady[i].lastIndex)),
                      endSlack)
                << "seed " << seed << ", event " << i;
        }
    }
}

const SessionCase sessionCases[] = {
    {"mixed_session.csv", 200}, {"mixed_session.csv", 250}, {"mixed_session.csv", 1000},
    {"pump_workout.csv", 200},  {"pump_workout.csv", 250},  {"pump_workout.csv", 1000},
    {"tennis_rally.csv", 200},  {"tennis_rally.csv", 250},  {"tennis_rally.csv", 1000},
};

INSTANTIATE_TEST_SUITE_P(Sessions, SessionThroughAdapter, ::testing::ValuesIn(sessionCases),
                         [](const ::testing::TestParamInfo<SessionCase>& info) {
                             std::string name = info.param.file;
                             name = name.substr(0, name.find('.'));
                             return name + "_" + std::to_string(info.param.reportHz) + "Hz";
                         });

// Without the adapter, the same reports fed one per call mostly do not.
TEST(SessionWithoutAdapter, ReportsFedAsSamplesChangeTheEvents) {
    const std::vector<Vec3> session =
        loadSession(std::string(PEXLAN_SESSIONS_DIR) + "/mixed_session.csv");
    const std::vector<Event> steady = steadyEvents(session);
    const Rendering rendering{1000, 0.0, jitter, drops, 1};
    EXPECT_FALSE(sameActions(unadaptedEvents(renderReports(session, rendering)), steady));
}

}  // namespace
}  // namespace pexlan::input_test
