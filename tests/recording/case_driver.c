/*
 * Reads a recording from standard input through the C API, with the options
 * given as NAME=VALUE arguments (times=checked|converted|required,
 * grid_rate_hz=N, time_unit=s|ms|us|ns, units=g|ms2, default_units=g|ms2,
 * columns=LIST, axes=MAP, spreads_shared_times=1, piece=BYTES), and writes
 * what it gives, one line each:
 *
 *   report T_US X Y Z      values as the hexadecimal bits of their floats
 *   bad LINE COLUMN TEXT
 *   refused LINE COLUMN TEXT
 *   warning TEXT
 *   end
 *
 * so that reader_cases_test.py can check the shared reader cases against the
 * native library exactly as the page's test checks them against WebAssembly.
 * The text is handed over `piece` bytes at a time (default: all at once).
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "pexlan_sports_recording.h"

#define MOST_INPUT_BYTES (1 << 22)
#define ROOM 7 /* reports a call: small, so that full arrays are exercised */

static uint32_t bitsOf(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

static int32_t timesNamed(const char* name) {
    if (strcmp(name, "converted") == 0) {
        return PEXLAN_SPORTS_RECORDING_TIMES_CONVERTED;
    }
    return strcmp(name, "required") == 0 ? PEXLAN_SPORTS_RECORDING_TIMES_REQUIRED
                                         : PEXLAN_SPORTS_RECORDING_TIMES_CHECKED;
}

/* Sets the option NAME=VALUE in *options; returns 0 for an unknown name. */
static int setOption(char* argument, PexlanSportsRecordingOptions* options, size_t* piece) {
    char* value = strchr(argument, '=');
    if (value == NULL) {
        return 0;
    }
    *value++ = '\0';
    if (strcmp(argument, "times") == 0) {
        options->times = timesNamed(value);
    } else if (strcmp(argument, "grid_rate_hz") == 0) {
        options->grid_rate_hz = atoi(value);
    } else if (strcmp(argument, "time_unit") == 0) {
        options->time_unit = pexlan_sports_time_unit_named(value);
    } else if (strcmp(argument, "units") == 0) {
        options->accel_unit = pexlan_sports_accel_unit_named(value);
    } else if (strcmp(argument, "default_units") == 0) {
        options->default_accel_unit = pexlan_sports_accel_unit_named(value);
    } else if (strcmp(argument, "columns") == 0) {
        options->columns = value;
    } else if (strcmp(argument, "axes") == 0) {
        options->axes = value;
    } else if (strcmp(argument, "spreads_shared_times") == 0) {
        options->spreads_shared_times = atoi(value);
    } else if (strcmp(argument, "piece") == 0) {
        *piece = (size_t)atol(value);
    } else {
        return 0;
    }
    return 1;
}

static void printMessage(const char* kind, const PexlanSportsRecordingMessage* message) {
    printf("%s %llu %llu %s\n", kind, (unsigned long long)message->line,
           (unsigned long long)message->column, message->text);
}

int main(int argc, char** argv) {
    PexlanSportsRecordingOptions options;
    PexlanSportsRecordingMessage error;
    PexlanSportsRecordingReport reports[ROOM];
    size_t piece = MOST_INPUT_BYTES;
    char* text = malloc(MOST_INPUT_BYTES);
    size_t size = 0;
    size_t given = 0;
    size_t used = 0;
    pexlan_sports_recording_options_init(&options);
    for (int i = 1; i < argc; ++i) {
        if (!setOption(argv[i], &options, &piece)) {
            fprintf(stderr, "case_driver: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    size = text != NULL ? fread(text, 1, MOST_INPUT_BYTES, stdin) : 0;
    PexlanSportsRecordingReader* reader = pexlan_sports_recording_reader_create(&options, &error);
    if (reader == NULL) {
        printMessage("refused", &error);
        return 0;
    }
    for (;;) {
        PexlanSportsRecordingProgress progress;
        const int end = given == size;
        const PexlanSportsRecordingStatus status = pexlan_sports_recording_read(
            reader, text + used, given - used, end, reports, ROOM, &progress);
        used += progress.bytes_used;
        for (size_t i = 0; i < progress.reports_written; ++i) {
            printf("report %lld %08x %08x %08x\n", (long long)reports[i].t_us,
                   (unsigned)bitsOf(reports[i].x), (unsigned)bitsOf(reports[i].y),
                   (unsigned)bitsOf(reports[i].z));
        }
        if (status == PEXLAN_SPORTS_RECORDING_BAD_LINE) {
            printMessage("bad", pexlan_sports_recording_reader_message(reader));
        } else if (status == PEXLAN_SPORTS_RECORDING_REFUSED) {
            printMessage("refused", pexlan_sports_recording_reader_message(reader));
            break;
        } else if (status == PEXLAN_SPORTS_RECORDING_END) {
            break;
        } else if (status == PEXLAN_SPORTS_RECORDING_MORE) {
            given += size - given < piece ? size - given : piece;
        }
    }
    for (size_t i = 0; i < pexlan_sports_recording_reader_warnings(reader); ++i) {
        printf("warning %s\n", pexlan_sports_recording_reader_warning(reader, i)->text);
    }
    printf("end\n");
    pexlan_sports_recording_reader_destroy(reader);
    free(text);
    return 0;
}
