import { serve, launch, open } from './harness.mjs';
const server = await serve('/work/wt/web/build/web');
const browser = await launch();
const { page } = await open(browser, `${server.origin}/?size=20x4`);
const r = await page.evaluate(async () => {
  const p = window.glimrPage;
  const n = 40000; const b = new Uint8Array(n + 122000);
  let s = 41; for (let i = 0; i < n; ++i) { s = (s * 1103515245 + 12345) & 0x7fffffff; b[i] = (s >> 8) % 13 === 0 ? 0xfe : 0x20 + ((s >> 9) % 90); }
  for (let i = n; i < b.length; ++i) b[i] = 0x41;
  await p.openBlob(new Blob([b]), 'x.bin', { at: 0 });
  const at = p.player.spacing * 2;
  await p.player.seek(at);
  const a = p.m.HEAPU8.slice();
  await p.player.seek(b.length);
  await p.player.seek(at);
  const c = p.m.HEAPU8.slice();
  const ranges = []; let st = -1;
  for (let i = 0; i < a.length; ++i) { const d = a[i] !== c[i]; if (d && st < 0) st = i; if (!d && st >= 0) { ranges.push([st, i]); st = -1; } }
  const hex = (arr, f, t) => Array.from(arr.slice(f, t)).map((x) => x.toString(16).padStart(2, "0")).join(" "); return { A: hex(a, 29896, 29976), C: hex(c, 29896, 29976), top: p.m._glimr_memory_top(), holes: p.player.holes(), n: ranges.length, ranges: JSON.stringify(ranges.slice(0, 60)) };
});
console.log(JSON.stringify(r));
await browser.close(); await server.close();
