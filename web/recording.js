// Reads a recording: one sample per line, x, y and z in g, with an optional
// leading time column (four values a line). Fields are separated by
// semicolons, commas, or tabs and spaces, whichever the first line uses, in
// that order of preference; a field may be quoted ("0.5"). A first line of
// names, none of them number-like, is a header. Blank lines and lines
// starting with '#' are skipped. Any other line is an error that names its
// line and column: a recording is loaded whole or not at all, and one without
// a sample is an error too.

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
const NUMBER_LIKE = /^[+-]?(\d|\.\d|nan$|inf$|infinity$)/i;
const DECIMAL_COMMA = /^[+-]?\d*,\d+$/;

const plural = (count, one, many = `${one}s`) => `${count} ${count === 1 ? one : many}`;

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

// The separator a file uses, from its first line.
function separatorOf(line) {
    if (line.includes(';')) {
        return ';';
    }
    return line.includes(',') ? ',' : null; // null: runs of tabs and spaces
}

// The fields of a line, trimmed and unquoted; a quoted field may hold the
// separator, and "" stands for a quote.
function splitFields(line, separator) {
    if (separator === null) {
        return line.split(/[ \t]+/);
    }
    if (!line.includes('"')) {
        return line.split(separator).map((field) => field.trim());
    }
    const fields = [];
    let field = '';
    let quoted = false;
    for (let i = 0; i < line.length; ++i) {
        const c = line[i];
        if (quoted) {
            if (c === '"' && line[i + 1] === '"') {
                field += '"';
                ++i;
            } else if (c === '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c === '"' && field.trim() === '') {
            field = '';
            quoted = true;
        } else if (c === separator) {
            fields.push(field.trim());
            field = '';
        } else {
            field += c;
        }
    }
    fields.push(field.trim());
    return fields;
}

const columnNames = (columns) =>
    columns === TIMED_COLUMNS ? ['time', 'x', 'y', 'z'] : ['x', 'y', 'z'];

function layoutOf(columns) {
    return columns === TIMED_COLUMNS ? '4 values (time, x, y, z)' : '3 values (x, y, z)';
}

// Why a field is not a number, in words.
function notANumber(field, name, separator) {
    if (field === '') {
        return `expected a number for ${name}, found an empty field`;
    }
    const hint = separator === ';' && DECIMAL_COMMA.test(field)
        ? `; write decimals with a point (${field.replace(',', '.')})`
        : '';
    return `expected a number for ${name}, found '${field}'${hint}`;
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

// Returns { samples: Float32Array of x, y, z triples, count, timeColumn,
// times: Float64Array or null, columnNames } or throws RecordingError.
// onProgress, when given, hears the share of lines read now and then.
export function parseRecording(text, onProgress = undefined) {
    const lines = (text.startsWith(BYTE_ORDER_MARK) ? text.slice(1) : text).split(/\r\n|\n|\r/);
    const samples = new Values(Float32Array);
    const times = new Values(Float64Array);
    let columns = 0;
    let columnsLine = 0;
    let separator;
    let header = null;
    let sawContent = false;
    for (let i = 0; i < lines.length; ++i) {
        if (onProgress && i % PROGRESS_LINES === 0) {
            onProgress(i / lines.length);
        }
        const line = lines[i].trim();
        if (line === '' || line.startsWith('#')) {
            continue;
        }
        const lineNumber = i + 1;
        separator ??= separatorOf(line);
        const fields = splitFields(line, separator);
        if (!sawContent) {
            sawContent = true;
            if (!fields.some((f) => NUMBER_LIKE.test(f))) {
                header = fields;
                if (fields.length === SAMPLE_COLUMNS || fields.length === TIMED_COLUMNS) {
                    columns = fields.length;
                    columnsLine = lineNumber;
                }
                continue;
            }
        }
        if (columns === 0 && (fields.length === SAMPLE_COLUMNS || fields.length === TIMED_COLUMNS)) {
            columns = fields.length;
            columnsLine = lineNumber;
        }
        if (fields.length !== columns) {
            const expected = columns === 0
                ? '3 values (x, y, z) or 4 (time, x, y, z)'
                : `${layoutOf(columns)} as on line ${columnsLine}`;
            throw new RecordingError(lineNumber, 0,
                `expected ${expected}; found ${plural(fields.length, 'value')}`);
        }
        const names = columnNames(columns);
        for (let k = 0; k < columns; ++k) {
            const value = parseNumber(fields[k]);
            if (value === undefined) {
                throw new RecordingError(lineNumber, k + 1, notANumber(fields[k], names[k], separator));
            }
            if (Number.isFinite(value) && !Number.isFinite(Math.fround(value))) {
                throw new RecordingError(lineNumber, k + 1,
                    `expected a number within the range of a 32-bit float for ${names[k]}, ` +
                    `found '${fields[k]}'`);
            }
            if (k === 0 && columns === TIMED_COLUMNS) {
                times.push(value);
            } else {
                samples.push(value);
            }
        }
    }
    if (samples.length === 0) {
        throw new RecordingError(lines.length, 0, sawContent
            ? 'no samples in the recording, only a header'
            : 'no samples in the recording');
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
