// A small static file server for the built page, with the right MIME types
// for ES modules and WebAssembly and no caching, so a rebuilt page shows at
// once. Prints the page's address as its first line of output.
//
//   node scripts/web-server.mjs DIR [--host 127.0.0.1] [--port 8000]
//                                   [--tls-key KEY --tls-cert CERT]
// --port 0 picks a free port.
import { createReadStream, readFileSync } from 'node:fs';
import { stat } from 'node:fs/promises';
import http from 'node:http';
import https from 'node:https';
import { networkInterfaces } from 'node:os';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { parseArgs } from 'node:util';

const MIME_TYPES = {
    '.html': 'text/html; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.json': 'application/json; charset=utf-8',
    '.wasm': 'application/wasm',
    '.csv': 'text/csv; charset=utf-8',
    '.png': 'image/png',
};

const { values: options, positionals } = parseArgs({
    allowPositionals: true,
    options: {
        host: { type: 'string', default: '127.0.0.1' },
        port: { type: 'string', default: '8000' },
        'tls-key': { type: 'string' },
        'tls-cert': { type: 'string' },
    },
});
if (positionals.length !== 1) {
    console.error('usage: node scripts/web-server.mjs DIR [--host H] [--port P] ' +
        '[--tls-key KEY --tls-cert CERT]');
    process.exit(2);
}
const root = resolve(positionals[0]);

// The file a request names, or null when it would leave the served folder.
function fileFor(url) {
    const path = decodeURIComponent(new URL(url, 'http://localhost').pathname);
    const file = normalize(join(root, path.endsWith('/') ? `${path}index.html` : path));
    return file === root || file.startsWith(root + sep) ? file : null;
}

async function handle(request, response) {
    const file = fileFor(request.url);
    const info = file && (await stat(file).catch(() => null));
    if (!info?.isFile() || !['GET', 'HEAD'].includes(request.method)) {
        response.writeHead(file ? 404 : 403, { 'Content-Type': 'text/plain' });
        response.end(file ? 'not found\n' : 'forbidden\n');
        return;
    }
    response.writeHead(200, {
        'Content-Type': MIME_TYPES[extname(file)] ?? 'application/octet-stream',
        'Content-Length': info.size,
        'Cache-Control': 'no-cache',
    });
    if (request.method === 'HEAD') {
        response.end();
        return;
    }
    createReadStream(file).pipe(response);
}

const tls = options['tls-key'] && options['tls-cert'];
const server = tls
    ? https.createServer(
        { key: readFileSync(options['tls-key']), cert: readFileSync(options['tls-cert']) }, handle)
    : http.createServer(handle);

// Addresses to open the page at: the one listened on, or, when listening on
// all of them, this machine's loopback and network IPv4 addresses.
function addresses(host) {
    if (host !== '0.0.0.0') {
        return [host];
    }
    const all = Object.values(networkInterfaces()).flat();
    return ['127.0.0.1', ...all.filter((a) => a.family === 'IPv4' && !a.internal).map((a) => a.address)];
}

server.listen(Number(options.port), options.host, () => {
    const { port } = server.address();
    const scheme = tls ? 'https' : 'http';
    const urls = addresses(options.host).map((host) => `${scheme}://${host}:${port}/`);
    console.log(`Serving the page at ${urls[0]}`);
    for (const url of urls.slice(1)) {
        console.log(`                 and ${url}`);
    }
    console.log(`(files from ${root}; Ctrl+C stops)`);
});

for (const signal of ['SIGINT', 'SIGTERM']) {
    process.on(signal, () => process.exit(0));
}
