#include "adapter_reports.h"

#include <cmath>
#include <random>

namespace pexlan::bench {

namespace {

constexpr const char* sourceStream = "swinging";
constexpr int reportRates[] = {250, 1000};  // Hz
constexpr double jitter = 0.3;              // share of a report period
constexpr double samplePeriodUs = 10000;    // us: the streams are 100 Hz

// The stream's motion at time t, interpolated between its samples.
pexlan_sports::Report reportAt(const std::vector<Sample>& samples, double tUs) {
    const double position = tUs / samplePeriodUs;
    const std::size_t i = static_cast<std::size_t>(position);
    const Sample& a = samples[i];
    const Sample& b = samples[i + 1];
    const float f = static_cast<float>(position - static_cast<double>(i));
    return {static_cast<std::int64_t>(std::llround(tUs)), a.x + (b.x - a.x) * f,
            a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
}

ReportStream rendered(const Stream& stream, int reportHz) {
    std::mt19937_64 random(static_cast<std::uint64_t>(reportHz));
    std::uniform_real_distribution<double> offset(-jitter, jitter);
    const double periodUs = 1e6 / reportHz;
    const double endUs = static_cast<double>(stream.samples.size() - 1) * samplePeriodUs;
    ReportStream out{stream.name + "@" + std::to_string(reportHz) + "Hz", &stream, {}, 0};
    for (double nominal = 0; nominal + periodUs < endUs; nominal += periodUs) {
        out.reports.push_back(
            reportAt(stream.samples, nominal + offset(random) * periodUs + periodUs));
    }
    pexlan_sports::Resampler resampler;
    resampler.push(out.reports.data(), out.reports.size(),
                   [&out](const pexlan_sports::GridSample&) { ++out.gridSamples; });
    return out;
}

}  // namespace

const std::vector<ReportStream>& adapterStreams() {
    static const std::vector<ReportStream> streams = [] {
        std::vector<ReportStream> built;
        for (const int rate : reportRates) {
            built.push_back(rendered(*findStream(sourceStream), rate));
        }
        return built;
    }();
    return streams;
}

const ReportStream* findReportStream(const std::string& name) {
    for (const ReportStream& stream : adapterStreams()) {
        if (stream.name == name) {
            return &stream;
        }
    }
    return nullptr;
}

std::size_t adapterPushPass(pexlan_sports::Resampler& resampler,
                            const std::vector<pexlan_sports::Report>& reports,
                            pexlan_sports::GridSample* grid) {
    std::size_t written = 0;
    for (const pexlan_sports::Report& report : reports) {
        resampler.push(report.tUs, report.x, report.y, report.z,
                       [&](const pexlan_sports::GridSample& s) { grid[written++] = s; });
    }
    return written;
}

std::size_t adapterBatchPass(pexlan_sports::Resampler& resampler,
                             const std::vector<pexlan_sports::Report>& reports,
                             pexlan_sports::GridSample* grid, std::size_t capacity) {
    return resampler.process(reports.data(), reports.size(), grid, capacity).samplesWritten;
}

std::size_t sessionBatchPass(pexlan_sports::Session& session,
                             const std::vector<pexlan_sports::Report>& reports,
                             pexlan_sports::TrackedSample* tracked, std::size_t capacity,
                             bool steady) {
    constexpr std::size_t eventRoom = 256;  // events per call
    pexlan_sports::Event events[eventRoom];
    std::size_t used = 0;
    std::size_t written = 0;
    for (;;) {
        const pexlan_sports::Report* from = reports.data() + used;
        const std::size_t left = reports.size() - used;
        const pexlan_sports::SessionProgress done =
            steady ? session.processSteady(from, left, events, eventRoom, tracked + written,
                                           capacity - written)
                   : session.process(from, left, events, eventRoom, tracked + written,
                                     capacity - written);
        used += done.reportsUsed;
        written += done.samplesTracked;
        if (done.reportsUsed == 0 && done.samplesTracked == 0) {
            return written;
        }
    }
}

std::vector<pexlan_sports::Report> steadySamples(const Stream& stream) {
    std::vector<pexlan_sports::Report> samples;
    samples.reserve(stream.samples.size());
    for (const Sample& s : stream.samples) {
        samples.push_back({0, s.x, s.y, s.z});
    }
    return samples;
}

}  // namespace pexlan::bench
