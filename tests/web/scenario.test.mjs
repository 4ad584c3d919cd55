// SPDX-License-Identifier: MIT
// The page's scenario interface against the headless program: the same script gives the
// same state dump, field for field, and the same picture, pixel for pixel; and what the
// page refuses, it refuses as the program does.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { promisify } from 'node:util';
import {
  NATIVE, SOURCE, ended, firstMismatch, freshPage, gamePicture, launch, nativeRun, readDump, serveSite,
} from './harness.mjs';

const NAME_AND_ENTER = '10 type HERO\n30 tap Enter\n';
const WALKTHROUGH = path.join(SOURCE, 'tests', 'walkthrough.txt');

// Short scripts over what the game does, each with the frame its run ends at.
const SCRIPTS = [
  { name: 'walk.txt', text: `${NAME_AND_ENTER}100 down Right\n160 up Right\n170 down Down\n230 up Down\n`, frames: 260 },
  { name: 'inventory.txt', text: `${NAME_AND_ENTER}100 tap I\n`, frames: 160 },
  { name: 'save_and_load.txt',
    text: `${NAME_AND_ENTER}100 tap S\n110 tap Z\n140 tap Space\n150 down Left\n200 up Left\n220 tap L\n230 tap Z\n`,
    frames: 300 },
  { name: 'battle.txt', text: `${NAME_AND_ENTER}100 tap K\n150 tap Space\n`, frames: 400 },
  // The game ends in text mode; the picture is what --screenshot takes of it.
  { name: 'quit.txt', text: `${NAME_AND_ENTER}100 tap Esc\n130 tap Z\n`, frames: 400 },
];

// Scripts far over the 16 MiB a script may be, sent as long as the page reads them: with
// their length announced, or without.
const HUGE_BYTES = 256 << 20;
const huge = {};
function hugeScript(name, announced) {
  huge[name] = { sent: 0, whole: false };
  return (request, response) => {
    const record = huge[name];
    const line = Buffer.from('1 tap A\n'.repeat(8192));
    response.writeHead(200, { 'Content-Type': 'text/plain', ...(announced ? { 'Content-Length': HUGE_BYTES } : {}) });
    let closed = false;
    response.on('close', () => { closed = true; });
    const more = () => {
      while (!closed && record.sent < HUGE_BYTES) {
        record.sent += line.length;
        if (!response.write(line)) {
          response.once('drain', more);
          return;
        }
      }
      if (!closed) {
        record.whole = true;
        response.end();
      }
    };
    more();
  };
}

let dir;
let server;
let chromium;
before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'isles-web-scripts-'));
  const files = {
    'walkthrough.txt': WALKTHROUGH,
    'huge.txt': hugeScript('huge.txt', false),
    'huge-announced.txt': hugeScript('huge-announced.txt', true),
  };
  for (const s of SCRIPTS) {
    fs.writeFileSync(path.join(dir, s.name), s.text);
    files[s.name] = path.join(dir, s.name);
  }
  server = await serveSite(files);
  chromium = await launch();
});
after(async () => {
  await chromium?.close();
  await server?.close();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

// The fields in which two dumps differ, for a message that names them.
function differingFields(actual, expected) {
  const keys = new Set([...Object.keys(actual), ...Object.keys(expected)]);
  return [...keys].filter((k) => JSON.stringify(actual[k]) !== JSON.stringify(expected[k]))
    .map((k) => `${k}: page ${JSON.stringify(actual[k])?.slice(0, 80)}, headless ${JSON.stringify(expected[k])?.slice(0, 80)}`);
}

async function pageRun(query) {
  const { page, problems, context } = await freshPage(chromium);
  try {
    await page.goto(server.url + query);
    const dump = await readDump(page);
    const end = await ended(page);
    return { dump, end, rgba: await gamePicture(page), problems };
  } finally {
    await context.close();
  }
}

describe('a script plays in the page as in the headless program', () => {
  const cases = [
    { name: 'the walkthrough demo', file: 'walkthrough.txt', native: WALKTHROUGH },
    ...SCRIPTS.map((s) => ({ name: s.name, file: s.name, frames: s.frames, native: () => path.join(dir, s.name) })),
    { name: 'no script, 50 frames', frames: 50 },
  ];
  for (const c of cases) {
    it(c.name, async () => {
      const query = [c.file && `script=scripts/${c.file}`, c.frames !== undefined && `frames=${c.frames}`].filter(Boolean).join('&');
      const nativeScript = typeof c.native === 'function' ? c.native() : c.native;
      const [web, native] = await Promise.all([pageRun(`?${query}`), nativeRun(nativeScript ?? emptyScript(), c.frames)]);
      assert.deepEqual(differingFields(web.dump, native.dump), []);
      assert.equal(firstMismatch(web.rgba, native.rgba), null, 'the picture is not the screenshot');
      assert.equal(web.end.code, native.dump.exitCode ?? 0);
      assert.equal(web.end.exit, native.dump.console.replaceAll('\r', ''));
      assert.deepEqual(web.problems, []);
    });
  }
});

// A script without events, for a native run of frames only.
function emptyScript() {
  const file = path.join(dir, 'empty.txt');
  fs.writeFileSync(file, '');
  return file;
}

const run = promisify(execFile);

// What the headless program says, on standard error, when refusing `args` run in `dir`.
async function nativeRefusal(args) {
  try {
    await run(NATIVE, args, { cwd: dir });
  } catch (e) {
    return { code: e.code, message: e.stderr.trim() };
  }
  throw new Error(`the headless program took ${args.join(' ')}`);
}

describe('what the page refuses', () => {
  const refusals = [
    { name: 'a script with an unknown key', file: 'bad.txt', text: '1 tap A\n2 tap Spcae\n',
      native: ['--headless', '--input', 'bad.txt'] },
    { name: 'a demo recorded with other data', file: 'demo.txt',
      text: '#! isles-demo version=1.0.0 data=0000000000000001\n1 tap A\n', native: ['--headless', '--input', 'demo.txt'] },
    { name: 'a timedemo of such a demo', file: 'demo.txt', timedemo: true,
      text: '#! isles-demo version=1.0.0 data=0000000000000001\n1 tap A\n', native: ['--timedemo', 'demo.txt'] },
    { name: 'a frame count that is no number', query: '?frames=ten',
      exit: "isles: --frames needs a whole number of frames, not 'ten'", code: 2 },
    { name: 'a timedemo with a frame count', file: 'walk.txt', timedemo: true, query: '&frames=5',
      exit: 'isles: a timedemo plays its demo to the end; it takes no frame count', code: 2 },
  ];
  for (const c of refusals) {
    it(c.name, async () => {
      if (c.text !== undefined) fs.writeFileSync(path.join(dir, c.file), c.text);
      const { page, problems, context } = await freshPage(chromium);
      try {
        await page.setRequestInterception(true);
        page.on('request', (r) => (c.text !== undefined && r.url().endsWith(`/scripts/${c.file}`)
          ? r.respond({ status: 200, contentType: 'text/plain', body: c.text })
          : r.continue()));
        const query = c.file ? `?${c.timedemo ? 'timedemo' : 'script'}=scripts/${c.file}${c.query ?? ''}` : c.query;
        await page.goto(server.url + query);
        const end = await ended(page);
        const expected = c.native ? await nativeRefusal(c.native) : { code: c.code, message: c.exit };
        assert.equal(end.exit, expected.message);
        assert.equal(end.code, expected.code);
        assert.equal(await page.$eval('#dump', (e) => e.hidden), true, 'a refused run shows no dump');
        assert.deepEqual(problems, []);
      } finally {
        await context.close();
      }
    });
  }

  it('a script that cannot be fetched, with the address and the status', async () => {
    const { page, problems, context } = await freshPage(chromium);
    try {
      await page.goto(`${server.url}?script=scripts/missing.txt`);
      const end = await ended(page);
      const line = /^cannot fetch the script http:\/\/127\.0\.0\.1:\d+\/scripts\/missing\.txt: HTTP 404$/;
      assert.match(await page.$eval('#status', (e) => e.textContent), line);
      assert.match(end.exit, line);
      assert.equal(end.code, 2);
      assert.equal(problems.length, 2, problems.join('\n'));
      assert.match(problems[0], /404/);
      assert.match(problems[1], /cannot fetch the script/);
    } finally {
      await context.close();
    }
  });
});

// Refused by the page before the program starts, each named by its address, ended with an
// exit code as the program's refusals are.
describe('what the page refuses before the program starts', () => {
  const cases = [
    // The query's own escapes are undone first: %25 is the address's %.
    { name: 'a script address with a malformed %-escape', query: '?script=scripts/bad%25E0%25A4%25A.txt',
      exit: (url) => `isles: the script address '${url}scripts/bad%E0%A4%A.txt' holds a malformed %-escape` },
    { name: 'a timedemo address with a lone %', query: '?timedemo=scripts/100%.txt',
      exit: (url) => `isles: the timedemo address '${url}scripts/100%.txt' holds a malformed %-escape` },
    { name: 'a script over 16 MiB, its length not announced', query: '?script=scripts/huge.txt', huge: 'huge.txt',
      exit: (url) => `isles: the input script '${url}scripts/huge.txt' is larger than 16 MiB, the most a script or demo may be` },
    { name: 'a script over 16 MiB, its length announced', query: '?script=scripts/huge-announced.txt', huge: 'huge-announced.txt',
      exit: (url) => `isles: the input script '${url}scripts/huge-announced.txt' is larger than 16 MiB, the most a script or demo may be` },
  ];
  for (const c of cases) {
    it(c.name, async (t) => {
      const { page, problems, context } = await freshPage(chromium);
      try {
        await page.goto(server.url + c.query);
        const end = await ended(page);
        assert.equal(end.exit, c.exit(server.url));
        assert.equal(end.code, 2);
        assert.equal(await page.$eval('#status', (e) => e.textContent), end.exit);
        assert.equal(await page.$eval('#dump', (e) => e.hidden), true);
        if (c.huge) {
          // The download stopped near the limit (what the buffers between took besides), far
          // from the end of what the server had.
          await new Promise((resolve) => setTimeout(resolve, 200));
          assert.equal(huge[c.huge].whole, false, 'the whole script was sent');
          assert.ok(huge[c.huge].sent < HUGE_BYTES / 4, `${huge[c.huge].sent} bytes sent`);
          t.diagnostic(`${huge[c.huge].sent} of ${HUGE_BYTES} bytes sent`);
        }
        // The page's own line, and the download it stopped.
        const stopped = c.huge ? [`request failed: ${server.url}scripts/${c.huge} net::ERR_ABORTED`] : [];
        assert.deepEqual(problems.sort(), [`console: ${end.exit}`, ...stopped].sort());
      } finally {
        await context.close();
      }
    });
  }
});

describe('the timedemo', () => {
  it('plays the walkthrough to its end and says how fast, as --timedemo does', async () => {
    const { page, problems, context } = await freshPage(chromium);
    try {
      await page.goto(`${server.url}?timedemo=scripts/walkthrough.txt&repeat=2`);
      const end = await ended(page);
      assert.equal(end.code, 0);
      const lines = (await page.$eval('#timedemo', (e) => e.textContent)).split('\n');
      assert.equal(lines.length, 2);
      const native = (await run(NATIVE, ['--timedemo', WALKTHROUGH], { cwd: dir })).stdout;
      const frames = /^timedemo: (\d+) frames/.exec(native)[1];
      for (const line of lines) {
        const m = /^timedemo: (\d+) frames in ([\d.e+-]+) s: (\d+) passes per second \(and [\d.e+-]+ s given to the page between them\)$/.exec(line);
        assert.ok(m, line);
        assert.equal(m[1], frames);
        assert.ok(Number(m[3]) > 0, line);
      }
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
});
