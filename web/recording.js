// Reads a recording: one sample per line, x, y and z in g, separated by
// commas, semicolons, tabs or spaces. An optional first line of column names
// and an optional leading time column (four values a line) are accepted, as
// are blank lines and lines starting with '#'. Any other line is an error
// that names its line and column: a recording is loaded whole or not at all.

export class RecordingError extends Error {
    constructor(line, column, message) {
        super(`line ${line}${column ? `, column ${column}` : ''}: ${message}`);
        this.name = 'RecordingError';
        this.line = line;
        this.column = column;
    }
}

const SEPARATOR = /[\s,;]+/;
const DECIMAL = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;
const NON_FINITE = /^([+-]?)(nan|inf|infinity)$/i;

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

const isContent = (line) => line !== '' && !line.startsWith('#');

// Returns { samples: Float32Array of x, y, z triples, count, timeColumn,
// columnNames } or throws RecordingError.
export function parseRecording(text) {
    const lines = text.split(/\r\n|\n|\r/);
    const values = [];
    let fieldsPerLine = 0;
    let columnNames = null;
    for (let i = 0; i < lines.length; ++i) {
        const line = lines[i].trim();
        if (!isContent(line)) {
            continue;
        }
        const fields = line.split(SEPARATOR);
        const numbers = fields.map(parseNumber);
        const lineNumber = i + 1;
        const firstContent = fieldsPerLine === 0 && columnNames === null;
        if (firstContent && numbers.some((n) => n === undefined)) {
            columnNames = fields;
            continue;
        }
        if (fieldsPerLine === 0) {
            if (fields.length !== 3 && fields.length !== 4) {
                throw new RecordingError(lineNumber, 0,
                    `expected x, y, z or time, x, y, z; found ${fields.length} values`);
            }
            fieldsPerLine = fields.length;
        }
        if (fields.length !== fieldsPerLine) {
            throw new RecordingError(lineNumber, 0,
                `expected ${fieldsPerLine} values like the lines before; found ${fields.length}`);
        }
        const bad = numbers.findIndex((n) => n === undefined);
        if (bad >= 0) {
            throw new RecordingError(lineNumber, bad + 1,
                `expected a number, found '${fields[bad]}'`);
        }
        values.push(...numbers.slice(fieldsPerLine - 3));
    }
    if (values.length === 0) {
        throw new RecordingError(lines.length, 0, 'no samples in the recording');
    }
    return {
        samples: Float32Array.from(values),
        count: values.length / 3,
        timeColumn: fieldsPerLine === 4,
        columnNames,
    };
}
