// Figures of the web page in headless Chromium (not a test: it prints them, for BENCHMARKS.md): the page's
// size, navigation to a drawn panel, intake with drawing (glyph-heavy 20 x 4) beside the native bench_panel
// figure of the same build (the same loop on both sides), recordings of 1, 10 and 100 MB played as fast as
// possible with jumps to random bytes of each, and the tab's memory with a 100 MB raw stream.
//   GLIMR_BUILD=build node tests/web/bench.mjs   (GLIMR_BENCH_SIZES=1,10 other sizes in MB, empty none;
//   GLIMR_BENCH_RAW=0 without the raw stream)
import { execFileSync } from 'node:child_process';
import { readdirSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { serve, launch, open } from './harness.mjs';

const SOURCE = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const BUILD = process.env.GLIMR_BUILD || path.join(SOURCE, 'build');
const WEB = path.join(BUILD, 'web');
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const pct = (v, p) => [...v].sort((a, b) => a - b)[Math.min(v.length - 1, Math.ceil((p / 100) * v.length) - 1)];

// The frames of bench_panel's BM_IntakeGlyphHeavy: eight glyph definitions, a position, the eight user codes, text.
function glyphHeavy() {
  const s = [];
  for (let frame = 0; s.length < 1 << 16; ++frame) {
    for (let slot = 0; slot < 8; ++slot) {
      s.push(0xfe, 0x4e, slot);
      for (let r = 0; r < 8; ++r) s.push((frame + slot + r * 5) & 0x1f);
    }
    s.push(0xfe, 0x47, 1, 1 + (frame % 4));
    for (let i = 0; i < 8; ++i) s.push(i);
    for (let i = 0; i < 12; ++i) s.push(0x20 + ((frame + i * 7) % 0x5f));
  }
  return Buffer.from(s);
}

// A recording of about `size` bytes: a host writing lines of text with positions, 40 ms apart.
function recording(size) {
  const lines = ['glimr-recording 1 size=20x4 baud=19200'];
  let length = lines[0].length + 1;
  for (let t = 0, n = 0; length < size; t += 40, ++n) {
    const bytes = [0xfe, 0x47, 1, 1 + (n % 4)];
    for (let i = 0; i < 20; ++i) bytes.push(0x20 + ((n * 7 + i) % 0x5f));
    const line = `${t} ${bytes.map((b) => b.toString(16).toUpperCase().padStart(2, '0')).join(' ')}`;
    lines.push(line);
    length += line.length + 1;
  }
  return Buffer.from(lines.join('\n') + '\n', 'latin1');
}

const files = readdirSync(WEB).filter((f) => /\.(html|js|css|wasm)$/.test(f));
const sizes = Object.fromEntries(files.map((f) => [f, statSync(path.join(WEB, f)).size]));
const total = Object.values(sizes).reduce((a, b) => a + b, 0);
console.log(`page size: ${(total / 1024).toFixed(1)} KB (${files.map((f) => `${f} ${(sizes[f] / 1024).toFixed(1)}`).join(', ')})`);

const server = await serve(WEB);
const browser = await launch();
try {
  const drawn = [];
  for (let i = 0; i < 7; ++i) {
    const { page, context } = await open(browser, `${server.origin}/`);
    drawn.push(Number(await page.evaluate(() => document.body.dataset.drawnAt)));
    await context.close();
  }
  console.log(`navigation to drawn panel: median ${median(drawn).toFixed(0)} ms (of ${drawn.map((d) => d.toFixed(0)).join(', ')})`);

  let native = null;
  try {
    const out = execFileSync(path.join(BUILD, 'tools/bench_panel/bench_panel'),
      ['--benchmark_filter=BM_IntakeGlyphHeavy/C:20/R:4/full:0$', '--benchmark_format=json', '--benchmark_min_time=0.5'],
      { encoding: 'utf8' });
    native = JSON.parse(out).benchmarks[0].bytes_per_second / 1e6;
  } catch (e) { console.log(`bench_panel not run: ${e.message.split('\n')[0]}`); }
  {
    const frames = glyphHeavy();
    const stream = Buffer.concat(Array(16).fill(frames));
    server.fixtures.set('glyphs.bin', stream);
    const { page, context } = await open(browser, `${server.origin}/?size=20x4`);
    const rates = await page.evaluate(async (n) => {
      const p = window.glimrPage;
      const blob = await (await fetch('fixtures/glyphs.bin')).blob();
      const page = [];
      for (let i = 0; i < 5; ++i) {
        await p.openBlob(blob, 'glyphs.bin', { at: 0 });
        const t = performance.now();
        await p.player.seek(n);
        page.push(n / ((performance.now() - t) / 1000) / 1e6);
      }
      // The module's intake alone, as bench_panel measures it natively.
      const frames = new Uint8Array(await blob.slice(0, 1 << 16).arrayBuffer());
      const ptr = p.m._glimr_buffer(frames.length);
      p.m.HEAPU8.set(frames, ptr);
      const engine = [];
      for (let i = 0; i < 5; ++i) engine.push((frames.length * 20) / (p.m._glimr_bench_intake(ptr, frames.length, 20) / 1000) / 1e6);
      return { page, engine };
    }, stream.length);
    const web = median(rates.engine);
    const ratio = native ? `: ${(web / native).toFixed(2)} x` : '';
    console.log(`intake with drawing, glyph-heavy 20 x 4: module in the page ${web.toFixed(2)} MB/s, native bench_panel ` +
                `${native ? native.toFixed(2) : '?'} MB/s${ratio}; through the page's whole path (file link, window ` +
                `logic, decoder for the Command log, timeline) ${median(rates.page).toFixed(2)} MB/s`);
    await context.close();
  }

  // Recordings of 1, 10 and 100 MB played as fast as possible to their end, then 200 jumps to random bytes.
  for (const mb of (process.env.GLIMR_BENCH_SIZES ?? '1,10,100').split(',').filter(Boolean).map(Number)) {
    const rec = recording(mb * 1000 * 1000);
    server.fixtures.set('jumps.rec', rec);
    const { page, context } = await open(browser, `${server.origin}/?speed=fast`);
    const result = await page.evaluate(async () => {
      const p = window.glimrPage;
      const blob = await (await fetch('fixtures/jumps.rec')).blob();
      const t = performance.now();
      await p.openBlob(blob, 'jumps.rec', { play: true });
      while (p.player.playing) await new Promise((r) => setTimeout(r, 5));
      const message = document.getElementById('message').textContent;
      const played = performance.now() - t;
      const length = p.player.offset();
      const ended = p.player.ended();
      let seed = 7;
      const jumps = [];
      for (let i = 0; i < 200; ++i) {
        seed = (seed * 1103515245 + 12345) % 2147483648;
        const at = seed % (length + 1);
        const s = performance.now();
        await p.player.seek(at);
        jumps.push(performance.now() - s);
      }
      return { played, length, ended, jumps, checkpoints: p.player.checkpoints.size, kept: p.player.kept,
               spacing: p.player.spacing, message };
    });
    console.log(`${mb} MB recording (${(rec.length / 1e6).toFixed(1)} MB, ${result.length} stream bytes) played as fast as possible: ` +
                `${(result.played / 1000).toFixed(2)} s (end state ${result.ended}${result.message ? ` ${result.message}` : ''}); ` +
                `${result.checkpoints} checkpoints ${(result.kept / 1e6).toFixed(1)} MB, every ${result.spacing} stream bytes`);
    console.log(`  jump to a random byte of it: median ${median(result.jumps).toFixed(1)} ms, p99 ${pct(result.jumps, 99).toFixed(1)} ms, ` +
                `max ${Math.max(...result.jumps).toFixed(1)} ms (200 jumps)`);
    await context.close();
  }

  if (process.env.GLIMR_BENCH_RAW !== '0') {
    const { page, context } = await open(browser, `${server.origin}/?speed=fast`);
    const cdp = await context.newCDPSession(page);
    await cdp.send('Performance.enable');
    const memory = await page.evaluate(async () => {
      const p = window.glimrPage;
      // 100 MB made in the page (a Blob the browser may keep out of the tab's heap), text and commands.
      const part = new Uint8Array(1 << 20);
      for (let i = 0; i < part.length; ++i) part[i] = i % 97 === 0 ? 0xfe : 0x20 + (i % 90);
      const blob = new Blob(Array(100).fill(part));
      const t = performance.now();
      await p.openBlob(blob, 'big.bin', { play: true });
      while (p.player.playing) await new Promise((r) => setTimeout(r, 20));
      const kept = p.player.kept;
      let chunks = 0;
      for (const c of p.player.source.chunks.values()) chunks += c.length;
      return { seconds: (performance.now() - t) / 1000, wasm: p.m.HEAPU8.length, checkpoints: p.player.checkpoints.size,
               kept, chunks, offset: p.player.offset() };
    });
    await cdp.send('HeapProfiler.collectGarbage');
    const metrics = Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
    // The renderer's resident memory: the one renderer process left is this tab's.
    let rss = 0;
    try {
      const out = execFileSync('sh', ['-c', "for p in $(pgrep -f -- '--type=renderer'); do grep VmRSS /proc/$p/status; done"], { encoding: 'utf8' });
      rss = Math.max(0, ...out.split('\n').filter(Boolean).map((l) => Number(l.split(/\s+/)[1]) * 1024));
    } catch (e) { /* no figure */ }
    console.log(`100 MB raw stream played as fast as possible: ${memory.seconds.toFixed(1)} s to byte ${memory.offset}; ` +
                `${memory.checkpoints} checkpoints ${(memory.kept / 1e6).toFixed(1)} MB, file chunks at hand ${(memory.chunks / 1e6).toFixed(1)} MB, ` +
                `module memory ${(memory.wasm / 1e6).toFixed(1)} MB, JS heap ${(metrics.JSHeapUsedSize / 1e6).toFixed(1)} MB; ` +
                `the tab's renderer process ${(rss / 1e6).toFixed(0)} MB resident`);
    await context.close();
  }
} finally {
  await browser.close();
  await server.close();
}
