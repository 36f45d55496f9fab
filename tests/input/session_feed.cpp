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

// Collects the ends of a session's events, the open one last.
struct EventEnds {
    std::vector<Event> ends;

    void operator()(const Event& event) {
        if (event.phase == pexlan_sports::EventPhase::end) {
            ends.push_back(event);
        }
    }

    std::vector<Event> finished(pexlan_sports::Session& session) {
        session.finish(*this);
        return ends;
    }
};

// The session's events for `samples` fed as steady samples, one per report.
std::vector<Event> steadyEventsOf(const std::vector<pexlan_sports::Report>& samples) {
    auto session = std::make_unique<pexlan_sports::Session>();
    EventEnds events;
    for (const pexlan_sports::Report& sample : samples) {
        session->pushSteady(sample, events);
    }
    return events.finished(*session);
}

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

std::vector<Event> steadyEvents(const std::vector<Vec3>& session) {
    std::vector<pexlan_sports::Report> samples;
    samples.reserve(session.size());
    for (const Vec3& v : session) {
        samples.push_back({0, v.x, v.y, v.z});
    }
    return steadyEventsOf(samples);
}

std::vector<Event> adaptedEvents(const std::vector<pexlan_sports::Report>& reports) {
    auto session = std::make_unique<pexlan_sports::Session>();
    EventEnds events;
    for (const pexlan_sports::Report& report : reports) {
        session->push(report, events);
    }
    return events.finished(*session);
}

std::vector<Event> unadaptedEvents(const std::vector<pexlan_sports::Report>& reports) {
    return steadyEventsOf(reports);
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
