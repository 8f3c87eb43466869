// What every browser test needs: the page served from 127.0.0.1 by a small static server of the test's own,
// Debian's chromium (found on PATH) driven headless by playwright-core, and every request the page makes.
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { chromium } from 'playwright-core';

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
                '.rec': 'text/plain', '.bin': 'application/octet-stream', '.ico': 'image/x-icon' };

// Serves root (the built page) and, under /fixtures/, the files a test hands it by name (a function of
// (request, response) answers itself: a slow or endless response).
export async function serve(root) {
  const fixtures = new Map();
  const server = createServer(async (req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    let name = url.pathname;
    try { name = decodeURIComponent(name); } catch (e) { /* a name that is no %-escape, as it stands */ }
    try {
      if (name.startsWith('/fixtures/')) {
        const body = fixtures.get(name.slice('/fixtures/'.length));
        if (body === undefined) throw new Error('no such fixture');
        if (typeof body === 'function') { body(req, res); return; }
        res.writeHead(200, { 'content-type': 'application/octet-stream' });
        res.end(body);
        return;
      }
      const file = path.join(root, path.normalize(name === '/' ? '/index.html' : name));
      if (!file.startsWith(root) || !(await stat(file)).isFile()) throw new Error('not found');
      res.writeHead(200, { 'content-type': TYPES[path.extname(file)] || 'application/octet-stream' });
      res.end(await readFile(file));
    } catch (e) {
      res.writeHead(404, { 'content-type': 'text/plain' });
      res.end('not found');
    }
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return { origin, fixtures, close: () => new Promise((done) => server.close(done)) };
}

export function chromiumPath() {
  const found = execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser'], { encoding: 'utf8' }).trim();
  if (!found) throw new Error('chromium not found on PATH');
  return found;
}

export async function launch() {
  const args = ['--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
                '--disable-sync', '--no-first-run'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: chromiumPath(), args, headless: true });
}

// A new page at url that records every request, the page's errors and its failed loads (4xx, 5xx); resolves
// once the page is up. viewport: { width, height } of the browser's window.
export async function open(browser, url, { init, viewport = { width: 1280, height: 1100 } } = {}) {
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  const requests = [];
  const errors = [];
  const failed = [];
  page.on('request', (r) => requests.push(r.url()));
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('response', (r) => { if (r.status() >= 400) failed.push(`${r.status()} ${r.url()}`); });
  if (init) await page.addInitScript(init);
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.ready === '1', null, { timeout: 15000 });
  return { page, context, requests, errors, failed };
}

// A stand-in for the browser's Web Serial: the test feeds the port's readable side and reads what the page wrote.
export const STAND_IN = () => {
  const state = { opened: [], written: [], controller: null, signals: null };
  window.serialStandIn = state;
  const port = {
    readable: null,
    writable: new WritableStream({ write(chunk) { state.written.push(...chunk); } }),
    async open(options) {
      state.opened.push(options);
      this.readable = new ReadableStream({ start(c) { state.controller = c; } });
    },
    async setSignals(s) { state.signals = s; },
    async close() { state.closed = (state.closed || 0) + 1; },
  };
  Object.defineProperty(navigator, 'serial', { value: { requestPort: async () => port }, configurable: true });
};

// The panel canvas's pixels as 0xRRGGBB numbers, with its size (carried across as a string of RGB bytes).
export async function panelPixels(page) {
  const shown = await page.evaluate(() => {
    const p = window.glimrPage;
    p.paintNow();
    const c = document.getElementById('panel');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const parts = [];
    for (let at = 0; at < d.length; at += 4 * 8192) {
      const rgb = [];
      for (let i = at; i < Math.min(d.length, at + 4 * 8192); i += 4) rgb.push(d[i], d[i + 1], d[i + 2]);
      parts.push(String.fromCharCode(...rgb));
    }
    return { width: c.width, height: c.height, rgb: parts.join('') };
  });
  const bytes = Buffer.from(shown.rgb, 'latin1');
  const pixels = new Array(shown.width * shown.height);
  for (let i = 0; i < pixels.length; ++i) pixels[i] = (bytes[3 * i] << 16) | (bytes[3 * i + 1] << 8) | bytes[3 * i + 2];
  return { width: shown.width, height: shown.height, pixels };
}
