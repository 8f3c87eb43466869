// The web page in headless Chromium against glimr-replay: the panel's pixels, text and status for the
// project's streams and random ones on every geometry (at zoom 1 and 2), timeline positions against the
// streams cut there, a recording played to its end, a malformed one, the address (?open=, a failed load),
// the Web Serial path on a stand-in port (bytes in, replies out, a lost port), and no request leaving the
// page's origin. Run by ctest with GLIMR_BUILD naming the build folder.
import test from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { inflateSync } from 'node:zlib';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { serve, launch, open, panelPixels, STAND_IN } from './harness.mjs';

const SOURCE = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const BUILD = process.env.GLIMR_BUILD || path.join(SOURCE, 'build');
const REPLAY = path.join(BUILD, 'tools/replay/glimr-replay');
const work = mkdtempSync(path.join(tmpdir(), 'glimr-web-'));

// glimr-replay's picture (8-bit RGB, filter none, as the project writes it), text and JSON for the bytes.
function replay(bytes, args = [], name = 'stream.bin') {
  const file = path.join(work, name);
  const png = path.join(work, 'panel.png');
  writeFileSync(file, bytes);
  const out = execFileSync(REPLAY, [...args, '--png', png, '--text', '--json', name], { encoding: 'latin1', cwd: work });
  const at = out.indexOf('{"columns"');
  const json = JSON.parse(out.slice(at));
  const text = out.slice(0, at);
  return { picture: readPng(readFileSync(png)), text, json };
}

// 8-bit RGB or RGBA, any row filter: the project's pictures and the browser's.
function readPng(data) {
  let at = 8;
  let width = 0, height = 0, channels = 3;
  const idat = [];
  while (at < data.length) {
    const length = data.readUInt32BE(at);
    const type = data.toString('latin1', at + 4, at + 8);
    const body = data.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.equal(body[8], 8, 'eight bits a sample');
      channels = { 2: 3, 6: 4 }[body[9]];
      assert.ok(channels, `colour type ${body[9]}`);
    }
    if (type === 'IDAT') idat.push(body);
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; ++x) {
      const v = raw[y * (stride + 1) + 1 + x];
      const a = x >= channels ? rows[y * stride + x - channels] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels] : 0;
      const p = a + b - c;
      const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      rows[y * stride + x] = (v + [0, a, b, (a + b) >> 1, paeth][filter]) & 0xff;
    }
  }
  const pixels = new Array(width * height);
  for (let i = 0; i < pixels.length; ++i) {
    const q = i * channels;
    pixels[i] = (rows[q] << 16) | (rows[q + 1] << 8) | rows[q + 2];
  }
  return { width, height, pixels };
}

// Every canvas pixel against the picture grown zoom times; the first difference named.
function assertSamePicture(shown, picture, zoom, what) {
  assert.equal(shown.width, picture.width * zoom, `${what}: canvas width`);
  assert.equal(shown.height, picture.height * zoom, `${what}: canvas height`);
  let differing = 0, first = null;
  for (let y = 0; y < shown.height; ++y) {
    for (let x = 0; x < shown.width; ++x) {
      const want = picture.pixels[Math.floor(y / zoom) * picture.width + Math.floor(x / zoom)];
      if (shown.pixels[y * shown.width + x] !== want) {
        ++differing;
        if (!first) first = `(${x}, ${y}): ${shown.pixels[y * shown.width + x].toString(16)} instead of ${want.toString(16)}`;
      }
    }
  }
  assert.equal(differing, 0, `${what}: ${differing} pixels differ, first at ${first}`);
}

// A stream of a host that makes mistakes: text, commands of every letter with arguments, stray 0xFE.
function randomStream(seed, length) {
  let s = seed >>> 0;
  const next = () => { s = (Math.imul(s, 1664525) + 1013904223) >>> 0; return s >>> 8; };
  const out = [];
  while (out.length < length) {
    const r = next() % 10;
    if (r < 5) {
      for (let n = next() % 12; n > 0; --n) out.push(0x20 + (next() % 96));
    } else if (r < 9) {
      out.push(0xFE, 0x23 + (next() % 0x5C));
      for (let n = next() % 4; n > 0; --n) out.push(next() % 256);
    } else {
      out.push(next() % 256);
    }
  }
  return Uint8Array.from(out.slice(0, length));
}

// The page's options as the address gives them, from glimr-replay's.
function address(args) {
  const q = new URLSearchParams();
  for (let i = 0; i < args.length; ++i) {
    if (args[i] === '--size') q.set('size', args[++i]);
    else if (args[i] === '--outputs') q.set('outputs', args[++i]);
    else if (args[i] === '--extended') q.set('extended', '1');
  }
  return q.toString();
}

async function openBytes(page, bytes, name, at) {
  await page.evaluate(async ([data, name, at]) => {
    await window.glimrPage.openBlob(new Blob([Uint8Array.from(data)]), name, { at });
  }, [Array.from(bytes), name, at]);
}

async function seek(page, n) {
  await page.evaluate((n) => window.glimrPage.player.seek(n), n);
}

async function shownState(page) {
  return page.evaluate(() => ({
    text: window.glimrPage.m.UTF8ToString(window.glimrPage.m._glimr_panel_text()),
    status: [1, 2, 3].map((i) => document.getElementById(`LBLStatDat${i}`).textContent),
    position: window.glimrPage.player.offset(),
  }));
}

let server, browser;
const allRequests = [];
async function newPage(query = '', options) {
  const opened = await open(browser, `${server.origin}/${query ? `?${query}` : ''}`, options);
  opened.page.on('request', (r) => allRequests.push(r.url()));
  allRequests.push(...opened.requests);
  return opened;
}

test.before(async () => {
  server = await serve(path.join(BUILD, 'web'));
  browser = await launch();
});
test.after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
  rmSync(work, { recursive: true, force: true });
});

// The project's streams with their options (those without cursor ticks), the real-client-like ones, and
// random streams on every geometry.
function cases() {
  const list = [];
  for (const line of readFileSync(path.join(SOURCE, 'tests/streams/cases.txt'), 'utf8').split('\n')) {
    const words = line.trim().split(/\s+/);
    if (!words[0] || words[0].startsWith('#')) continue;
    const ticks = words.indexOf('--ticks');
    if (ticks >= 0 && words[ticks + 1] !== '0') continue;
    const args = words.slice(1).filter((w, i, all) => w !== '--ticks' && all[i - 1] !== '--ticks' && w !== '--trace');
    list.push({ name: words[0], bytes: readFileSync(path.join(SOURCE, 'tests/streams', `${words[0]}.bin`)), args });
  }
  const clients = path.join(SOURCE, 'tests/dosbox_e2e/clients');
  for (const f of readdirSync(clients).filter((f) => f.endsWith('.bin')).sort()) {
    list.push({ name: `client ${f}`, bytes: readFileSync(path.join(clients, f)), args: ['--size', '20x4'] });
  }
  ['16x2', '16x4', '20x2', '20x4', '40x2', '40x4'].forEach((size, i) => {
    list.push({ name: `random ${size}`, bytes: randomStream(17 + i, 3000), args: ['--size', size] });
  });
  return list;
}

test('the panel shows what glimr-replay --png shows, at zoom 1 and 2', async () => {
  const groups = new Map();
  for (const c of cases()) {
    const key = address(c.args);
    if (!groups.has(key)) groups.set(key, []);
    groups.get(key).push(c);
  }
  for (const [query, group] of groups) {
    const { page, context, errors } = await newPage(query);
    for (const c of group) {
      const want = replay(c.bytes, c.args);
      await openBytes(page, c.bytes, 'stream.bin', c.bytes.length);
      assertSamePicture(await panelPixels(page), want.picture, 1, c.name);
      const shown = await shownState(page);
      assert.equal(shown.text, want.text, `${c.name}: the panel's text`);
      assert.deepEqual(shown.status, want.json.status, `${c.name}: the status values`);
    }
    // The last stream once more, zoomed.
    await page.click('#ZoomInItem');
    const last = group[group.length - 1];
    assertSamePicture(await panelPixels(page), replay(last.bytes, last.args).picture, 2, `${last.name} at zoom 2`);
    assert.deepEqual(errors, []);
    await context.close();
  }
});

test('timeline positions show the stream cut there, going forward and back over checkpoints', async () => {
  const bytes = randomStream(99, 300000);
  const { page, context, errors } = await newPage('size=20x4');
  await openBytes(page, bytes, 'long.bin', 0);
  for (const n of [1000, 150001, 70000, 299999, 65536, 65535, 0, 200003, 300000, 12]) {
    await seek(page, n);
    const want = replay(bytes.subarray(0, n), ['--size', '20x4']);
    assertSamePicture(await panelPixels(page), want.picture, 1, `position ${n}`);
    const shown = await shownState(page);
    assert.equal(shown.position, n);
    assert.equal(shown.text, want.text, `position ${n}: text`);
  }
  // Steps land on positions that are cut streams too, and go where they say.
  await seek(page, 150000);
  const moves = ['commandForward', 'commandForward', 'blockForward', 'commandBack', 'blockBack', 'commandBack'];
  let before = (await shownState(page)).position;
  for (const move of moves) {
    await page.evaluate((m) => window.glimrPage.player[m](), move);
    const shown = await shownState(page);
    if (move.endsWith('Forward')) assert.ok(shown.position > before, `${move} moves forward from ${before}`);
    else assert.ok(shown.position < before, `${move} moves back from ${before}`);
    assertSamePicture(await panelPixels(page), replay(bytes.subarray(0, shown.position), ['--size', '20x4']).picture, 1,
                      `${move} to ${shown.position}`);
    before = shown.position;
  }
  assert.deepEqual(errors, []);
  await context.close();
});

test('a recording plays to its end as glimr-replay reads it; a malformed one names its line', async () => {
  const lines = ['glimr-recording 1 size=16x2 baud=9600', '# a comment', '0 FE 58 48 69', '40 FE 47 01 02 6F 6B FE',
                 '80 host', '120 21 FE 42 00', '150 FE 37'];
  const recording = Buffer.from(lines.join('\n') + '\n', 'latin1');
  const want = replay(recording, [], 'session.rec');
  const { page, context, errors } = await newPage('speed=fast');
  await page.evaluate(async (data) => {
    await window.glimrPage.openBlob(new Blob([Uint8Array.from(data)]), 'session.rec', { play: true });
  }, Array.from(recording));
  await page.waitForFunction(() => document.body.dataset.playing === '0' && window.glimrPage.player.ended() === 1);
  assertSamePicture(await panelPixels(page), want.picture, 1, 'the recording at its end');
  assert.equal(await page.inputValue('#CBCols'), '16');
  assert.equal((await shownState(page)).text, want.text);
  await page.waitForFunction(() => /host change/.test(document.getElementById('log').textContent));

  const bad = Buffer.from(['glimr-recording 1 size=20x4 baud=19200', '0 FE 58', '10 FE 4G'].join('\n') + '\n', 'latin1');
  let reason = '';
  try { replay(bad, [], 'bad.rec'); } catch (e) { reason = String(e.stderr).trim().replace(/^glimr-replay: /, ''); }
  assert.match(reason, /line 3:/);
  await page.evaluate(async (data) => {
    await window.glimrPage.openBlob(new Blob([Uint8Array.from(data)]), 'bad.rec', { play: true });
  }, Array.from(bad));
  await page.waitForFunction(() => window.glimrPage.player.ended() === 2);
  assert.equal(await page.textContent('#message'), reason);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a file chosen with Open file... plays, as one dropped on the page does', async () => {
  const { page, context, errors } = await newPage('speed=fast');
  const bytes = randomStream(11, 4000);
  const want = replay(bytes, ['--size', '20x4']);
  await page.setInputFiles('#file-input', { name: 'chosen.bin', mimeType: 'application/octet-stream', buffer: Buffer.from(bytes) });
  await page.waitForFunction(() => window.glimrPage.player.ended() === 1);
  assertSamePicture(await panelPixels(page), want.picture, 1, 'the chosen file at its end');
  await page.evaluate((data) => {
    const dt = new DataTransfer();
    dt.items.add(new File([Uint8Array.from(data)], 'dropped.bin'));
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
  }, Array.from(bytes.subarray(0, 1500)));
  await page.waitForFunction(() => document.getElementById('file-name').textContent === 'dropped.bin' &&
                                   window.glimrPage.player.ended() === 1);
  assertSamePicture(await panelPixels(page), replay(bytes.subarray(0, 1500), ['--size', '20x4']).picture, 1, 'the dropped file');
  assert.deepEqual(errors, []);
  await context.close();
});

test('the address opens a stream at a byte, and says which address failed and why', async () => {
  const bytes = randomStream(5, 5000);
  server.fixtures.set('moment.bin', Buffer.from(bytes));
  const { page, context } = await newPage('open=fixtures/moment.bin&size=40x2&at=2345');
  await page.waitForFunction(() => window.glimrPage.player.offset() === 2345);
  assertSamePicture(await panelPixels(page), replay(bytes.subarray(0, 2345), ['--size', '40x2']).picture, 1, '?at=2345');
  await context.close();

  const failed = await newPage('open=fixtures/missing.rec');
  assert.match(await failed.page.textContent('#message'), /^Could not load fixtures\/missing\.rec: .*404/);
  await failed.context.close();
});

test('Web Serial: bytes in, replies out at once, a lost port stops the run and Start works again', async () => {
  // The address's type code (glimrw's --type-code) is what the type query FE 37 answers.
  const { page, context, errors } = await newPage('baud=9600&type-code=9', { init: STAND_IN });
  await page.click('#serial-port');
  await page.waitForFunction(() => document.getElementById('CBPort').value === 'Web Serial');
  await page.click('#BtnStart');
  await page.waitForFunction(() => window.serialStandIn.controller !== null);
  assert.deepEqual(await page.evaluate(() => window.serialStandIn.opened[0]),
                   { baudRate: 9600, dataBits: 8, stopBits: 1, parity: 'none', flowControl: 'none' });
  const bytes = Buffer.from('Hi\xfeG\x01\x02there\xfe7', 'latin1');
  const want = replay(bytes, ['--size', '20x4', '--type-code', '9']);
  assert.deepEqual(want.json.replies, [9]);
  await page.evaluate((b) => window.serialStandIn.controller.enqueue(Uint8Array.from(b)), Array.from(bytes));
  await page.waitForFunction((n) => window.serialStandIn.written.length >= n, want.json.replies.length);
  assert.deepEqual(await page.evaluate(() => window.serialStandIn.written), want.json.replies);
  assert.equal((await shownState(page)).text, want.text);

  await page.evaluate(() => window.serialStandIn.controller.error(new Error('device unplugged')));
  await page.waitForFunction(() => document.getElementById('BtnStart').textContent === 'Start');
  assert.match(await page.textContent('#message'), /serial port was lost/);
  await page.click('#BtnStart');
  await page.waitForFunction(() => window.serialStandIn.opened.length === 2);
  assert.equal(await page.textContent('#BtnStart'), 'Stop');
  assert.deepEqual(errors, []);
  await context.close();

  // Start on the File with no file chosen says what the window says, and nothing plays.
  const none = await newPage('');
  await none.page.selectOption('#CBPort', 'File');
  await none.page.click('#BtnStart');
  assert.equal(await none.page.textContent('#message'), 'Error: Serial Port could not be opened.');
  assert.equal(await none.page.evaluate(() => window.glimrPage.player.playing), false);
  await none.context.close();

  // Without Web Serial the page says so and the rest works.
  const bare = await newPage('', { init: () => { Object.defineProperty(navigator, 'serial', { value: undefined }); } });
  assert.equal(await bare.page.isDisabled('#serial-port'), true);
  assert.deepEqual(await bare.page.$$eval('#CBPort option', (o) => o.map((x) => x.textContent)), ['File']);
  await bare.context.close();
});

test('the keyboard reaches the controls, and the panel\'s text is there for a screen reader', async () => {
  const { page, context, errors } = await newPage('size=16x2&keypad');
  const bytes = Buffer.from('Keyboard\xfeG\x01\x02and text', 'latin1');
  await openBytes(page, bytes, 'keys.bin', bytes.length);
  await page.waitForFunction((t) => document.getElementById('panel-text').textContent === t,
                             replay(bytes, ['--size', '16x2']).text);
  await page.focus('#ZoomInItem');
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => document.getElementById('panel').width), 505 * 2);
  await page.keyboard.press('Control+-');
  assert.equal(await page.evaluate(() => document.getElementById('panel').width), 505);
  await page.focus('#command-back');
  await page.keyboard.press('Enter');
  await page.waitForFunction((n) => window.glimrPage.player.offset() < n, bytes.length);
  // Stopped (Space on Start), Tab goes from Start into the Configuration group, in the window's tab order.
  await page.focus('#BtnStart');
  await page.keyboard.press('Space');
  await page.waitForFunction(() => document.getElementById('BtnStart').textContent === 'Start');
  const order = [];
  for (let i = 0; i < 4; ++i) {
    await page.keyboard.press('Tab');
    order.push(await page.evaluate(() => document.activeElement.id));
  }
  assert.deepEqual(order, ['CBPort', 'CBBaud', 'CBCols', 'CBRows']);
  assert.equal(await page.isVisible('#keypad'), true);
  assert.deepEqual(errors, []);
  await context.close();
});

test('Save panel as PNG downloads what glimr-replay --crop --png writes', async () => {
  const { page, context, errors } = await newPage('size=40x2');
  const bytes = randomStream(3, 2000);
  await openBytes(page, bytes, 'save.bin', bytes.length);
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#SavePanelItem')]);
  assert.equal(download.suggestedFilename(), 'glimr-panel.png');
  const saved = readPng(readFileSync(await download.path()));
  const png = path.join(work, 'crop.png');
  writeFileSync(path.join(work, 'save.bin'), bytes);
  execFileSync(REPLAY, ['--size', '40x2', '--crop', '--png', png, 'save.bin'], { cwd: work, stdio: 'ignore' });
  assert.deepEqual(saved, readPng(readFileSync(png)));
  assert.deepEqual(errors, []);
  await context.close();
});

test('no request leaves the page\'s origin', () => {
  assert.ok(allRequests.length > 0);
  const away = allRequests.filter((u) => !u.startsWith(`${server.origin}/`) && !u.startsWith('blob:') && !u.startsWith('data:'));
  assert.deepEqual(away, []);
});

// FNV-1a over the module's allocated memory and all above it (the panel's pixels included), in the page.
const MEMORY_DIGEST = () => {
  const m = window.glimrPage.m;
  const words = new Int32Array(m.HEAPU8.buffer, (m._glimr_heap_base() + 3) & ~3);
  let h = 0x811c9dc5;
  for (let i = 0; i < words.length; ++i) h = Math.imul(h ^ words[i], 16777619);
  return h >>> 0;
};

test('going back to a position leaves the module\'s memory as it was there, the panel\'s pixels and above', async () => {
  // Commands early on; late, a long run of text that grows what the decoder holds (a later position's
  // memory above the earlier one's top).
  const early = randomStream(41, 40000);
  const late = Buffer.alloc(120000, 0x41);
  const bytes = Buffer.concat([Buffer.from(early), late, Buffer.from(randomStream(42, 2000))]);
  const { page, context, errors } = await newPage('size=20x4');
  await openBytes(page, bytes, 'back.bin', 0);
  const at = await page.evaluate(() => window.glimrPage.player.spacing * 2);
  const digests = await page.evaluate(async ([at, end, digest]) => {
    const hash = eval(digest);
    const p = window.glimrPage.player;
    await p.seek(at);
    const first = hash();
    const top = p.m._glimr_memory_top();
    await p.seek(end);
    const grown = p.m._glimr_memory_top() > top;
    await p.seek(at);
    return { first, again: hash(), grown };
  }, [at, bytes.length, `(${MEMORY_DIGEST})`]);
  assert.ok(digests.grown, 'the later position has more memory in use');
  assert.equal(digests.again, digests.first, 'the memory at the position, first and after going back');
  assertSamePicture(await panelPixels(page), replay(bytes.subarray(0, at), ['--size', '20x4']).picture, 1, `back at ${at}`);
  assert.deepEqual(errors, []);
  await context.close();
});

test('block steps go from block to block of a recording, back from a block\'s start too', async () => {
  // Blocks of 3, 5, 2 and 4 bytes.
  const lines = ['glimr-recording 1 size=16x2 baud=9600', '0 41 42 43', '10 FE 47 01 02 44', '20 45 46', '30 47 48 49 4A'];
  const { page, context, errors } = await newPage('');
  await page.evaluate(async (text) => {
    await window.glimrPage.openBlob(new Blob([text]), 'blocks.rec', { at: 0 });
  }, lines.join('\n') + '\n');
  const positions = [];
  for (const move of ['blockForward', 'blockForward', 'blockForward', 'blockBack', 'blockBack', 'blockForward', 'blockBack', 'blockBack']) {
    await page.evaluate((m) => window.glimrPage.player[m](), move);
    positions.push((await shownState(page)).position);
  }
  assert.deepEqual(positions, [3, 8, 10, 8, 3, 8, 3, 0]);
  assert.deepEqual(errors, []);
  await context.close();
});

test('command steps go from unit to unit as the module frames them, forward and back', async () => {
  const host = ['glimr-recording 1 size=20x4 baud=9600', '0 FE 47 01', '10 host', '20 41 42'].join('\n') + '\n';
  // Each case: the address, the file and where each unit after the first begins (then the end).
  const cases = [
    // text, G with its two arguments, text, X, an unknown command byte (two bytes, dropped), text, B with one
    { query: '', bytes: [0x41, 0x42, 0xFE, 0x47, 1, 2, 0x43, 0x44, 0xFE, 0x58, 0xFE, 0x01, 0x45, 0xFE, 0x42, 0],
      units: [2, 6, 8, 10, 12, 13, 16] },
    // the form feed is text in the standard set, a command of its own in the extended one
    { query: '', bytes: [0x41, 0x42, 0x0C, 0x43, 0xFE, 0x58], units: [4, 6] },
    { query: 'extended=1', bytes: [0x41, 0x42, 0x0C, 0x43, 0xFE, 0x58], units: [2, 3, 4, 6] },
    // numbered outputs: FE 57 takes its output number
    { query: 'extended=1&outputs=4', bytes: [0xFE, 0x57, 2, 0x41, 0xFE, 0x57], units: [3, 4, 6] },
    // a host change ends the half command it drops
    { query: '', text: host, units: [3, 5] },
  ];
  for (const c of cases) {
    const { page, context, errors } = await newPage(c.query);
    const what = `${c.query || 'standard'} ${c.text ? 'recording' : c.bytes.map((b) => b.toString(16)).join(' ')}`;
    await page.evaluate(async ([data, text]) => {
      await window.glimrPage.openBlob(new Blob([text || Uint8Array.from(data)]), text ? 'host.rec' : 'units.bin', { at: 0 });
    }, [c.bytes || [], c.text || null]);
    const walk = async (move, count) => {
      const at = [];
      for (let i = 0; i < count; ++i) {
        await page.evaluate((m) => window.glimrPage.player[m](), move);
        at.push((await shownState(page)).position);
      }
      return at;
    };
    assert.deepEqual(await walk('commandForward', c.units.length), c.units, `${what}: forward`);
    const back = [0, ...c.units.slice(0, -1)].reverse();
    assert.deepEqual(await walk('commandBack', back.length), back, `${what}: back`);
    assert.deepEqual(errors, []);
    await context.close();
  }
  // From inside a command: forward to its end, back to its start.
  const { page, context } = await newPage('');
  await openBytes(page, [0x41, 0xFE, 0x47, 1, 2, 0x43], 'inside.bin', 3);
  await page.evaluate(() => window.glimrPage.player.commandForward());
  assert.equal((await shownState(page)).position, 5);
  await seek(page, 3);
  await page.evaluate(() => window.glimrPage.player.commandBack());
  assert.equal((await shownState(page)).position, 1);
  await context.close();
});

test('a recording\'s type code is what FE 37 answers, unless the address gives one', async () => {
  const recording = (header) => [`glimr-recording 1 size=16x2 baud=9600${header}`, '0 FE 37'].join('\n') + '\n';
  const answers = async (page, header) => {
    await page.evaluate(async (text) => {
      window.glimrPage.log.clear();
      await window.glimrPage.openBlob(new Blob([text]), 'type.rec', { play: true });
    }, recording(header));
    await page.waitForFunction(() => window.glimrPage.player.ended() === 1 && /FE 37:/.test(window.glimrPage.log.text()));
    return (await page.evaluate(() => window.glimrPage.log.text())).match(/FE 37: .*reply ([0-9A-F]{2})/)[1];
  };
  const { page, context, errors } = await newPage('speed=fast');
  assert.equal(await answers(page, ' type=7'), '07');
  assert.equal(await answers(page, ''), '05', 'a recording without type= answers the module\'s 5 again');
  await context.close();
  const given = await newPage('speed=fast&type-code=9');
  assert.equal(await answers(given.page, ' type=7'), '09');
  assert.deepEqual([...errors, ...given.errors], []);
  await given.context.close();
});

test('the Command log\'s times start at 0 for every run: a new file, and Stop and Start', async () => {
  const first = ['glimr-recording 1 size=20x4 baud=19200', '0 41', '1000 42', '2002 FE 58'].join('\n') + '\n';
  const second = ['glimr-recording 1 size=20x4 baud=19200', '0 43 44', '40 FE 47 01 02 45'].join('\n') + '\n';
  server.fixtures.set('first.rec', Buffer.from(first));
  const { page, context, errors } = await newPage('open=fixtures/first.rec&at=3');
  await page.waitForFunction(() => window.glimrPage.player.offset() === 3);
  await page.evaluate(async (text) => {
    await window.glimrPage.openBlob(new Blob([text]), 'second.rec', { play: true });
  }, second);
  await page.waitForFunction(() => window.glimrPage.player.ended() === 1);
  // Stop, Start, Go 4.
  await page.click('#BtnStart');
  await page.waitForFunction(() => document.getElementById('BtnStart').textContent === 'Start');
  await page.click('#BtnStart');
  await page.waitForFunction(() => window.glimrPage.fileRunning() && window.glimrPage.player.ended() === 1 &&
                                   !window.glimrPage.player.playing);
  await page.fill('#goto', '4');
  await page.click('#goto-button');
  await page.waitForFunction(() => window.glimrPage.player.offset() === 4);
  const text = await page.evaluate(() => window.glimrPage.log.text());
  const times = [...text.matchAll(/^\d+ (\d+)ms:/gm)].map((m) => Number(m[1]));
  assert.ok(times.length > 4, text);
  assert.ok(times.every((t) => t <= 2002), `times within the recordings: ${text}`);
  assert.deepEqual(errors, []);
  await context.close();
});

test('Start on Web Serial asks for a port itself; none chosen is the open error and nothing runs', async () => {
  const { page, context, errors } = await newPage('', { init: STAND_IN });
  await page.click('#BtnStart');
  await page.waitForFunction(() => window.serialStandIn.opened.length === 1);
  assert.equal(await page.textContent('#BtnStart'), 'Stop');
  await context.close();

  const refused = await newPage('', {
    init: () => {
      const no = async () => { throw new DOMException('No port selected by the user.', 'NotFoundError'); };
      Object.defineProperty(navigator, 'serial', { value: { requestPort: no }, configurable: true });
    },
  });
  await refused.page.click('#BtnStart');
  await refused.page.waitForFunction(() => document.getElementById('message').textContent !== '');
  assert.equal(await refused.page.textContent('#message'), 'Error: Serial Port could not be opened.');
  assert.equal(await refused.page.textContent('#BtnStart'), 'Start');
  assert.equal(await refused.page.evaluate(() => window.glimrPage.timerId), 0, 'no cursor timer');
  assert.deepEqual(errors.concat(refused.errors), []);
  await refused.context.close();
});

test('?open=: a name that is no %-escape, a response read as it comes, an endless one stopped', async () => {
  const bytes = Buffer.from(randomStream(8, 3000));
  server.fixtures.set('a%E0.bin', bytes);
  const odd = await newPage('open=fixtures/a%25E0.bin&size=20x4&speed=fast');
  await odd.page.waitForFunction(() => window.glimrPage.player.ended() === 1);
  assert.equal(await odd.page.textContent('#file-name'), 'a%E0.bin');
  assertSamePicture(await panelPixels(odd.page), replay(bytes, ['--size', '20x4']).picture, 1, 'the oddly named file');
  await odd.context.close();

  // 3 MB in pieces, slowly: the page says how far it is and plays from the first pieces on.
  const slow = Buffer.from(randomStream(9, 3 << 20));
  server.fixtures.set('slow.bin', (req, res) => {
    res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': String(slow.length) });
    let at = 0;
    const more = () => {
      if (res.destroyed) return;
      if (at >= slow.length) { res.end(); return; }
      res.write(slow.subarray(at, at + (256 << 10)));
      at += 256 << 10;
      setTimeout(more, 100);
    };
    more();
  });
  const watch = () => {
    window.messagesSeen = [];
    document.addEventListener('DOMContentLoaded', () => {
      const message = document.getElementById('message');
      new MutationObserver(() => window.messagesSeen.push(message.textContent))
        .observe(message, { subtree: true, childList: true, characterData: true });
    });
  };
  const loading = await newPage('open=fixtures/slow.bin&size=20x4&speed=fast', { init: watch });
  await loading.page.waitForFunction(() => {
    const p = window.glimrPage.player;
    return p.source && !p.source.complete && p.offset() > 0;
  }, null, { timeout: 60000 });
  await loading.page.waitForFunction(() => window.glimrPage.player.ended() === 1, null, { timeout: 60000 });
  const seen = await loading.page.evaluate(() => window.messagesSeen);
  assert.ok(seen.some((m) => /^Loading slow\.bin: [\d.]+ MB of 3\.0 MB$/.test(m)), seen.join(' | '));
  assert.equal(await loading.page.textContent('#message'), '');
  assert.equal((await shownState(loading.page)).position, slow.length);
  assertSamePicture(await panelPixels(loading.page), replay(slow, ['--size', '20x4']).picture, 1, 'the slow response');
  await loading.context.close();

  // An endless response is cut at the page's limit (lowered here) and what came plays.
  let written = 0;
  server.fixtures.set('endless.bin', (req, res) => {
    res.writeHead(200, { 'content-type': 'application/octet-stream' });
    const piece = Buffer.alloc(64 << 10, 0x41);
    const more = () => {
      if (res.destroyed || written > (64 << 20)) { res.end(); return; }
      written += piece.length;
      res.write(piece, more);
    };
    more();
  });
  const endless = await newPage('open=fixtures/endless.bin&speed=fast', { init: () => { window.glimrUrlLimit = 2 << 20; } });
  await endless.page.waitForFunction(() => window.glimrPage.player.ended() === 1, null, { timeout: 60000 });
  assert.equal(await endless.page.textContent('#message'),
               'endless.bin: only its first 2.0 MB are played (the most the page reads from an address).');
  assert.equal((await shownState(endless.page)).position, 2 << 20);
  assert.ok(written < (32 << 20), `the server stopped being read (${written} bytes written)`);
  await endless.context.close();
});

test('smaller things: the page\'s icon, a hint in a recording\'s lead-in, "1 line"', async () => {
  const lead = ['glimr-recording 1 size=16x2 baud=9600', '7700 48 69'].join('\n') + '\n';
  const { page, context, errors, failed } = await newPage('');
  await page.evaluate(async (text) => {
    await window.glimrPage.openBlob(new Blob([text]), 'lead.rec', { play: true });
  }, lead);
  await page.waitForFunction(() => /until 7\.7 s/.test(document.getElementById('waiting').textContent));
  await page.click('#block-forward');
  await page.waitForFunction(() => window.glimrPage.player.ended() === 1);
  assert.equal(await page.textContent('#waiting'), '');
  await page.waitForFunction(() => /^\d+ lines?$/.test(document.getElementById('log-count').textContent));
  const lines = await page.evaluate(() => window.glimrPage.log.kept().length);
  assert.equal(await page.textContent('#log-count'), `${lines} ${lines === 1 ? 'line' : 'lines'}`);
  await page.click('#log-clear');
  await page.evaluate(() => window.glimrPage.log.add('one\n'));
  await page.waitForFunction(() => document.getElementById('log-count').textContent === '1 line');
  assert.ok(await page.evaluate(() => fetch('favicon.ico').then((r) => r.ok)));
  assert.deepEqual(failed, []);
  assert.deepEqual(errors, []);
  await context.close();
});

test('opened from file:// the page says it must be served; served, that line is gone', async () => {
  const context = await browser.newContext();
  const local = await context.newPage();
  await local.goto(pathToFileURL(path.join(BUILD, 'web', 'index.html')).href, { waitUntil: 'load' });
  assert.match(await local.textContent('#message'), /^This page must be served .*file:\/\/.*sh scripts\/run-web\.sh/);
  assert.equal(await local.evaluate(() => document.body.dataset.ready), undefined, 'the page did not run');
  await context.close();
  const served = await newPage();
  assert.equal(await served.page.textContent('#message'), '');
  assert.deepEqual(served.errors, []);
  await served.context.close();
});

test('a 390-px phone: no scrolling across, the groups stacked in view, a zoom clamped to the width', async () => {
  const phone = { width: 390, height: 844 };
  const { page, context, errors } = await newPage('size=20x4&zoom=2', { viewport: phone });
  const bytes = Buffer.from('On a phone\xfeG\x01\x02it fits', 'latin1');
  const said = await page.textContent('#message');
  assert.match(said, /zoom/i, 'the lowered zoom is said');
  await openBytes(page, bytes, 'phone.bin', bytes.length);
  const seen = await page.evaluate(() => {
    const right = (id) => document.getElementById(id).getBoundingClientRect().right;
    return { scroll: document.documentElement.scrollWidth, width: document.documentElement.clientWidth,
             canvas: document.getElementById('panel').width,
             rights: ['panel', 'GroupConfig', 'GroupStatus', 'BtnStart', 'timeline', 'log'].map(right) };
  });
  assert.equal(seen.scroll, seen.width, 'no horizontal scroll');
  assert.ok(seen.rights.every((r) => r <= phone.width), `every group within the width: ${seen.rights}`);
  assert.equal(seen.canvas, 505, 'zoom 1');
  // The pixels are the panel's all the same, only shown smaller.
  assertSamePicture(await panelPixels(page), replay(bytes, ['--size', '20x4']).picture, 1, 'on a phone');
  await page.click('#ZoomInItem');
  assert.equal(await page.evaluate(() => document.getElementById('panel').width), 505);
  assert.deepEqual(errors, []);
  await context.close();
});

test('"Link to this moment" reopens the address\'s file at the byte and options; &embed=1 is the panel and timeline', async () => {
  const bytes = Buffer.from(randomStream(12, 6000));
  server.fixtures.set('shown.bin', bytes);
  const { page, context, errors } = await newPage('open=fixtures/shown.bin&size=40x2&extended=1&at=10');
  await page.waitForFunction(() => window.glimrPage.player.offset() === 10);
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await page.fill('#goto', '4321');
  await page.press('#goto', 'Enter');
  await page.waitForFunction(() => window.glimrPage.player.offset() === 4321);
  await page.focus('#moment-link-button');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.getElementById('moment-link').value !== '');
  const link = await page.inputValue('#moment-link');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), link);
  const q = new URL(link).searchParams;
  assert.deepEqual([q.get('open'), q.get('at'), q.get('size'), q.get('extended')], ['fixtures/shown.bin', '4321', '40x2', '1']);
  const again = await newPage(new URL(link).search.slice(1));
  await again.page.waitForFunction(() => window.glimrPage.player.offset() === 4321);
  const want = replay(bytes.subarray(0, 4321), ['--size', '40x2', '--extended']);
  assertSamePicture(await panelPixels(again.page), want.picture, 1, 'the link reopened');
  await again.context.close();
  // A local file has no address to link to.
  await openBytes(page, bytes, 'local.bin', 100);
  assert.equal(await page.isDisabled('#moment-link-button'), true);
  assert.deepEqual(errors, []);
  await context.close();

  // Embedded in a frame 300 px wide: the panel alone (as glimr-replay --crop draws it), as wide as the frame,
  // and the timeline, which the keyboard moves.
  const embed = await newPage('open=fixtures/shown.bin&size=16x2&at=3000&embed=1', { viewport: { width: 300, height: 160 } });
  await embed.page.waitForFunction(() => window.glimrPage.player.offset() === 3000);
  const png = path.join(work, 'embed.png');
  writeFileSync(path.join(work, 'embed.bin'), bytes.subarray(0, 3000));
  execFileSync(REPLAY, ['--size', '16x2', '--crop', '--png', png, 'embed.bin'], { cwd: work, stdio: 'ignore' });
  assertSamePicture(await panelPixels(embed.page), readPng(readFileSync(png)), 1, 'embedded');
  const shown = await embed.page.evaluate(() => {
    const visible = (id) => { const e = document.getElementById(id); return !!e && e.getClientRects().length > 0; };
    return { ids: ['caption', 'GroupConfig', 'GroupStatus', 'BtnStart', 'panel-menu', 'sources', 'command-log', 'play', 'timeline']
      .filter(visible), panel: document.getElementById('panel').getBoundingClientRect().width,
             scroll: document.documentElement.scrollWidth, width: document.documentElement.clientWidth };
  });
  assert.deepEqual(shown.ids, ['timeline']);
  assert.equal(shown.scroll, shown.width);
  assert.ok(shown.panel === shown.width, `the panel as wide as the frame (${shown.panel} of ${shown.width})`);
  assert.ok(await embed.page.getAttribute('#timeline', 'aria-label'));
  await embed.page.focus('#timeline');
  await embed.page.keyboard.press('ArrowRight');
  await embed.page.waitForFunction(() => window.glimrPage.player.offset() === 3001);
  assert.deepEqual(embed.errors, []);
  await embed.context.close();
});
