// Taking the page elsewhere: a recording downloaded as a file, and, on a
// desktop, a QR code that opens the page on a phone. The QR code is made
// in the page (qrcode-generator, from npm, bundled beside it), so it works
// offline too.
import qrcode from './qrcode-generator.js';

const MS_PER_SECOND = 1000;
const QR_MODULE_PX = 5; // the size of one of the code's squares
const QR_QUIET_MODULES = 4; // the margin a reader needs around the code
const LOOPBACK = /^(localhost|127(\.\d+){3}|\[::1\])$/;

// Saves text as a file the visitor downloads.
export function download(text, name, type = 'text/csv') {
    const url = URL.createObjectURL(new Blob([text], { type }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(url), MS_PER_SECOND);
}

// The squares of a QR code for text: a matrix of booleans, dark = true.
export function qrMatrix(text) {
    const code = qrcode(0, 'M'); // the smallest version that holds the text
    code.addData(text, 'Byte');
    code.make();
    const size = code.getModuleCount();
    return Array.from({ length: size }, (_, row) =>
        Array.from({ length: size }, (_, column) => code.isDark(row, column)));
}

// Draws a QR code on a canvas, dark on light, with its quiet zone.
export function drawQr(canvas, text) {
    const matrix = qrMatrix(text);
    const size = (matrix.length + 2 * QR_QUIET_MODULES) * QR_MODULE_PX;
    canvas.width = size;
    canvas.height = size;
    const c = canvas.getContext('2d');
    c.fillStyle = '#ffffff';
    c.fillRect(0, 0, size, size);
    c.fillStyle = '#000000';
    matrix.forEach((row, y) => row.forEach((dark, x) => {
        if (dark) {
            c.fillRect((x + QR_QUIET_MODULES) * QR_MODULE_PX, (y + QR_QUIET_MODULES) * QR_MODULE_PX,
                QR_MODULE_PX, QR_MODULE_PX);
        }
    }));
}

// What to say beside the code: a phone cannot reach this computer's own
// loopback address, nor get motion data from a plain http:// page.
export function reachNote({ hostname, protocol }) {
    if (LOOPBACK.test(hostname)) {
        return 'This address is this computer’s own: a phone cannot open it. Serve the page ' +
            'with scripts/serve-web.sh --phone, then open the address it prints here.';
    }
    if (protocol !== 'https:') {
        return 'Phones send motion data only to https:// pages: serve the page over HTTPS ' +
            '(scripts/serve-web.sh --phone does).';
    }
    return 'Point the phone’s camera at the code, accept the certificate if asked, and ' +
        'choose Live or Play.';
}
