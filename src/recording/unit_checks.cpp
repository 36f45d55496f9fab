#include "unit_checks.h"

#include <algorithm>
#include <cmath>

namespace pexlan_sports::recording {

namespace {
constexpr double standardGravity = 9.80665;  // m/s^2 in 1 g
constexpr double restTolerance = 1.25;       // how far from 1 g a device at rest may read
constexpr double gravityRemovedBelow = 0.3;  // g: no device at rest reads so little
constexpr int rateDigits = 4;
constexpr int stepDigits = 4;
constexpr int magnitudeDigits = 3;
constexpr std::size_t mostSteps = 64;  // steps weighed by the time check
constexpr TimeUnit allUnits[] = {TimeUnit::Seconds, TimeUnit::Milliseconds, TimeUnit::Microseconds,
                                 TimeUnit::Nanoseconds};

double secondsPer(TimeUnit unit) {
    return std::pow(10.0, microsecondExponent(unit) - 6);
}

double rateOf(double step, TimeUnit unit) {
    return 1 / (step * secondsPer(unit));
}

bool makesADeviceRate(double rateHz, int gridRateHz) {
    return rateHz >= slowestDeviceHz && rateHz <= fastestDeviceHz &&
           gridRateHz / rateHz <= mostGridSamplesPerReport;
}

// The unit among those that make a device's rate whose rate is nearest the
// grid's; nothing when none does.
std::optional<TimeUnit> fittingUnit(double step, int gridRateHz) {
    std::optional<TimeUnit> best;
    double bestDistance = 0;
    for (const TimeUnit unit : allUnits) {
        const double rate = rateOf(step, unit);
        const double distance = std::fabs(std::log10(rate / gridRateHz));
        if (makesADeviceRate(rate, gridRateHz) && (!best || distance < bestDistance)) {
            best = unit;
            bestDistance = distance;
        }
    }
    return best;
}

// The median of the positive steps between consecutive times; 0 when there
// is none.
double medianStep(const double* times, std::size_t count) {
    double steps[mostSteps];
    std::size_t n = 0;
    for (std::size_t i = 1; i < count && n < mostSteps; ++i) {
        if (times[i] > times[i - 1]) {
            steps[n++] = times[i] - times[i - 1];
        }
    }
    if (n == 0) {
        return 0;
    }
    std::nth_element(steps, steps + n / 2, steps + n);
    return steps[n / 2];
}

void sayUnitSource(MessageText& text, const TimeColumn& column) {
    text << "read in " << timeUnitWords(column.unit);
    switch (column.source) {
        case UnitSource::Default:
            text << ", as nothing says otherwise";
            break;
        case UnitSource::Header:
            text << ", as the header's " << Quoted{column.name} << " says";
            break;
        case UnitSource::Caller:
            text << ", as --time-unit " << timeUnitName(column.unit) << " says";
            break;
    }
}

void sayWhatIsWrong(MessageText& text, double rate, int gridRateHz) {
    if (rate < slowestDeviceHz) {
        text << ", slower than any device reports (1 Hz)";
    } else if (rate > fastestDeviceHz) {
        text << ", faster than any device reports (100 kHz)";
    } else {
        text << ", which puts " << Real{gridRateHz / rate, rateDigits}
             << " grid samples on each report at " << gridRateHz << " Hz (100 at most)";
    }
}

void sayFix(MessageText& text, const TimeColumn& column, TimeUnit unit, double rate) {
    const char* name = timeUnitName(unit);
    text << "; in " << timeUnitWords(unit) << " it is " << Real{rate, rateDigits} << " Hz: ";
    switch (column.source) {
        case UnitSource::Default:
            text << "say --time-unit " << name << ", or name the column t_" << name;
            break;
        case UnitSource::Header:
            text << "name the column t_" << name << " if that is its unit";
            break;
        case UnitSource::Caller:
            text << "say --time-unit " << name;
            break;
    }
}
}  // namespace

bool timesMakeADeviceRate(const double* times, std::size_t count, const TimeColumn& column,
                          int gridRateHz, MessageText&& refusal) {
    const double step = medianStep(times, count);
    if (!(step > 0) || !std::isfinite(step)) {
        return true;
    }
    const double rate = rateOf(step, column.unit);
    if (makesADeviceRate(rate, gridRateHz)) {
        return true;
    }
    refusal << "the times step by " << Real{step, stepDigits}
            << " from one report to the next (the median over the first "
            << static_cast<std::uint64_t>(count) << " reports): ";
    sayUnitSource(refusal, column);
    refusal << ", that is a rate of " << Real{rate, rateDigits} << " Hz";
    sayWhatIsWrong(refusal, rate, gridRateHz);
    if (rate >= slowestDeviceHz && rate <= fastestDeviceHz) {
        refusal << ": resample to at most "
                << Real{std::floor(rate * mostGridSamplesPerReport), rateDigits + 3} << " Hz";
    } else if (const std::optional<TimeUnit> unit = fittingUnit(step, gridRateHz)) {
        sayFix(refusal, column, *unit, rateOf(step, *unit));
    } else {
        refusal << "; no unit makes it a device's rate: is this column the time? "
                   "(--columns picks another)";
    }
    return false;
}

bool restBetraysUnit(float* magnitudes, std::size_t count, const AccelColumns& columns,
                     MessageText&& warning) {
    if (count < restCheckLeast) {
        return false;
    }
    std::nth_element(magnitudes, magnitudes + count / 2, magnitudes + count);
    const double median = magnitudes[count / 2];
    const bool g = columns.unit == AccelUnit::G;
    const double lookedFor = g ? standardGravity : 1 / standardGravity;
    const bool wrongUnit =
        median >= lookedFor / restTolerance && median <= lookedFor * restTolerance;
    if (!wrongUnit && median >= gravityRemovedBelow) {
        return false;
    }
    warning << "at rest the values measure " << Real{median, magnitudeDigits}
            << " g, where a device reads 1 g: ";
    if (!wrongUnit) {
        warning << "gravity seems removed (a linear acceleration export?); the tracker needs "
                   "the acceleration with gravity, such as Sensor Logger's TotalAcceleration "
                   "or phyphox's \"Acceleration with g\"";
        return true;
    }
    const char* seems = g ? "they look like m/s^2" : "they look like g";
    switch (columns.source) {
        case UnitSource::Default:
            warning << seems << " taken for " << accelUnitName(columns.unit) << ": give --units "
                    << (g ? "ms2" : "g");
            break;
        case UnitSource::Header:
            warning << seems << ", but the header says " << accelUnitName(columns.unit)
                    << (g ? ": name the columns x_ms2, y_ms2, z_ms2 if they are m/s^2"
                          : ": name the columns x, y, z if they are g");
            break;
        case UnitSource::Caller:
            warning << seems << ", but --units " << (g ? "g" : "ms2") << " reads "
                    << accelUnitName(columns.unit) << ": drop --units " << (g ? "g" : "ms2");
            break;
    }
    return true;
}

void TimeOrder::add(std::int64_t timeUs) {
    ++timed;
    if (started) {
        notLater += timeUs <= latestUs ? 1 : 0;
        shared += timeUs == previousUs ? 1 : 0;
    }
    latestUs = started ? std::max(latestUs, timeUs) : timeUs;
    previousUs = timeUs;
    started = true;
}

bool mostReportsDropped(const TimeOrder& order, bool spreadsSharedTimes, MessageText&& warning) {
    const bool mostly = order.notLater * 2 > order.timed;
    const bool sharedTimes = order.shared * 2 >= order.notLater;
    if (!mostly || (sharedTimes && spreadsSharedTimes)) {
        return false;
    }
    warning << order.notLater << " of " << order.timed
            << " reports are not later than a report before them, and the resampler drops "
               "such reports: ";
    if (sharedTimes) {
        warning << order.shared
                << " share the time of the report just before them, as packets of reports "
                   "stamped alike do; --spread-shared-us N spreads each run of them N "
                   "microseconds apart, the source's report interval";
    } else {
        warning << "the times go backwards; is this column the time? (--columns picks another)";
    }
    return true;
}

}  // namespace pexlan_sports::recording
