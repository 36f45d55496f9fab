// Recordings as the project writes them: the header that says the units,
// and rows whose times are exact in their unit and whose values read back as
// the same floats.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "number_text.h"
#include "pexlan_sports_recording.h"

namespace {

constexpr std::size_t axesTextMost = 63;  // bytes of an axis map's text
constexpr std::uint64_t microsecondsPerSecond = 1000000;
constexpr std::uint64_t microsecondsPerMillisecond = 1000;

bool knownFormat(const PexlanSportsRecordingFormat* format) {
    return format != nullptr && format->time_unit >= PEXLAN_SPORTS_TIME_UNSTATED &&
           format->time_unit <= PEXLAN_SPORTS_TIME_NS &&
           (format->accel_unit == PEXLAN_SPORTS_ACCEL_G ||
            format->accel_unit == PEXLAN_SPORTS_ACCEL_MS2);
}

// Copies `text` and a NUL into out[0..size), or "" when it does not fit.
std::size_t copyOut(std::string_view text, char* out, std::size_t size) {
    if (out == nullptr || size == 0) {
        return 0;
    }
    if (text.size() + 1 > size) {
        out[0] = '\0';
        return 0;
    }
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return text.size();
}

// The time `us` written exactly in `unit`: seconds and milliseconds with all
// their decimals, nanoseconds as the microseconds followed by 000.
char* writeTime(char* out, std::int64_t us, std::int32_t unit) {
    const bool negative = us < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(us) : static_cast<std::uint64_t>(us);
    const char* sign = negative ? "-" : "";
    constexpr std::size_t room = 32;
    int written = 0;
    switch (unit) {
        case PEXLAN_SPORTS_TIME_S:
            written =
                std::snprintf(out, room, "%s%" PRIu64 ".%06" PRIu64, sign,
                              magnitude / microsecondsPerSecond, magnitude % microsecondsPerSecond);
            break;
        case PEXLAN_SPORTS_TIME_MS:
            written = std::snprintf(out, room, "%s%" PRIu64 ".%03" PRIu64, sign,
                                    magnitude / microsecondsPerMillisecond,
                                    magnitude % microsecondsPerMillisecond);
            break;
        case PEXLAN_SPORTS_TIME_NS:
            written = std::snprintf(out, room, magnitude == 0 ? "%s%" PRIu64 : "%s%" PRIu64 "000",
                                    sign, magnitude);
            break;
        default:
            written = std::snprintf(out, room, "%s%" PRIu64, sign, magnitude);
            break;
    }
    return out + written;
}

}  // namespace

extern "C" {

size_t pexlan_sports_recording_format_header(const PexlanSportsRecordingFormat* format, char* out,
                                             size_t size) {
    if (!knownFormat(format)) {
        return copyOut("", out, size);
    }
    char text[PEXLAN_SPORTS_RECORDING_HEADER_BYTES];
    char* end = text;
    const std::string_view axes = format->axes != nullptr ? format->axes : "";
    if (!axes.empty()) {
        if (axes.size() > axesTextMost || axes.find_first_of("\r\n") != std::string_view::npos) {
            return copyOut("", out, size);
        }
        end += std::snprintf(end, sizeof text, "# axes: %.*s\n", static_cast<int>(axes.size()),
                             axes.data());
    }
    if (format->time_unit != PEXLAN_SPORTS_TIME_UNSTATED) {
        end += std::snprintf(end, sizeof text - static_cast<std::size_t>(end - text), "t_%s,",
                             pexlan_sports_time_unit_name(format->time_unit));
    }
    const std::string_view columns =
        format->accel_unit == PEXLAN_SPORTS_ACCEL_G ? "x,y,z\n" : "x_ms2,y_ms2,z_ms2\n";
    std::memcpy(end, columns.data(), columns.size());
    end += columns.size();
    return copyOut(std::string_view(text, static_cast<std::size_t>(end - text)), out, size);
}

size_t pexlan_sports_recording_format_row(const PexlanSportsRecordingFormat* format, int64_t t_us,
                                          float x, float y, float z, char* out, size_t size) {
    if (!knownFormat(format)) {
        return copyOut("", out, size);
    }
    char text[PEXLAN_SPORTS_RECORDING_ROW_BYTES];
    char* end = text;
    if (format->time_unit != PEXLAN_SPORTS_TIME_UNSTATED) {
        end = writeTime(end, t_us, format->time_unit);
        *end++ = ',';
    }
    end = pexlan::tools::writeFloat(end, x);
    *end++ = ',';
    end = pexlan::tools::writeFloat(end, y);
    *end++ = ',';
    end = pexlan::tools::writeFloat(end, z);
    *end++ = '\n';
    return copyOut(std::string_view(text, static_cast<std::size_t>(end - text)), out, size);
}

}  // extern "C"
