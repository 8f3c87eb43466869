// The web page's side of the front-end harness: the page in headless Chromium (tests/web/harness.mjs), one page
// per geometry. MODE file: each stream opened as a file at every picture's offset. MODE serial: each stream sent in
// parts through the stand-in Web Serial port (Start and Stop around each), a picture once a part's replies are
// back. After the end the cursor clock is stepped by hand to the picture's ticks (the page's own 500 ms timer is
// kept off); the #panel canvas is written as PPM.
// usage: node web_frontend.mjs BUILD MODE MANIFEST.json OUTDIR
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { serve, launch, open, panelPixels, STAND_IN } from '../web/harness.mjs';

const [build, mode, manifestPath, outdir] = process.argv.slice(2);
const manifest = JSON.parse(readFileSync(manifestPath, 'utf8'));

function writePpm(file, shown) {
  const rgb = Buffer.alloc(shown.width * shown.height * 3);
  shown.pixels.forEach((p, i) => { rgb[3 * i] = p >> 16; rgb[3 * i + 1] = (p >> 8) & 0xff; rgb[3 * i + 2] = p & 0xff; });
  writeFileSync(file, Buffer.concat([Buffer.from(`P6\n${shown.width} ${shown.height}\n255\n`), rgb]));
}

const server = await serve(path.join(build, 'web'));
const browser = await launch();
try {
  const bySize = new Map();
  for (const s of manifest) {
    if (!bySize.has(s.size)) bySize.set(s.size, []);
    bySize.get(s.size).push(s);
  }
  for (const [size, list] of bySize) {
    const serial = mode === 'serial';
    const { page, context, errors } = await open(browser, `${server.origin}/?size=${size}`, serial ? { init: STAND_IN } : {});
    if (serial) {
      await page.evaluate(() => { window.glimrPage.cursorTimer = function (on) { this.timerWanted = on; }; });
      await page.click('#serial-port');
      await page.waitForFunction(() => document.getElementById('CBPort').value === 'Web Serial');
    }
    for (const s of list) {
      const bytes = Array.from(readFileSync(s.file));
      let ticked = 0, at = 0, written = 0;
      if (serial) {
        written = await page.evaluate(() => window.serialStandIn.written.length);
        const opened = await page.evaluate(() => window.serialStandIn.opened.length);
        await page.click('#BtnStart');
        await page.waitForFunction((n) => window.serialStandIn.opened.length > n && window.glimrPage.m._glimr_running() === 1,
                                   opened);
      }
      for (const p of s.pictures) {
        if (serial && p.cut > at) {
          await page.evaluate((b) => window.serialStandIn.controller.enqueue(Uint8Array.from(b)), bytes.slice(at, p.cut));
          at = p.cut;
          await page.waitForFunction((n) => window.serialStandIn.written.length >= n, written + p.replies,
                                     { timeout: 15000 });
        } else if (!serial && (p.ticks === 0 || ticked === 0)) {
          await page.evaluate(async ([data, at]) => {
            await window.glimrPage.openBlob(new Blob([Uint8Array.from(data)]), 'stream.bin', { at });
          }, [bytes, p.cut]);
        }
        if (p.ticks > ticked) {
          await page.evaluate((n) => { for (let i = 0; i < n; ++i) window.glimrPage.m._glimr_cursor_timer(); },
                              p.ticks - ticked);
          ticked = p.ticks;
        }
        writePpm(path.join(outdir, `seed-${s.seed}-${p.cut}-t${p.ticks}.ppm`), await panelPixels(page));
      }
      if (serial) {
        await page.click('#BtnStart');
        await page.waitForFunction(() => window.glimrPage.m._glimr_running() === 0);
      }
    }
    if (errors.length) throw new Error(`page errors: ${errors.join('; ')}`);
    await context.close();
  }
} finally {
  await browser.close();
  await server.close();
}
