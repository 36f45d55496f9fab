// What the report rate does to the events: each bundled session rendered at
// several report rates (jittered timestamps, dropped reports, three phases),
// fed one report per call and through the adapter, against the steady feed.
// Prints one line per case and a summary per rate; the figures in
// docs/devices.md come from here.
//
// Usage: pexlan_input_rate_survey SESSION.csv...
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "session_feed.h"

namespace {

using pexlan::input_test::Event;

constexpr int reportRates[] = {60, 100, 200, 250, 1000};  // Hz
constexpr int phaseCount = 3;
constexpr double phases[phaseCount] = {0.0, 1.0 / 3, 2.0 / 3};  // share of a report period
constexpr int runsPerSession = 5 * phaseCount;  // five jitter and drop seeds per phase
constexpr double jitter = 0.3;                  // share of a report period
constexpr double drops = 0.05;                  // share of reports lost

struct Tally {
    int cases = 0;
    int unadaptedSame = 0;
    int adaptedSame = 0;
    double peakRatioSum = 0;  // adapted peak deviation / steady, summed over matched events
    int peakEvents = 0;
    double startShiftSumMs = 0;  // |adapted start - steady start|, ms
};

std::string basename(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void compareEvents(const std::vector<Event>& steady, const std::vector<Event>& adapted,
                   std::int64_t firstReportUs, Tally& tally) {
    for (std::size_t i = 0; i < steady.size(); ++i) {
        tally.peakRatioSum += adapted[i].peakDeviation / steady[i].peakDeviation;
        // Grid sample k lies at the first report's time + 10 ms * k.
        const double adaptedStartMs = (static_cast<double>(firstReportUs) / 1000.0) +
                                      10.0 * static_cast<double>(adapted[i].firstIndex);
        tally.startShiftSumMs +=
            std::fabs(adaptedStartMs - 10.0 * static_cast<double>(steady[i].firstIndex));
        ++tally.peakEvents;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SESSION.csv...\n", argv[0]);
        return 2;
    }
    std::printf("%-18s %6s %4s %7s %11s %9s\n", "session", "rate", "run", "steady", "per-report",
                "adapted");
    for (const int rate : reportRates) {
        Tally tally;
        for (int a = 1; a < argc; ++a) {
            const auto session = pexlan::input_test::loadSession(argv[a]);
            const auto steady = pexlan::input_test::steadyEvents(session);
            for (int run = 0; run < runsPerSession; ++run) {
                const pexlan::input_test::Rendering rendering{
                    rate, phases[run % phaseCount], jitter, drops, static_cast<std::uint64_t>(run)};
                const auto reports = pexlan::input_test::renderReports(session, rendering);
                const auto unadapted = pexlan::input_test::unadaptedEvents(reports);
                const auto adapted = pexlan::input_test::adaptedEvents(reports);
                const bool unadaptedSame = pexlan::input_test::sameActions(unadapted, steady);
                const bool adaptedSame = pexlan::input_test::sameActions(adapted, steady);
                ++tally.cases;
                tally.unadaptedSame += unadaptedSame;
                tally.adaptedSame += adaptedSame;
                if (adaptedSame) {
                    compareEvents(steady, adapted, reports.front().tUs, tally);
                }
                std::printf("%-18s %6d %4d %7zu %9zu%s %7zu%s\n", basename(argv[a]).c_str(), rate,
                            run, steady.size(), unadapted.size(), unadaptedSame ? " =" : " x",
                            adapted.size(), adaptedSame ? " =" : " x");
            }
        }
        std::printf(
            "== %4d Hz: same events as the steady feed: per report %d/%d, adapted %d/%d; "
            "adapted events: peak deviation %.1f %% of steady, start shift %.1f ms (mean)\n",
            rate, tally.unadaptedSame, tally.cases, tally.adaptedSame, tally.cases,
            tally.peakEvents ? 100.0 * tally.peakRatioSum / tally.peakEvents : 0.0,
            tally.peakEvents ? tally.startShiftSumMs / tally.peakEvents : 0.0);
    }
    return 0;
}
