// Reads recordings with the library's reader (pexlan_sports_recording.h),
// compiled into the page's module: the code pexlan-replay reads them with,
// so the page and the tool accept, refuse and warn alike, word for word
// (tests/data/reader_cases.json holds the cases both are tested on). The
// format and its rules are in docs/tools.md, "Recordings".
//
//   await initTracker();
//   const recording = readRecording(bytes, { gridRateHz: 100 });
//   recording.samples;   // Float32Array of x, y, z triples, g, the recording's axes
//   recording.times;     // Float64Array of microseconds, or null without a time column
//   recording.warnings;  // what the reader warns about, as pexlan-replay prints it
//
// A recording is read whole or not at all: its first bad line, or its
// refusal, throws a RecordingError naming the line and column.
import { trackerModule } from './tracker.js';

export class RecordingError extends Error {
    constructor(line, column, message) {
        super(line ? `line ${line}${column ? `, column ${column}` : ''}: ${message}` : message);
        this.name = 'RecordingError';
        this.line = line;
        this.column = column;
    }
}

const CHUNK_BYTES = 1 << 20; // text handed to the reader at a time
const MAX_LINE_BYTES = 4096; // PEXLAN_SPORTS_RECORDING_MAX_LINE_BYTES
const BUFFER_BYTES = CHUNK_BYTES + MAX_LINE_BYTES + 2; // a chunk after an unfinished line
const REPORTS_PER_CALL = 16384;
const OPTIONS_BYTES = 32; // PexlanSportsRecordingOptions
const MESSAGE_BYTES = 528; // PexlanSportsRecordingMessage: line, column, text
const MESSAGE_TEXT_AT = 16;
const REPORT_BYTES = 24; // PexlanSportsRecordingReport: t_us, x, y, z, padding
const PROGRESS_BYTES = 8; // PexlanSportsRecordingProgress (wasm32 size_t)
const LAYOUT_BYTES = 104; // PexlanSportsRecordingLayout
const AXIS_MAP_BYTES = 40; // PexlanSportsAxisMap
const AXIS_MAP_UNITS_AT = 32; // its units_per_g, a double
const FLOAT_BYTES = 4;
const INPUT_OK = 0; // PEXLAN_SPORTS_INPUT_OK

// PexlanSportsRecordingStatus
const STATUS = { more: 0, full: 1, end: 2, badLine: 3, refused: 4 };
const TIME_UNITS = { s: 1, ms: 2, us: 3, ns: 4 }; // PexlanSportsTimeUnit
const ACCEL_UNITS = { g: 1, ms2: 2 }; // PexlanSportsAccelUnit
const TIMES = { checked: 0, converted: 1, required: 2 }; // PexlanSportsRecordingTimes
const UNIT_SOURCES = ['nothing says otherwise', 'from its header', 'from the options'];

// Grows a typed array as values arrive.
class Values {
    constructor(Type) {
        this.Type = Type;
        this.array = new Type(3 * 1024);
        this.length = 0;
    }

    reserve(count) {
        if (this.length + count > this.array.length) {
            const bigger = new this.Type(Math.max(2 * this.array.length, this.length + count));
            bigger.set(this.array.subarray(0, this.length));
            this.array = bigger;
        }
    }

    take() {
        return this.array.slice(0, this.length);
    }
}

// Memory in the module, freed together.
class Allocations {
    constructor(module) {
        this.module = module;
        this.addresses = [];
    }

    bytes(count) {
        const address = this.module._malloc(count);
        if (address === 0) {
            throw new RangeError('recording reader: out of memory');
        }
        this.addresses.push(address);
        return address;
    }

    text(string) {
        const encoded = new TextEncoder().encode(`${string}\0`);
        const address = this.bytes(encoded.length);
        this.module.HEAPU8.set(encoded, address);
        return address;
    }

    free() {
        this.addresses.forEach((address) => this.module._free(address));
    }
}

// Views are taken afresh on every use: growing the module's memory replaces
// its buffer.
const view = (module) => new DataView(module.HEAPU8.buffer);

function messageAt(module, address) {
    const memory = view(module);
    return {
        line: Number(memory.getBigUint64(address, true)),
        column: Number(memory.getBigUint64(address + 8, true)),
        text: module.UTF8ToString(address + MESSAGE_TEXT_AT),
    };
}

function named(table, name, what) {
    if (name === undefined) {
        return 0;
    }
    if (!(name in table)) {
        throw new RangeError(`recording reader: ${what} '${name}' is not one of ` +
            `${Object.keys(table).join(', ')}`);
    }
    return table[name];
}

function writeOptions(module, memory, address, options) {
    const { timeUnit, units, defaultUnits = 'g', times = 'checked', gridRateHz = 0,
        columns, axes } = options;
    const fields = view(module);
    fields.setInt32(address, named(TIME_UNITS, timeUnit, 'time unit'), true);
    fields.setInt32(address + 4, named(ACCEL_UNITS, units, 'unit'), true);
    fields.setInt32(address + 8, named(ACCEL_UNITS, defaultUnits, 'unit'), true);
    fields.setInt32(address + 12, named(TIMES, times, 'times'), true);
    fields.setInt32(address + 16, gridRateHz, true);
    fields.setInt32(address + 20, 0, true);
    const columnsAt = columns === undefined ? 0 : memory.text(columns);
    const axesAt = axes === undefined ? 0 : memory.text(axes);
    view(module).setUint32(address + 24, columnsAt, true);
    view(module).setUint32(address + 28, axesAt, true);
}

// The reports the reader wrote at `address`, appended to the values.
function takeReports(module, address, count, samples, times) {
    const memory = view(module);
    samples.reserve(3 * count);
    times.reserve(count);
    for (let i = 0; i < count; ++i) {
        const report = address + i * REPORT_BYTES;
        times.array[times.length++] = Number(memory.getBigInt64(report, true));
        for (let axis = 0; axis < 3; ++axis) {
            samples.array[samples.length++] = memory.getFloat32(report + 8 + axis * FLOAT_BYTES, true);
        }
    }
}

function layoutOf(module, reader, address) {
    module._pexlan_sports_recording_reader_layout(reader, address);
    const memory = view(module);
    const timeUnit = memory.getInt32(address + 8, true);
    return {
        timeColumn: memory.getInt32(address + 4, true) === 1,
        timeUnit: Object.keys(TIME_UNITS).find((name) => TIME_UNITS[name] === timeUnit) ?? null,
        timeUnitFrom: UNIT_SOURCES[memory.getInt32(address + 12, true)],
        units: memory.getInt32(address + 16, true) === ACCEL_UNITS.ms2 ? 'm/s²' : 'g',
        axesLine: Number(memory.getBigUint64(address + 32, true)),
        axes: module.UTF8ToString(address + 40),
    };
}

function warningsOf(module, reader) {
    const warnings = [];
    const count = module._pexlan_sports_recording_reader_warnings(reader);
    for (let i = 0; i < count; ++i) {
        warnings.push(messageAt(module, module._pexlan_sports_recording_reader_warning(reader, i)).text);
    }
    return warnings;
}

// Reads a recording's bytes (a Uint8Array) whole. Options, as pexlan-replay's
// flags name them: timeUnit ('s', 'ms', 'us', 'ns') and units ('g', 'ms2')
// where the recording does not say; defaultUnits, the unit where neither it
// nor `units` says ('g'); times ('checked': a time column is only checked
// to be a number; 'converted': to microseconds when there is one;
// 'required'); gridRateHz, the grid the times will be placed on, against
// which their unit is checked (0: no check); columns ('TIME,X,Y,Z' numbers
// or header names) and axes (a map's text, refused when the recording names
// another). onProgress, when given, hears the share read now and then.
// Returns { samples, count, times (null without a time column), timeColumn,
// timeUnit, timeUnitFrom, units, axes, axesLine, warnings }.
export function readRecording(bytes, options = {}, onProgress = undefined) {
    const module = trackerModule();
    const memory = new Allocations(module);
    let reader = 0;
    try {
        const optionsAt = memory.bytes(OPTIONS_BYTES);
        writeOptions(module, memory, optionsAt, options);
        const message = memory.bytes(MESSAGE_BYTES);
        reader = module._pexlan_sports_recording_reader_create(optionsAt, message);
        if (reader === 0) {
            throw new RecordingError(0, 0, messageAt(module, message).text);
        }
        const buffer = memory.bytes(BUFFER_BYTES);
        const reports = memory.bytes(REPORTS_PER_CALL * REPORT_BYTES);
        const progress = memory.bytes(PROGRESS_BYTES);
        const layout = memory.bytes(LAYOUT_BYTES);
        const samples = new Values(Float32Array);
        const times = new Values(Float64Array);
        let given = 0; // bytes handed over
        let kept = 0; // of them, those the reader has not consumed, at the buffer's start
        for (;;) {
            const end = given === bytes.length ? 1 : 0;
            const status = module._pexlan_sports_recording_read(reader, buffer, kept, end,
                reports, REPORTS_PER_CALL, progress);
            const used = view(module).getUint32(progress, true);
            takeReports(module, reports, view(module).getUint32(progress + 4, true), samples, times);
            module.HEAPU8.copyWithin(buffer, buffer + used, buffer + kept);
            kept -= used;
            if (status === STATUS.badLine || status === STATUS.refused) {
                const { line, column, text } = messageAt(module,
                    module._pexlan_sports_recording_reader_message(reader));
                throw new RecordingError(line, column, text);
            }
            if (status === STATUS.end) {
                break;
            }
            if (status === STATUS.more) {
                const piece = bytes.subarray(given, given + Math.min(CHUNK_BYTES, BUFFER_BYTES - kept));
                module.HEAPU8.set(piece, buffer + kept);
                kept += piece.length;
                given += piece.length;
                onProgress?.(given / bytes.length);
            }
        }
        const read = layoutOf(module, reader, layout);
        return {
            ...read,
            samples: samples.take(),
            count: samples.length / 3,
            times: read.timeColumn && options.times !== 'checked' && options.times !== undefined
                ? times.take()
                : null,
            warnings: warningsOf(module, reader),
        };
    } finally {
        module._pexlan_sports_recording_reader_destroy(reader);
        memory.free();
    }
}

// A recording's samples in the tracker's axes: mapped, when the recording
// names its axes, by that map's rotation (the values are in g already), as
// pexlan-replay maps them. A map that is not one throws a RecordingError on
// its line.
export function trackerAxesOf(recording) {
    if (recording.axes === '' || recording.axes === 'remote') {
        return recording;
    }
    const module = trackerModule();
    const memory = new Allocations(module);
    try {
        const map = memory.bytes(AXIS_MAP_BYTES);
        const status = module._pexlan_sports_axis_map_parse(memory.text(recording.axes), 1, map);
        if (status !== INPUT_OK) {
            const why = module.UTF8ToString(module._pexlan_sports_input_status_message(status));
            throw new RecordingError(recording.axesLine, 0,
                `the axes '${recording.axes}' named here: ${why}`);
        }
        view(module).setFloat64(map + AXIS_MAP_UNITS_AT, 1, true);
        const mapped = memory.bytes(3 * FLOAT_BYTES);
        const samples = new Float32Array(recording.samples.length);
        for (let i = 0; i < samples.length; i += 3) {
            const [x, y, z] = recording.samples.subarray(i, i + 3);
            module._pexlan_sports_axis_map_apply(map, x, y, z, mapped);
            samples.set(module.HEAPF32.subarray(mapped / FLOAT_BYTES, mapped / FLOAT_BYTES + 3), i);
        }
        return { ...recording, samples, axes: 'remote' };
    } finally {
        memory.free();
    }
}
