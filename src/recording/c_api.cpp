// The C API of pexlan_sports_recording.h over the reader.
#include <new>

#include "pexlan_sports_recording.h"
#include "reader.h"

using pexlan_sports::recording::MessageText;
using pexlan_sports::recording::Reader;
using pexlan_sports::recording::readerOptions;
using pexlan_sports::recording::TimeUnit;

struct PexlanSportsRecordingReader {
    Reader reader;
};

namespace {
// What message() and warning() give a NULL reader.
const PexlanSportsRecordingMessage noMessage{};

void setError(PexlanSportsRecordingMessage* error, const char* text) {
    if (error != nullptr) {
        MessageText(*error, 0, 0) << text;
    }
}
}  // namespace

extern "C" {

void pexlan_sports_recording_options_init(PexlanSportsRecordingOptions* options) {
    if (options != nullptr) {
        *options = PexlanSportsRecordingOptions{};
        options->default_accel_unit = PEXLAN_SPORTS_ACCEL_G;
        options->times = PEXLAN_SPORTS_RECORDING_TIMES_CHECKED;
    }
}

PexlanSportsRecordingReader* pexlan_sports_recording_reader_create(
    const PexlanSportsRecordingOptions* options, PexlanSportsRecordingMessage* error) {
    PexlanSportsRecordingOptions defaults;
    pexlan_sports_recording_options_init(&defaults);
    PexlanSportsRecordingMessage refusal{};
    try {
        auto checked = readerOptions(options != nullptr ? *options : defaults, refusal);
        if (!checked) {
            if (error != nullptr) {
                *error = refusal;
            }
            return nullptr;
        }
        setError(error, "");
        return new PexlanSportsRecordingReader{Reader(std::move(*checked))};
    } catch (const std::bad_alloc&) {
        setError(error, "out of memory");
        return nullptr;
    }
}

void pexlan_sports_recording_reader_destroy(PexlanSportsRecordingReader* reader) {
    delete reader;
}

PexlanSportsRecordingStatus pexlan_sports_recording_read(PexlanSportsRecordingReader* reader,
                                                         const char* text, size_t size,
                                                         int32_t end_of_input,
                                                         PexlanSportsRecordingReport* reports,
                                                         size_t capacity,
                                                         PexlanSportsRecordingProgress* progress) {
    if (reader == nullptr || progress == nullptr || (text == nullptr && size > 0) ||
        (reports == nullptr && capacity > 0)) {
        return PEXLAN_SPORTS_RECORDING_ERROR_NULL_ARGUMENT;
    }
    return reader->reader.read(text, size, end_of_input != 0, reports, capacity, *progress);
}

const PexlanSportsRecordingMessage* pexlan_sports_recording_reader_message(
    const PexlanSportsRecordingReader* reader) {
    return reader != nullptr ? &reader->reader.message() : &noMessage;
}

size_t pexlan_sports_recording_reader_warnings(const PexlanSportsRecordingReader* reader) {
    return reader != nullptr ? reader->reader.warningCount() : 0;
}

const PexlanSportsRecordingMessage* pexlan_sports_recording_reader_warning(
    const PexlanSportsRecordingReader* reader, size_t index) {
    return reader != nullptr ? reader->reader.warning(index) : nullptr;
}

int32_t pexlan_sports_recording_reader_layout(const PexlanSportsRecordingReader* reader,
                                              PexlanSportsRecordingLayout* layout) {
    if (reader == nullptr || layout == nullptr) {
        return 0;
    }
    *layout = reader->reader.layout();
    return 1;
}

int32_t pexlan_sports_time_unit_named(const char* name) {
    const auto unit =
        name != nullptr ? pexlan_sports::recording::timeUnitNamed(name) : std::nullopt;
    return unit ? PEXLAN_SPORTS_TIME_S + static_cast<int32_t>(*unit) : PEXLAN_SPORTS_TIME_UNSTATED;
}

const char* pexlan_sports_time_unit_name(int32_t unit) {
    return unit >= PEXLAN_SPORTS_TIME_S && unit <= PEXLAN_SPORTS_TIME_NS
               ? pexlan_sports::recording::timeUnitName(
                     static_cast<TimeUnit>(unit - PEXLAN_SPORTS_TIME_S))
               : "";
}

int32_t pexlan_sports_accel_unit_named(const char* name) {
    const std::string_view text = name != nullptr ? name : "";
    return text == "g"     ? PEXLAN_SPORTS_ACCEL_G
           : text == "ms2" ? PEXLAN_SPORTS_ACCEL_MS2
                           : PEXLAN_SPORTS_ACCEL_UNSTATED;
}

}  // extern "C"
