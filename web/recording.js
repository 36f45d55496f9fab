// Reads a recording as pexlan-replay does, so that the page and the tool
// accept and refuse the same files (tests/data/reader_cases.json holds the
// cases both are tested on). One sample per line: x, y and z in g, with an
// optional leading time column (four values a line). The first line decides
// the separator: a semicolon outside quotes, else a comma, else runs of tabs
// and spaces. A field may be quoted ("0.5"). A first line of names, none of
// them number-like, is a header. Blank lines and lines starting with '#' are
// skipped. Any other line is an error that names its line and column (the
// character where the offending field starts): a recording is loaded whole
// or not at all, and lines without a sample are an error too.

import { plural } from './words.js';

export class RecordingError extends Error {
    constructor(line, column, message) {
        super(`line ${line}${column ? `, column ${column}` : ''}: ${message}`);
        this.name = 'RecordingError';
        this.line = line;
        this.column = column;
    }
}

const SAMPLE_COLUMNS = 3; // x, y, z
const TIMED_COLUMNS = 4; // time, x, y, z
const PROGRESS_LINES = 65536; // lines read between two progress reports
const BYTE_ORDER_MARK = '\uFEFF';

const DECIMAL = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;
const NON_FINITE = /^([+-]?)(nan|inf|infinity)$/i;
const SEPARATOR_NAMES = { ',': 'commas', ';': 'semicolons', '': 'blanks' };

const isBlank = (c) => c === ' ' || c === '\t';

function parseNumber(field) {
    if (DECIMAL.test(field)) {
        return Number(field);
    }
    const special = NON_FINITE.exec(field);
    if (!special) {
        return undefined;
    }
    if (special[2].toLowerCase() === 'nan') {
        return NaN;
    }
    return special[1] === '-' ? -Infinity : Infinity;
}

// A name in a header: not empty and not number-like, so that a line of
// malformed numbers is reported instead of being taken for a header.
const isName = (field) => field !== '' && !'0123456789+-.'.includes(field[0]) &&
    parseNumber(field) === undefined;

// The separator a file's first line shows: a semicolon outside quotes wins
// (its commas are then decimal commas, refused with a hint), then a comma,
// else '' for runs of blanks.
function separatorShownBy(line) {
    let quoted = false;
    let found = '';
    for (const c of line) {
        if (c === '"') {
            quoted = !quoted;
        } else if (!quoted && c === ';') {
            return ';';
        } else if (!quoted && c === ',') {
            found = ',';
        }
    }
    return found;
}

function skipBlanks(line, i) {
    while (i < line.length && isBlank(line[i])) {
        ++i;
    }
    return i;
}

// The index just past the quote that closes the field opened at `open`, or
// -1. A doubled quote inside stands for a quote, kept as written.
function pastClosingQuote(line, open) {
    for (let i = open + 1; i < line.length; ++i) {
        if (line[i] === '"') {
            if (line[i + 1] !== '"') {
                return i + 1;
            }
            ++i;
        }
    }
    return -1;
}

// The fields of a line as { text, column } (column: 1-based character where
// the field starts), split at `separator`, blanks around fields trimmed, or
// at runs of blanks when it is ''.
function splitLine(line, separator, lineNumber) {
    const fields = [];
    const isEnd = separator === '' ? isBlank : (c) => c === separator;
    let i = skipBlanks(line, 0);
    while (separator !== '' || i < line.length) {
        const start = i;
        if (line[i] === '"') {
            const past = pastClosingQuote(line, i);
            if (past < 0) {
                throw new RecordingError(lineNumber, start + 1,
                    'expected a closing quote for the field starting here');
            }
            fields.push({ text: line.slice(start + 1, past - 1), column: start + 1 });
            i = separator === '' ? past : skipBlanks(line, past);
        } else {
            while (i < line.length && !isEnd(line[i])) {
                ++i;
            }
            let end = i;
            while (end > start && isBlank(line[end - 1])) {
                --end;
            }
            fields.push({ text: line.slice(start, end), column: start + 1 });
        }
        if (i === line.length) {
            return fields;
        }
        if (!isEnd(line[i])) {
            throw new RecordingError(lineNumber, i + 1, 'expected a separator after the closing quote');
        }
        i = skipBlanks(line, i + 1);
    }
    return fields;
}

const columnNames = (columns) =>
    columns === TIMED_COLUMNS ? ['time', 'x', 'y', 'z'] : ['x', 'y', 'z'];

function layoutOf(columns) {
    return columns === TIMED_COLUMNS ? '4 values (time, x, y, z)' : '3 values (x, y, z)';
}

// Why a field is not a number, in words.
function notANumber(text, index, name, separator) {
    if (text === '') {
        return `expected a number for ${name}, found empty field ${index + 1}`;
    }
    const hint = separator === ';' && text.includes(',')
        ? ' (decimal commas are not read: write a point, as in 0.5)'
        : '';
    return `expected a number for ${name}, found '${text}'${hint}`;
}

// Grows a typed array as values arrive.
class Values {
    constructor(Type) {
        this.Type = Type;
        this.array = new Type(3 * 1024);
        this.length = 0;
    }

    push(value) {
        if (this.length === this.array.length) {
            const bigger = new this.Type(2 * this.array.length);
            bigger.set(this.array);
            this.array = bigger;
        }
        this.array[this.length++] = value;
    }

    take() {
        return this.array.slice(0, this.length);
    }
}

// The lines of a text: a last line without a newline counts, a final newline
// starts none.
function linesOf(text) {
    const lines = text.split(/\r?\n/);
    if (lines.at(-1) === '') {
        lines.pop();
    }
    return lines;
}

// Returns { samples: Float32Array of x, y, z triples, count, timeColumn,
// times: Float64Array or null, columnNames } or throws RecordingError. An
// empty text has no samples and is no error. onProgress, when given, hears
// the share of lines read now and then.
export function parseRecording(text, onProgress = undefined) {
    const lines = linesOf(text.startsWith(BYTE_ORDER_MARK) ? text.slice(1) : text);
    const samples = new Values(Float32Array);
    const times = new Values(Float64Array);
    let columns = 0;
    let columnsLine = 0;
    let separator = null;
    let header = null;
    for (let i = 0; i < lines.length; ++i) {
        if (onProgress && i % PROGRESS_LINES === 0) {
            onProgress(i / lines.length);
        }
        const line = lines[i];
        const first = skipBlanks(line, 0);
        if (first === line.length || line[first] === '#') {
            continue;
        }
        const lineNumber = i + 1;
        const firstContent = separator === null;
        separator ??= separatorShownBy(line);
        const fields = splitLine(line, separator, lineNumber);
        if (firstContent && fields.every((f) => isName(f.text))) {
            header = fields.map((f) => f.text);
            if (fields.length === SAMPLE_COLUMNS || fields.length === TIMED_COLUMNS) {
                columns = fields.length;
                columnsLine = lineNumber;
            }
            continue;
        }
        if (columns === 0 && (fields.length === SAMPLE_COLUMNS || fields.length === TIMED_COLUMNS)) {
            columns = fields.length;
            columnsLine = lineNumber;
        }
        if (fields.length !== columns) {
            const allowed = columns === 0 ? TIMED_COLUMNS : columns;
            const expected = columns === 0
                ? '3 values (x, y, z) or 4 (time, x, y, z)'
                : `${layoutOf(columns)} as on line ${columnsLine}`;
            throw new RecordingError(lineNumber,
                fields.length > allowed ? fields[allowed].column : line.length + 1,
                `expected ${expected}, separated by ${SEPARATOR_NAMES[separator]}, ` +
                `found ${fields.length}`);
        }
        const names = columnNames(columns);
        for (let k = 0; k < columns; ++k) {
            const { text: field, column } = fields[k];
            const value = parseNumber(field);
            if (value === undefined) {
                throw new RecordingError(lineNumber, column, notANumber(field, k, names[k], separator));
            }
            const isTime = k === 0 && columns === TIMED_COLUMNS;
            if (!isTime && Number.isFinite(value) && !Number.isFinite(Math.fround(value))) {
                throw new RecordingError(lineNumber, column,
                    `expected a number within the range of a 32-bit float for ${names[k]}, ` +
                    `found '${field}'`);
            }
            (isTime ? times : samples).push(value);
        }
    }
    if (samples.length === 0 && lines.length > 0) {
        throw new RecordingError(lines.length, 0,
            `expected at least one sample, found none in ${plural(lines.length, 'line')}`);
    }
    onProgress?.(1);
    return {
        samples: samples.take(),
        count: samples.length / SAMPLE_COLUMNS,
        timeColumn: columns === TIMED_COLUMNS,
        times: columns === TIMED_COLUMNS ? times.take() : null,
        columnNames: header,
    };
}
