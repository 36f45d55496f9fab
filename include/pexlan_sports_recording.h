/*
 * pexlan_sports_recording: reading and writing recordings of accelerometer
 * reports, the text files the tools, the page and the bindings share.
 *
 * The format (docs/tools.md, "Recordings", is its reference)
 *   One report per line; the first line that is not blank or a comment may be
 *   a header of column names, and the names say the units:
 *
 *       # axes: remote
 *       t_us,x,y,z
 *       0,0.01,-0.02,1
 *       10000,0.02,-0.02,0.99
 *
 *   - time, optional and first: t_s, t_ms, t_us or t_ns;
 *   - acceleration: x, y, z in g, or x_ms2, y_ms2, z_ms2 in m/s^2;
 *   - an optional comment line "# axes: MAP" before the header names the
 *     axis map the values were recorded in (a name or signed axes such as
 *     -x,+z,+y, as the tools' --axes takes it); the header names the units.
 *   The writer below writes exactly this. The reader also takes what phone
 *   logger apps and spreadsheets export: commas, semicolons, or tabs and
 *   spaces between fields (the first line decides); double quotes around
 *   fields; CRLF line ends and a UTF-8 byte order mark; the common spellings
 *   of units in names ("Time (s)", timestamp_ms, seconds_elapsed,
 *   "Acceleration x (m/s^2)", accelerometerAccelerationX(G), gFx); wider
 *   exports, whose time, x, y and z columns the caller picks.
 *
 * Units
 *   What a name states is what the file says. What it leaves unsaid the
 *   caller may state (a tool's --time-unit and --units); a caller's unit
 *   that contradicts the file's is refused, naming both. Acceleration with
 *   no unit anywhere is in g, or in the caller's default (the unit of the
 *   axis map it will apply); time with no unit anywhere is in seconds. So
 *   that such a reading cannot go silently wrong, a reader that is told the
 *   grid rate the times are for checks, before it gives a single report,
 *   that the times' typical step makes a device's rate (1 Hz to 100 kHz, at
 *   most 100 grid samples a report), and refuses them otherwise with the
 *   rate found and the unit that fits. It warns when values at rest look
 *   like m/s^2 read as g (or the reverse, or gravity removed) and when most
 *   timed reports would be dropped, naming the likely cause.
 *
 * Reading
 *   The reader is given the text in pieces, as it arrives, and parses each
 *   complete line where it lies, in the caller's buffer. It holds at most a
 *   few dozen reports of its own (for the check above) and never allocates
 *   after creation, so a recording of any length reads in constant memory.
 *   Values come out in g, in the recording's own axes: a caller maps them.
 *   A value in m/s^2 is read as a float, as a device reports it, then
 *   divided by 9.80665 in double and rounded once to float, exactly as an
 *   axis map in m/s^2 divides a report: a device's reports written as they
 *   came read back to the very values a live session mapped from them.
 *
 * Memory, threading
 *   Only pexlan_sports_recording_reader_create() allocates. No locks, no
 *   global state: drive a reader from one thread at a time.
 *
 * Errors
 *   Every message, on a line or the input as a whole, is a
 *   PexlanSportsRecordingMessage: a line, a column (the 1-based byte where
 *   the offending field starts, after any byte order mark; 0 for the line or
 *   the input as a whole) and a sentence saying what was expected and what
 *   was found, and how to fix it where a flag or a name would. Hosts print
 *   it as FILE:LINE:COLUMN: TEXT.
 *
 * This header compiles as C99 and later, and as C++.
 */
#ifndef PEXLAN_SPORTS_RECORDING_H
#define PEXLAN_SPORTS_RECORDING_H

#include <stddef.h>
#include <stdint.h>

#if defined(PEXLAN_SPORTS_RECORDING_STATIC)
#define PEXLAN_SPORTS_RECORDING_API
#elif defined(_WIN32)
#if defined(PEXLAN_SPORTS_RECORDING_BUILDING)
#define PEXLAN_SPORTS_RECORDING_API __declspec(dllexport)
#else
#define PEXLAN_SPORTS_RECORDING_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define PEXLAN_SPORTS_RECORDING_API __attribute__((visibility("default")))
#else
#define PEXLAN_SPORTS_RECORDING_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The longest line read, bytes without its line end; longer lines are bad
 * lines. A caller's buffer holds at least this many bytes plus two (a '\r'
 * and a '\n'). */
#define PEXLAN_SPORTS_RECORDING_MAX_LINE_BYTES 4096
/* Room for a message's text, its terminating NUL included. */
#define PEXLAN_SPORTS_RECORDING_MESSAGE_BYTES 512
/* Room for any row the writer writes, its line end included. */
#define PEXLAN_SPORTS_RECORDING_ROW_BYTES 96
/* Room for any header the writer writes. */
#define PEXLAN_SPORTS_RECORDING_HEADER_BYTES 160

/* What a call reports. */
typedef enum PexlanSportsRecordingStatus {
    PEXLAN_SPORTS_RECORDING_MORE = 0,     /* every complete line is read: give more text */
    PEXLAN_SPORTS_RECORDING_FULL = 1,     /* the reports array is full: call again */
    PEXLAN_SPORTS_RECORDING_END = 2,      /* the input ended and every report is out */
    PEXLAN_SPORTS_RECORDING_BAD_LINE = 3, /* a line is refused; the next call goes on after it */
    PEXLAN_SPORTS_RECORDING_REFUSED = 4,  /* the input as a whole is refused; no call goes on */
    PEXLAN_SPORTS_RECORDING_ERROR_NULL_ARGUMENT = 5, /* a needed pointer was NULL */
    PEXLAN_SPORTS_RECORDING_ERROR_OPTIONS = 6,       /* the options are refused */
    PEXLAN_SPORTS_RECORDING_ERROR_OUT_OF_MEMORY = 7  /* creation could not allocate */
} PexlanSportsRecordingStatus;

/* Units of the time column. UNSTATED: nobody said. */
typedef enum PexlanSportsTimeUnit {
    PEXLAN_SPORTS_TIME_UNSTATED = 0,
    PEXLAN_SPORTS_TIME_S = 1,
    PEXLAN_SPORTS_TIME_MS = 2,
    PEXLAN_SPORTS_TIME_US = 3,
    PEXLAN_SPORTS_TIME_NS = 4
} PexlanSportsTimeUnit;

/* Units of the acceleration columns. UNSTATED: nobody said. */
typedef enum PexlanSportsAccelUnit {
    PEXLAN_SPORTS_ACCEL_UNSTATED = 0,
    PEXLAN_SPORTS_ACCEL_G = 1,
    PEXLAN_SPORTS_ACCEL_MS2 = 2 /* m/s^2; 9.80665 m/s^2 make 1 g */
} PexlanSportsAccelUnit;

/* What a reader does with a time column. */
typedef enum PexlanSportsRecordingTimes {
    /* Checked to be a number and otherwise ignored: every report's t_us is 0. */
    PEXLAN_SPORTS_RECORDING_TIMES_CHECKED = 0,
    /* Converted to microseconds when there is a time column. */
    PEXLAN_SPORTS_RECORDING_TIMES_CONVERTED = 1,
    /* Converted; a recording without a time column is refused. */
    PEXLAN_SPORTS_RECORDING_TIMES_REQUIRED = 2
} PexlanSportsRecordingTimes;

/* Where a unit came from. */
typedef enum PexlanSportsUnitSource {
    PEXLAN_SPORTS_UNIT_FROM_DEFAULT = 0, /* nobody said: the default */
    PEXLAN_SPORTS_UNIT_FROM_HEADER = 1,  /* the column's name */
    PEXLAN_SPORTS_UNIT_FROM_CALLER = 2   /* the caller's options */
} PexlanSportsUnitSource;

/* How to read a recording. Start from pexlan_sports_recording_options_init(). */
typedef struct PexlanSportsRecordingOptions {
    int32_t time_unit;          /* PexlanSportsTimeUnit the caller states (UNSTATED) */
    int32_t accel_unit;         /* PexlanSportsAccelUnit the caller states (UNSTATED) */
    int32_t default_accel_unit; /* when neither the file nor accel_unit says (G) */
    int32_t times;              /* PexlanSportsRecordingTimes (CHECKED) */
    /* The grid rate, Hz, the times will be placed on; above 0, the times'
     * unit is checked against it before any report is given (0) */
    int32_t grid_rate_hz;
    /* Set when the caller spreads reports that share a time, so the warning
     * about dropped reports does not suggest it (0) */
    int32_t spreads_shared_times;
    /* The columns to read, "TIME,X,Y,Z" or "X,Y,Z": each a 1-based column
     * number or a name from the header (case and surrounding blanks aside).
     * NULL: every line has 3 columns (x, y, z) or 4 (time, x, y, z). (NULL) */
    const char* columns;
    /* The axis map the caller will apply, as its text; a recording that
     * names another in its "# axes:" line is refused. NULL: none (NULL) */
    const char* axes;
} PexlanSportsRecordingOptions;

/* A message on a line, or on the input as a whole. */
typedef struct PexlanSportsRecordingMessage {
    uint64_t line;   /* 1-based; a last line without a line end counts; 0 for none */
    uint64_t column; /* 1-based byte where the offending field starts; 0 for none */
    char text[PEXLAN_SPORTS_RECORDING_MESSAGE_BYTES]; /* a sentence, NUL-terminated */
} PexlanSportsRecordingMessage;

/* One report read. 24 bytes (4 of them padding). */
typedef struct PexlanSportsRecordingReport {
    int64_t t_us; /* time, us, as written (0 unless times are converted) */
    float x;      /* g, in the recording's axes */
    float y;
    float z;
} PexlanSportsRecordingReport;

/* How much one read call did. */
typedef struct PexlanSportsRecordingProgress {
    size_t bytes_used;      /* bytes of text consumed, from the first */
    size_t reports_written; /* reports written, from the first slot */
} PexlanSportsRecordingProgress;

/* What the reader settled about the recording. Complete once `known` is set:
 * after the header line, or the first line read as a report. */
typedef struct PexlanSportsRecordingLayout {
    int32_t known;           /* 1 once the columns are settled, else 0 */
    int32_t has_time;        /* 1 when a time column is read */
    int32_t time_unit;       /* PexlanSportsTimeUnit times are read in, with has_time */
    int32_t time_unit_from;  /* PexlanSportsUnitSource */
    int32_t accel_unit;      /* PexlanSportsAccelUnit values are read in */
    int32_t accel_unit_from; /* PexlanSportsUnitSource */
    uint64_t header_line;    /* the header's line, 0 without one */
    uint64_t axes_line;      /* the "# axes:" line, 0 without one */
    char axes[64];           /* the map that line names, NUL-terminated; "" without one */
} PexlanSportsRecordingLayout;

/* A reader. Opaque: create and destroy it through the calls below. */
typedef struct PexlanSportsRecordingReader PexlanSportsRecordingReader;

/* The defaults into *options (see the comments on each field). */
PEXLAN_SPORTS_RECORDING_API void pexlan_sports_recording_options_init(
    PexlanSportsRecordingOptions* options);

/* A reader that has read nothing, with *options (NULL: the defaults).
 * Returns NULL when the options are refused (an unknown unit, a columns list
 * that is not 3 or 4 numbers or names, ...) or memory runs out; then *error,
 * when error is not NULL, says why (line 0, column 0). Release the reader
 * with pexlan_sports_recording_reader_destroy(). */
PEXLAN_SPORTS_RECORDING_API PexlanSportsRecordingReader* pexlan_sports_recording_reader_create(
    const PexlanSportsRecordingOptions* options, PexlanSportsRecordingMessage* error);

/* Releases a reader; NULL does nothing. */
PEXLAN_SPORTS_RECORDING_API void pexlan_sports_recording_reader_destroy(
    PexlanSportsRecordingReader* reader);

/* Reads the complete lines of text[0..size) into reports:
 *
 *   text, size    the input from where the last call stopped (its
 *                 bytes_used), followed by whatever arrived since
 *   end_of_input  nonzero when text holds the rest of the input: its last
 *                 line then counts without a line end
 *   reports       room for capacity reports
 *
 * A line is complete at its '\n' (a '\r' before it is dropped). Parsing
 * stops at the first of: no complete line left (MORE; keep text[bytes_used..]
 * and add what comes next; with end_of_input, END once every report is out);
 * reports full (FULL); a refused line (BAD_LINE; bytes_used is past it,
 * reports before it are written, and the message is
 * pexlan_sports_recording_reader_message()); the input refused as a whole
 * (REFUSED: no samples among its lines, times whose unit makes no device's
 * rate, a caller's unit or axes that contradict the file's, ...; every later
 * call returns REFUSED). A line longer than PEXLAN_SPORTS_RECORDING_MAX_LINE_BYTES
 * is refused as soon as that many bytes and one more are in text, and what
 * follows of it is skipped. An empty input gives END and no reports.
 * Never allocates; text may be NULL only when size is 0, reports only when
 * capacity is 0. */
PEXLAN_SPORTS_RECORDING_API PexlanSportsRecordingStatus pexlan_sports_recording_read(
    PexlanSportsRecordingReader* reader, const char* text, size_t size, int32_t end_of_input,
    PexlanSportsRecordingReport* reports, size_t capacity, PexlanSportsRecordingProgress* progress);

/* The message of the last BAD_LINE or REFUSED; an empty text before any.
 * Valid until the next call on the reader. */
PEXLAN_SPORTS_RECORDING_API const PexlanSportsRecordingMessage*
pexlan_sports_recording_reader_message(const PexlanSportsRecordingReader* reader);

/* How many warnings the reader has given so far (they only accumulate, at
 * most a handful), and the one at index (NULL beyond them; valid until the
 * reader is destroyed). */
PEXLAN_SPORTS_RECORDING_API size_t
pexlan_sports_recording_reader_warnings(const PexlanSportsRecordingReader* reader);
PEXLAN_SPORTS_RECORDING_API const PexlanSportsRecordingMessage*
pexlan_sports_recording_reader_warning(const PexlanSportsRecordingReader* reader, size_t index);

/* What the reader settled so far into *layout. Returns 1, or 0 (writing
 * nothing) for a NULL pointer. */
PEXLAN_SPORTS_RECORDING_API int32_t pexlan_sports_recording_reader_layout(
    const PexlanSportsRecordingReader* reader, PexlanSportsRecordingLayout* layout);

/* --- units by name --- */

/* The time unit called name ("s", "ms", "us", "ns"), or UNSTATED. */
PEXLAN_SPORTS_RECORDING_API int32_t pexlan_sports_time_unit_named(const char* name);
/* A time unit's short name: "s", "ms", "us", "ns"; "" for others. */
PEXLAN_SPORTS_RECORDING_API const char* pexlan_sports_time_unit_name(int32_t unit);
/* The acceleration unit called name ("g" or "ms2"), or UNSTATED. */
PEXLAN_SPORTS_RECORDING_API int32_t pexlan_sports_accel_unit_named(const char* name);

/* --- writing --- */

/* What a recording written with the calls below holds. */
typedef struct PexlanSportsRecordingFormat {
    int32_t time_unit;  /* PexlanSportsTimeUnit of the time column; UNSTATED: none */
    int32_t accel_unit; /* PexlanSportsAccelUnit of x, y and z: G or MS2 */
    const char* axes;   /* the axis map the values are in, for the "# axes:" line; NULL: none */
} PexlanSportsRecordingFormat;

/* The recording's header into out[0..size): the "# axes: MAP" line when the
 * format names a map, then the column names, each line with its '\n', and a
 * terminating NUL. Returns the length written without the NUL, or 0 (out
 * holding "") when size is too small, the format names an unknown unit, or
 * the map's text has a line end or more than 63 bytes. */
PEXLAN_SPORTS_RECORDING_API size_t pexlan_sports_recording_format_header(
    const PexlanSportsRecordingFormat* format, char* out, size_t size);

/* One report as a row into out[0..size), '\n' and NUL included: the time
 * (when the format has a time column) exactly, in its unit, from t_us; then
 * x, y and z, each the shortest text that reads back as the same float (in
 * the format's unit: the writer does not convert). Returns the length
 * without the NUL, or 0 (out holding "") when size is too small (a size of
 * PEXLAN_SPORTS_RECORDING_ROW_BYTES never is) or format is NULL. */
PEXLAN_SPORTS_RECORDING_API size_t
pexlan_sports_recording_format_row(const PexlanSportsRecordingFormat* format, int64_t t_us, float x,
                                   float y, float z, char* out, size_t size);

#ifdef __cplusplus
}
#endif

#endif /* PEXLAN_SPORTS_RECORDING_H */
