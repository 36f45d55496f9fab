#include "session_feed.h"

#include <cmath>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>

namespace pexlan::input_test {

std::vector<Vec3> loadSession(const std::string& path) {
    std::ifstream file(path);
    if (!file) {
        throw std::runtime_error("cannot open " + path);
    }
    std::string line;
    std::getline(file, line);  // x,y,z
    std::vector<Vec3> session;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        Vec3 v{};
        char comma = 0;
        if (fields >> v.x >> comma >> v.y >> comma >> v.z) {
            session.push_back(v);
        }
    }
    return session;
}

namespace {

double lerp(float a, float b, double fraction) {
    return a + (static_cast<double>(b) - a) * fraction;
}

// The session's motion at time t (us from its first sample), interpolated.
Vec3 sessionAt(const std::vector<Vec3>& session, double tUs) {
    const double position = tUs / sessionPeriodUs;
    const std::size_t i = static_cast<std::size_t>(position);
    const Vec3& a = session[i];
    const Vec3& b = session[i + 1 < session.size() ? i + 1 : i];
    const double fraction = position - static_cast<double>(i);
    return Vec3{static_cast<float>(lerp(a.x, b.x, fraction)),
                static_cast<float>(lerp(a.y, b.y, fraction)),
                static_cast<float>(lerp(a.z, b.z, fraction))};
}

struct Tracked {
    std::vector<short> actions;
    std::vector<float> deviations;

    void feed(PexlanSports& tracker, float x, float y, float z) {
        float deviation = 0, pitch = 0, roll = 0;
        short action = 0;
        tracker.pexlanSpors(x, y, z, deviation, action, pitch, roll);
        actions.push_back(action);
        deviations.push_back(deviation);
    }
};

}  // namespace

std::vector<pexlan_sports::Report> renderReports(const std::vector<Vec3>& session,
                                                 const Rendering& rendering) {
    std::mt19937_64 random(rendering.seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double periodUs = 1e6 / rendering.reportHz;
    const double endUs = static_cast<double>((session.size() - 1) * sessionPeriodUs);
    const double phaseUs = rendering.phase * periodUs;
    std::vector<pexlan_sports::Report> reports = {{0, session[0].x, session[0].y, session[0].z}};
    for (std::size_t j = 1;; ++j) {
        const double nominal = phaseUs + static_cast<double>(j) * periodUs;
        const double t = nominal + (2 * unit(random) - 1) * rendering.jitter * periodUs;
        if (nominal > endUs) {
            return reports;
        }
        if (unit(random) < rendering.drops || t <= 0 || t > endUs) {
            continue;
        }
        const Vec3 v = sessionAt(session, t);
        reports.push_back({static_cast<std::int64_t>(std::llround(t)), v.x, v.y, v.z});
    }
}

std::vector<Event> eventsOf(const std::vector<short>& actions,
                            const std::vector<float>& deviations) {
    std::vector<Event> events;
    for (std::size_t i = 0; i < actions.size(); ++i) {
        if (actions[i] == ActionNone) {
            continue;
        }
        if (i > 0 && actions[i - 1] == actions[i]) {
            events.back().last = i;
            events.back().peakDeviation = std::fmax(events.back().peakDeviation, deviations[i]);
        } else {
            events.push_back(Event{actions[i], i, i, deviations[i]});
        }
    }
    return events;
}

std::vector<Event> steadyEvents(const std::vector<Vec3>& session) {
    auto tracker = std::make_unique<PexlanSports>();
    Tracked tracked;
    for (const Vec3& v : session) {
        tracked.feed(*tracker, v.x, v.y, v.z);
    }
    return eventsOf(tracked.actions, tracked.deviations);
}

std::vector<Event> adaptedEvents(const std::vector<pexlan_sports::Report>& reports) {
    auto input = std::make_unique<pexlan_sports::TrackedInput>();
    Tracked tracked;
    input->push(reports.data(), reports.size(), [&tracked](const pexlan_sports::TrackedSample& s) {
        tracked.actions.push_back(s.action);
        tracked.deviations.push_back(s.deviation);
    });
    return eventsOf(tracked.actions, tracked.deviations);
}

std::vector<Event> unadaptedEvents(const std::vector<pexlan_sports::Report>& reports) {
    auto tracker = std::make_unique<PexlanSports>();
    Tracked tracked;
    for (const pexlan_sports::Report& r : reports) {
        tracked.feed(*tracker, r.x, r.y, r.z);
    }
    return eventsOf(tracked.actions, tracked.deviations);
}

bool sameActions(const std::vector<Event>& a, const std::vector<Event>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].action != b[i].action) {
            return false;
        }
    }
    return true;
}

}  // namespace pexlan::input_test
