// The file the page plays: read in blocks from a Blob (never whole) through a device of the module's file
// system, fed to the module by the file link (web_front.cpp's TFileLink) at the recording's own times, and
// the timeline over it. A checkpoint is the module's memory at a position, so that going back restores the
// nearest one before it and replays only from there.
const CHUNK = 1 << 20;        // bytes the page reads from the file at a time
const AHEAD = 4 << 20;        // read ahead of the module's position
const MARGIN = 1 << 19;       // the module reads on only while this much is at hand (a recording line is < 200 KB)
const MAX_CHECKPOINTS = 4096;
const CHECKPOINT_BYTES = 64 << 20;  // the most the checkpoints of one file may keep
const MIN_SPACING = 16 << 10;
const PAGE = 2048;            // a checkpoint's pages: what two checkpoints have alike is kept once

// The file in CHUNK pieces: a Blob (a local file), or an address's response as it comes (streamed), whose
// pieces the page keeps as Blobs of their own and reads as it reads a local file's.
export class BlobSource {
  constructor(blob, fs) {
    this.blob = blob;
    this.size = blob ? blob.size : 0;
    this.complete = !!blob;  // false while a response is still coming
    this.parts = blob ? null : [];
    this.arrived = null;     // woken when a response's next piece has come
    this.fs = fs;
    this.pos = 0;
    this.chunks = new Map();
    this.loading = new Map();
  }

  // A streamed source: the response's next CHUNK bytes (or its last, shorter piece), and its end.
  append(bytes) {
    this.parts.push(new Blob([bytes]));
    this.size += bytes.length;
    this.wake();
  }
  finish() {
    this.complete = true;
    this.wake();
  }
  wake() {
    if (this.arrived) this.arrived();
    this.arrived = null;
  }
  piece(i) {
    if (this.parts) return this.parts[i] || null;
    return i * CHUNK < this.size ? this.blob.slice(i * CHUNK, Math.min(this.size, (i + 1) * CHUNK)) : null;
  }

  // Until the response is complete, what lies beyond it is not at hand yet.
  end(from, length) { return this.complete ? Math.min(this.size, from + length) : from + length; }

  covered(from, length) {
    const end = this.end(from, length);
    for (let i = Math.floor(from / CHUNK); i * CHUNK < end; ++i) if (!this.chunks.has(i)) return false;
    return true;
  }

  ready() { return this.covered(this.pos, MARGIN); }

  async ensure(from = this.pos, ahead = AHEAD) {
    const end = this.end(from, ahead);
    const jobs = [];
    for (let i = Math.floor(from / CHUNK); i * CHUNK < end; ++i) if (!this.chunks.has(i)) jobs.push(this.load(i));
    await Promise.all(jobs);
    // Bounded memory: only the chunks around the position stay (where the module reads now: a jump
    // may have moved it while this read was under way).
    const first = Math.floor(this.pos / CHUNK) - 1;
    const last = Math.floor((this.pos + AHEAD) / CHUNK) + 1;
    for (const i of [...this.chunks.keys()]) if (i < first || i > last) this.chunks.delete(i);
  }

  load(i) {
    if (!this.loading.has(i)) {
      const job = (async () => {
        let piece = this.piece(i);
        while (!piece && !this.complete) {
          await new Promise((woken) => { const before = this.arrived; this.arrived = () => { if (before) before(); woken(); }; });
          piece = this.piece(i);
        }
        if (piece) this.chunks.set(i, new Uint8Array(await piece.arrayBuffer()));
        this.loading.delete(i);
      })();
      this.loading.set(i, job);
    }
    return this.loading.get(i);
  }

  // A streamed source from an address's response: read in CHUNK pieces, at most limit bytes (an endless or
  // over-long response is cut there: stopped(the bytes) says so). progress(bytes, total) while it comes.
  static async fromResponse(response, fs, limit, { progress, stopped, failed }) {
    const source = new BlobSource(null, fs);
    const total = Number(response.headers.get('content-length')) || 0;
    const reader = response.body.getReader();
    // Another file chosen: the rest of the response is not wanted.
    source.cancel = () => { source.cancelled = true; reader.cancel().catch(() => {}); };
    (async () => {
      let piece = new Uint8Array(CHUNK);
      let filled = 0;
      let loaded = 0;
      try {
        for (;;) {
          const { value, done } = await reader.read();
          if (done) break;
          let at = 0;
          const room = Math.min(value.length, limit - loaded);
          while (at < room) {
            const k = Math.min(room - at, CHUNK - filled);
            piece.set(value.subarray(at, at + k), filled);
            filled += k;
            at += k;
            if (filled === CHUNK) {
              source.append(piece);
              piece = new Uint8Array(CHUNK);
              filled = 0;
            }
          }
          loaded += room;
          if (room < value.length) {
            reader.cancel().catch(() => {});
            stopped(loaded);
            break;
          }
          progress(loaded, total);
        }
      } catch (e) {
        if (!source.cancelled) failed(e);
      }
      if (filled) source.append(piece.slice(0, filled));
      source.finish();
      if (!source.cancelled) progress(loaded, total, true);
    })();
    return source;
  }

  read(buffer, offset, length) {
    let n = 0;
    while (n < length && this.pos < this.size) {
      const i = Math.floor(this.pos / CHUNK);
      const chunk = this.chunks.get(i);
      if (!chunk) {
        if (n > 0) break;
        throw new this.fs.ErrnoError(29);  // EIO: the page had not read this far (never while the module reads)
      }
      const at = this.pos - i * CHUNK;
      const k = Math.min(length - n, chunk.length - at);
      buffer.set(chunk.subarray(at, at + k), offset + n);
      n += k;
      this.pos += k;
    }
    return n;
  }
}

export class Player {
  constructor(module, page) {
    this.m = module;
    this.page = page;
    this.source = null;
    this.name = '';
    this.recording = false;
    this.length = 0;         // the stream's bytes: exact for a raw stream and once a recording was read to its end
    this.exact = false;
    this.checkpoints = new Map();
    this.spacing = MIN_SPACING;
    this.playing = false;
    this.speed = 1;
    this.fast = false;
    this.clockMs = 0;
    this.busy = Promise.resolve();
    this.pointLine = '';
    this.quiet = false;
    const fs = module.FS;
    this.device = fs.makedev(64, 0);
    fs.registerDevice(this.device, {
      open: () => { if (this.source) this.source.pos = 0; },
      close: () => {},
      read: (stream, buffer, offset, length) => (this.source ? this.source.read(buffer, offset, length) : 0),
    });
    fs.mkdir('/files');
    fs.chdir('/files');
  }

  ready() { return !!this.source && this.source.ready(); }

  // A file for the port "File": its header read now. Returns null, or the reason it cannot be played.
  async choose(blob, name) {
    this.stop();
    this.releaseSource();
    const fs = this.m.FS;
    if (this.path) { try { fs.unlink(this.path); } catch (e) { /* gone */ } }
    this.path = (name || 'stream').replace(/[\/\x00-\x1f]/g, '_').slice(0, 120) || 'stream';
    fs.mkdev(this.path, 0o444, this.device);
    this.source = blob instanceof BlobSource ? blob : new BlobSource(blob, fs);
    this.name = name;
    await this.source.ensure(0, MARGIN);
    const kind = this.m._glimr_file_choose(this.page.cString(this.path), 0);
    if (kind < 0) return this.m.UTF8ToString(this.m._glimr_text());
    this.recording = kind === 1;
    this.exact = !this.recording;
    // A recording's bytes take three characters each, or a little less with its line times.
    this.grown();
    return null;
  }

  // The stream's length as far as it is known: a response still coming grows it.
  grown(total = 0) {
    if (!this.source || (this.exact && this.recording)) return;
    const size = this.source.complete ? this.source.size : Math.max(total, this.source.size);
    this.exact = !this.recording && this.source.complete;
    this.length = this.recording ? Math.max(1, Math.floor(size / 3)) : size;
  }

  releaseSource() {
    if (this.source && this.source.cancel) this.source.cancel();
  }

  header() {
    const h = (i) => this.m._glimr_file_header(i);
    return { columns: h(0), rows: h(1), baud: h(2), extended: h(3), outputs: h(4), typeCode: h(5) };
  }

  offset() { return this.m._glimr_file_offset(); }

  // After the module's Start on the file: the first checkpoint, at byte 0.
  started() {
    // Dense at first; the budget thins them as the file is played (thin).
    this.spacing = MIN_SPACING;
    this.checkpoints.clear();
    this.kept = 0;
    this.lastCheckpoint = null;
    this.holesAt = null;
    this.clockMs = 0;
    this.pointLine = '';
    this.snapshot();
  }

  stop() {
    this.playing = false;
    this.checkpoints.clear();
    this.kept = 0;
    this.lastCheckpoint = null;
    this.page.playerChanged();
  }

  lines(text) {
    if (!text) return;
    if (!this.quiet) this.page.log.add(text);
    const all = text.split('\n').filter((l) => l);
    for (let i = all.length - 1; i >= 0; --i) {
      if (!/^\d+ warning:/.test(all[i])) { this.pointLine = all.slice(i).join('\n'); break; }
    }
  }

  // --- checkpoints ---
  // A checkpoint is the module's memory up to its top in pages, less the panel's pixels (drawn again from
  // the state on restore): a page equal to the same page of the checkpoint before is shared, so that one
  // costs about what changed between them.
  holes() {
    const m = this.m;
    const holes = [[m._glimr_rgba(), m._glimr_rgba() + m._glimr_rgba_size()],
                   [m._glimr_surface_pixels(), m._glimr_surface_pixels() + m._glimr_surface_size()]];
    return holes.sort((a, b) => a[0] - b[0]);
  }

  snapshot() {
    const slot = Math.floor(this.offset() / this.spacing);
    if (this.checkpoints.has(slot)) return;
    if (this.checkpoints.size >= MAX_CHECKPOINTS || this.kept > CHECKPOINT_BYTES) this.thin();
    const m = this.m;
    const top = m._glimr_memory_top();
    const heap = m.HEAPU8;
    const words = new Int32Array(heap.buffer, 0, heap.length >> 2);
    const holes = this.holesAt || (this.holesAt = this.holes());
    const before = this.lastCheckpoint;
    const pages = [];
    for (let i = 0, at = 0; at < top; ++i, at += PAGE) {
      const end = Math.min(top, at + PAGE);
      if (holes.some(([from, to]) => at >= from && end <= to)) { pages.push(null); continue; }
      const old = before && before.pages[i];
      if (old && old.length === end - at) {
        const w = new Int32Array(old.buffer, old.byteOffset, old.length >> 2);
        let same = true;
        for (let k = 0, j = at >> 2; k < w.length; ++k, ++j) if (w[k] !== words[j]) { same = false; break; }
        if (same) { pages.push(old); continue; }
      }
      pages.push(heap.slice(at, end));
      this.kept += end - at;
    }
    const cp = { offset: this.offset(), top, pages, pos: this.source.pos, line: this.pointLine, clockMs: this.clockMs };
    this.checkpoints.set(slot, cp);
    this.lastCheckpoint = cp;
  }

  // Over the budget: every other checkpoint goes, and the spacing doubles.
  thin() {
    this.spacing *= 2;
    const thinned = new Map();
    for (const cp of this.checkpoints.values()) {
      const slot = Math.floor(cp.offset / this.spacing);
      if (!thinned.has(slot) || thinned.get(slot).offset > cp.offset) thinned.set(slot, cp);
    }
    this.checkpoints = thinned;
    this.lastCheckpoint = null;  // its pages may be gone from the count
    const kept = new Set();
    for (const cp of thinned.values()) for (const p of cp.pages) if (p) kept.add(p);
    this.kept = 0;
    for (const p of kept) this.kept += p.length;
  }

  restore(cp) {
    const m = this.m;
    const now = m._glimr_memory_top();
    const heap = m.HEAPU8;
    cp.pages.forEach((p, i) => { if (p) heap.set(p, i * PAGE); });
    // Memory above the restored top is fresh to the allocator again, and fresh memory is zero.
    if (now > cp.top) heap.fill(0, cp.top, now);
    m._glimr_restored();
    this.source.pos = cp.pos;
    this.pointLine = cp.line;
    this.clockMs = cp.clockMs;
    this.lastCheckpoint = cp;
  }

  best(target) {
    for (let slot = Math.floor(target / this.spacing); slot >= 0; --slot) {
      const cp = this.checkpoints.get(slot);
      if (cp && cp.offset <= target) return cp;
    }
    return null;
  }

  ended() { return this.m._glimr_file_ended(); }

  // One call of the module, with the file read far enough ahead first.
  async call(fn) {
    // What the module reads next is waited for; the rest is read on in the background.
    if (!this.source.ready()) await this.source.ensure(this.source.pos, MARGIN);
    const result = fn();
    this.lines(this.m.UTF8ToString(this.m._glimr_take_lines()));
    // A jump reads what it plays and no further (the next jump may go anywhere); playing reads ahead.
    if (!this.quiet && (this.source.pos + AHEAD / 2 > this.source.size || !this.source.covered(this.source.pos, AHEAD / 2))) {
      this.source.ensure();  // read on in the background
    }
    return result;
  }

  noteEnd() {
    const state = this.ended();
    if (state !== 0 && this.recording && state === 1) { this.length = this.offset(); this.exact = true; }
    if (state === 2) this.page.say(this.m.UTF8ToString(this.m._glimr_file_error()));
    return state;
  }

  async forward(target) {
    while (this.offset() < target) {
      const room = Math.min(target - this.offset(), this.spacing - (this.offset() % this.spacing), 1 << 20);
      const n = await this.call(() => this.m._glimr_file_advance(room, Infinity));
      this.snapshot();
      if (n === 0 && this.noteEnd() !== 0) break;
    }
    if (this.offset() > this.length) this.length = this.offset();
  }

  // Every timeline move runs one at a time, quietly (the Command log shows what was played).
  move(job) {
    const run = this.busy.then(async () => {
      if (!this.source || !this.page.fileRunning()) return;
      const wasPlaying = this.playing;
      this.playing = false;
      this.quiet = true;
      this.m._glimr_set_quiet(1);
      try { await job(); } finally { this.quiet = false; this.m._glimr_set_quiet(0); }
      const t = this.m._glimr_file_next_time();
      if (t >= 0) this.clockMs = t;
      this.page.afterMove();
      if (wasPlaying && this.ended() === 0) this.play();
      this.page.playerChanged();
    });
    this.busy = run.catch((e) => this.page.say(String(e && e.message || e)));
    return this.busy;
  }

  async seekNow(target) {
    target = Math.max(0, Math.floor(target));
    const cp = this.best(target);
    const here = this.offset();
    if (cp && (target < here || cp.offset > here)) this.restore(cp);
    await this.forward(target);
  }

  seek(target) { return this.move(() => this.seekNow(target)); }

  commandForward() {
    return this.move(async () => {
      await this.call(() => this.m._glimr_file_step(65536));
      this.noteEnd();
    });
  }

  commandBack() {
    return this.move(async () => {
      const here = this.offset();
      if (here === 0) return;
      await this.seekNow(Math.max(0, here - 4096));
      const start = await this.call(() => this.m._glimr_file_last_unit_start(here));
      await this.seekNow(start);
    });
  }

  blockForward() {
    return this.move(async () => {
      await this.call(() => this.m._glimr_file_peek());
      await this.forward(this.m._glimr_file_block_end());
    });
  }

  blockBack() {
    return this.move(async () => {
      const here = this.offset();
      if (here === 0) return;
      await this.seekNow(here - 1);
      await this.seekNow(this.m._glimr_file_block_start());
    });
  }

  // --- playing ---
  play() {
    if (!this.source || !this.page.fileRunning() || this.ended() !== 0) return;
    this.playing = true;
    this.t0 = performance.now();
    this.ms0 = this.clockMs;
    this.bytes0 = this.offset();
    this.page.playerChanged();
    this.tick();
  }

  pause() {
    this.playing = false;
    this.page.playerChanged();
  }

  setSpeed(speed, fast) {
    this.speed = Math.min(100, Math.max(0.1, speed || 1));
    this.fast = fast;
    if (this.playing) { this.playing = false; this.play(); }
  }

  tick() {
    if (!this.playing) return;
    this.busy = this.busy.then(() => this.step()).catch((e) => { this.playing = false; this.page.say(String(e && e.message || e)); });
  }

  async step() {
    if (!this.playing) return;
    const m = this.m;
    const now = performance.now();
    const until = now + 12;
    let state = 0;
    do {
      let limit = 1 << 16;
      let due = Infinity;
      if (!this.fast) {
        if (this.recording) {
          due = this.ms0 + (now - this.t0) * this.speed;
        } else {
          // A raw stream has no times: it comes at the line's speed, ten bits a byte.
          const allowed = Math.floor(((now - this.t0) / 1000) * (m._glimr_baud() / 10) * this.speed);
          limit = Math.max(0, Math.min(limit, this.bytes0 + allowed - this.offset()));
        }
      }
      limit = Math.min(limit, this.spacing - (this.offset() % this.spacing));
      const n = limit > 0 ? await this.call(() => m._glimr_file_advance(limit, due)) : 0;
      this.snapshot();
      if (!this.fast && this.recording) this.clockMs = due;
      state = n === 0 ? this.noteEnd() : 0;
      if (n === 0 || !this.fast) break;
    } while (performance.now() < until && this.playing);
    if (this.offset() > this.length) this.length = this.offset();
    this.page.playerChanged();
    if (state !== 0) {
      this.playing = false;
      this.page.playerChanged();
      return;
    }
    if (this.playing) setTimeout(() => this.tick(), this.fast ? 0 : 10);
  }
}
