// The npm package as a user gets it: packed, installed offline into an empty
// project, the guide's events example run under Node, and a TypeScript
// example type-checked with tsc --strict. Run by ctest (see
// web/CMakeLists.txt):
//   PEXLAN_WEB_NPM_PACKAGE=<laid-out package> node --test test/npm.test.mjs
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { requiredPath } from './harness.js';

const WEB = join(dirname(fileURLToPath(import.meta.url)), '..');
const ROOT = join(WEB, '..');
const TSC = join(WEB, 'node_modules/.bin/tsc');
const EXAMPLE_MARKER = '<!-- events example: web/test/npm.test.mjs runs it -->';

let scratch;
let project;
let tarball;

// Runs a command, failing the test with its output when it fails.
function run(command, args, options = {}) {
    const result = spawnSync(command, args, { encoding: 'utf8', ...options });
    assert.equal(result.status, 0,
        `${command} ${args.join(' ')} failed:\n${result.stdout}\n${result.stderr}`);
    return result.stdout;
}

// The first JavaScript block after the marker in docs/browser.md.
function guideExample() {
    const guide = readFileSync(join(ROOT, 'docs/browser.md'), 'utf8');
    const at = guide.indexOf(EXAMPLE_MARKER);
    assert.ok(at >= 0, `docs/browser.md should mark its events example with ${EXAMPLE_MARKER}`);
    const block = /```js\n([\s\S]*?)```/.exec(guide.slice(at));
    assert.ok(block, 'a ```js block should follow the marker');
    return block[1];
}

before(() => {
    const source = requiredPath('PEXLAN_WEB_NPM_PACKAGE', 'the laid-out npm package');
    scratch = mkdtempSync(join(tmpdir(), 'pexlan-npm-'));
    tarball = join(scratch, run('npm', ['pack', '--silent', '--pack-destination', scratch],
        { cwd: source }).trim());
    project = join(scratch, 'project');
    mkdirSync(project);
    writeFileSync(join(project, 'package.json'),
        JSON.stringify({ name: 'a-game', private: true, type: 'module' }));
    run('npm', ['install', '--offline', '--no-audit', '--no-fund', tarball], { cwd: project });
});

after(() => rmSync(scratch, { recursive: true, force: true }));

describe('the npm package', () => {
    test('holds the module, its ES module entry and its types', () => {
        const files = run('tar', ['-tzf', tarball]).trim().split('\n').sort();
        assert.deepEqual(files, ['package/LICENSE', 'package/README.md', 'package/package.json',
            'package/pexlan_tracker.js', 'package/pexlan_tracker.wasm', 'package/tracker.d.ts',
            'package/tracker.js']);
    });

    test("the guide's events example gives the golden events of a bundled session", () => {
        writeFileSync(join(project, 'events.mjs'), guideExample());
        const printed = run(process.execPath, ['events.mjs',
            join(ROOT, 'data/sessions/mixed_session.csv')], { cwd: project }).trim().split('\n');
        const [, ...rows] = readFileSync(join(ROOT, 'tests/golden/mixed_session.events.csv'), 'utf8')
            .trim().split('\n');
        const expected = rows.flatMap((row) => {
            const [action, , first, last, duration, peak] = row.split(',');
            return [`${first}: ${action} begins`, `${last}: ${action} ends after ${duration} ` +
                `samples, peak ${Number(peak).toFixed(2)} g`];
        });
        assert.deepEqual(printed, expected);
    });

    test('a TypeScript game type-checks against it with tsc --strict', () => {
        copyFileSync(join(WEB, 'npm/example.ts'), join(project, 'example.ts'));
        writeFileSync(join(project, 'tsconfig.json'), JSON.stringify({
            compilerOptions: { strict: true, noEmit: true, module: 'nodenext', target: 'es2022',
                types: [] },
            files: ['example.ts'],
        }));
        run(TSC, ['--strict', '-p', project]);
    });
});
