// The page: the window's controls built from the window logic's layout table, the module's view (Module.view,
// called from web_front.cpp), the panel canvas, the Command log, the sources (Web Serial, a file, the address)
// and the timeline. What the window is and does stays in the module; this file shows it and forwards events.
import createGlimr from './glimr.js';
import { BlobSource, Player } from './player.js';
import { WebSerial } from './serial.js';

const COMBO = { Port: 0, Baud: 1, Cols: 2, Rows: 3 };
const COMBO_NAMES = ['CBPort', 'CBBaud', 'CBCols', 'CBRows'];
const KIND = { PaintBox: 0, Button: 1, GroupBox: 2, Label: 3, ComboBox: 4 };
const $ = (id) => document.getElementById(id);
const URL_LIMIT = 1 << 30;
const PAGE_MARGIN = 16;     // main's padding either side (page.css)  // the most the page reads of an address's response
const linesText = (n) => `${n} ${n === 1 ? 'line' : 'lines'}`;
const megabytes = (n) => `${(n / 1048576).toFixed(1)} MB`;

// The Command log: the last lines the module decoded, Pause (the lines keep coming, the view stands still),
// Clear and Copy. The view appends the new lines as one block and drops whole old blocks, so that a fast
// stream costs the page only the layout of what it adds.
class CommandLog {
  constructor(max, el, count) {
    this.max = max;
    this.el = el;
    this.count = count;
    this.lines = [];
    this.paused = false;
    this.queued = false;
    this.shown = [];     // the view's text nodes: { node, count }
    this.shownLines = 0;
    this.unshown = 0;    // lines at the end of this.lines not in the view yet
  }
  add(text) {
    let n = 0;
    for (const line of text.split('\n')) if (line) { this.lines.push(line); ++n; }
    this.unshown += n;
    if (this.lines.length > this.max * 1.25) this.lines.splice(0, this.lines.length - this.max);
    this.schedule();
  }
  kept() { return this.lines.length > this.max ? this.lines.slice(this.lines.length - this.max) : this.lines; }
  clear() {
    this.lines = [];
    this.unshown = 0;
    this.el.replaceChildren();
    this.shown = [];
    this.shownLines = 0;
    this.count.textContent = linesText(0);
  }
  text() { return this.kept().map((l) => l + '\n').join(''); }
  setPaused(paused) { this.paused = paused; if (!paused) this.render(); }
  schedule() {
    if (this.queued || this.paused) return;
    this.queued = true;
    setTimeout(() => { this.queued = false; if (!this.paused) this.render(); }, 250);
  }
  render() {
    const fresh = Math.min(this.unshown, this.max);
    // In blocks of a few hundred lines: those out of view are never laid out (page.css).
    for (let at = this.lines.length - fresh; at < this.lines.length; at += 256) {
      const lines = this.lines.slice(at, Math.min(this.lines.length, at + 256));
      const node = document.createElement('div');
      node.textContent = lines.join('\n');
      this.el.appendChild(node);
      this.shown.push({ node, count: lines.length });
      this.shownLines += lines.length;
    }
    this.unshown = 0;
    while (this.shown.length > 1 && this.shownLines - this.shown[0].count >= this.max) {
      const gone = this.shown.shift();
      this.shownLines -= gone.count;
      gone.node.remove();
    }
    if (this.shownLines > this.max) {
      // Part of the oldest node goes.
      const first = this.shown[0];
      const drop = this.shownLines - this.max;
      first.node.textContent = first.node.textContent.split('\n').slice(drop).join('\n');
      first.count -= drop;
      this.shownLines -= drop;
    }
    this.count.textContent = linesText(Math.min(this.lines.length, this.max));
  }
}

class Page {
  constructor() {
    this.params = new URLSearchParams(location.search);
    // &embed=1: the panel and the timeline only, as wide as the frame (an <iframe> in a project's docs).
    this.embedded = !['', null, '0', 'false', 'off'].includes(this.params.get('embed'));
    this.sourceUrl = null;  // the address the file came from, for a link to a moment of it
    this.items = [[], [], [], []];
    this.rect = null;
    this.frame = false;
    this.zoomLevel = 1;
    this.timerId = 0;
    this.timerWanted = false;
    this.textShown = '';
  }

  say(text) { $('message').textContent = text; }

  cString(text) {
    const m = this.m;
    const size = m.lengthBytesUTF8(text) + 1;
    if (!this.strings) this.strings = [];
    const ptr = m._malloc(size);
    m.stringToUTF8(text, ptr, size);
    this.strings.push(ptr);
    if (this.strings.length > 8) m._free(this.strings.shift());
    return ptr;
  }

  async start() {
    this.say('');  // the page's static line for a page that cannot run: this one runs
    this.m = await createGlimr({ view: this, locateFile: (f) => new URL(f, import.meta.url).href });
    const m = this.m;
    this.layout = JSON.parse(m.UTF8ToString(m._glimr_layout()));
    document.title = this.layout.caption;
    $('caption').textContent = this.layout.caption;
    this.log = new CommandLog(this.layout.commandLogLines, $('log-lines'), $('log-count'));
    this.serial = new WebSerial(m, (t) => this.say(t));
    this.player = new Player(m, this);
    this.build();
    const status = m._glimr_create(this.cString(this.windowArguments().join('\n')));
    const text = m.UTF8ToString(m._glimr_text());
    if (status !== 0) this.say(`The address's options are not taken: ${text}`);
    else if (text) this.say(text);
    document.body.classList.toggle('embed', this.embedded);
    this.fitWidth();
    this.layoutZoom();
    this.menu();
    this.wire();
    window.addEventListener('resize', () => this.fitWidth());
    this.invalidate(0, 0, this.layout.surface[0], this.layout.surface[1]);
    this.paintNow();
    document.body.dataset.drawnAt = String(performance.now());  // since navigation began
    if (!this.serial.available) {
      $('serial-port').disabled = true;
      $('serial-port').title = 'This browser has no Web Serial';
    }
    const open = this.params.get('open');
    if (open) {
      try { await this.openUrl(open); } catch (e) { this.say(`Could not open ${open}: ${e && e.message || e}`); }
    }
    document.body.dataset.ready = '1';
  }

  // The address's window options (?size=16x2&baud=9600&zoom=2&extended&keypad ...), as glimrw's command line.
  windowArguments() {
    const args = [];
    const { valued, flags } = JSON.parse(this.m.UTF8ToString(this.m._glimr_address_options()));
    for (const [name, value] of this.params) {
      if (valued.includes(name)) args.push(`--${name}=${value}`);
      else if (flags.includes(name) && !['0', 'false', 'off'].includes(value)) args.push(`--${name}`);
    }
    return args;
  }

  // --- the window's controls, from the layout table ---
  build() {
    const win = $('window');
    const L = this.layout;
    this.controls = [];
    for (const c of L.controls) {
      let el;
      switch (c.kind) {
        case KIND.PaintBox:
          el = document.createElement('canvas');
          el.id = 'panel';
          el.tabIndex = 0;
          el.setAttribute('role', 'img');
          el.setAttribute('aria-label', 'LCD panel (its text follows)');
          el.setAttribute('aria-describedby', 'panel-text');
          break;
        case KIND.Button:
          el = document.createElement('button');
          el.type = 'button';
          el.textContent = c.caption;
          break;
        case KIND.GroupBox: {
          el = document.createElement('fieldset');
          const legend = document.createElement('legend');
          legend.textContent = c.caption;
          el.appendChild(legend);
          break;
        }
        case KIND.Label:
          el = document.createElement('label');
          el.textContent = c.caption;
          break;
        default:
          el = document.createElement('select');
      }
      el.dataset.name = c.name;
      if (c.kind !== KIND.PaintBox) el.id = c.name;
      if (!c.enabled) el.classList.add('disabled');
      if (c.name.startsWith('LBLStatDat')) el.classList.add('value');
      const [left, top, width, height] = c.rect;
      Object.assign(el.style, { left: `${left}px`, top: `${top}px`, width: `${width}px`, height: `${height}px` });
      if (c.name.startsWith('LBLStatDat')) {
        // A value label ends at the layout's edge and grows to the left.
        el.style.left = '';
        el.style.width = 'auto';
        el.style.right = `calc(100% - ${L.valueRightEdge}px)`;
      }
      this.controls.push({ layout: c, el });
      const parent = c.parent >= 0 ? this.controls[c.parent].el : win;
      parent.appendChild(el);
    }
    // Labels name their lists, for the keyboard and screen readers.
    for (const [label, list] of [['LBLPort', 'CBPort'], ['LBLBaud', 'CBBaud'], ['LBLCols', 'CBCols'], ['LBLRows', 'CBRows']]) {
      $(label).htmlFor = list;
    }
    for (let i = 1; i <= 3; ++i) $(`LBLStatDat${i}`).setAttribute('aria-labelledby', `LBLStatus${i} LBLStatDat${i}`);
    // The keyboard visits the controls in the window's tab order (the table's order is that order).
    L.focus.forEach((index) => { this.controls[index].el.tabIndex = 0; });
    this.canvas = $('panel');
    this.ctx = this.canvas.getContext('2d');
    this.surface = document.createElement('canvas');
    [this.surface.width, this.surface.height] = L.surface;
    this.surfaceCtx = this.surface.getContext('2d');
    this.buildKeypad();
  }

  buildKeypad() {
    const k = this.layout.keypad;
    const group = document.createElement('fieldset');
    group.id = 'keypad';
    group.hidden = true;
    const legend = document.createElement('legend');
    legend.textContent = k.caption;
    group.appendChild(legend);
    for (const key of k.keys) {
      const b = document.createElement('button');
      b.type = 'button';
      b.textContent = key.caption;
      b.setAttribute('aria-label', `Key ${String.fromCharCode(key.key)} (${key.caption})`);
      const [left, top, width, height] = key.rect;
      Object.assign(b.style, { left: `${left}px`, top: `${top}px`, width: `${width}px`, height: `${height}px`, padding: '0' });
      b.addEventListener('click', () => this.m._glimr_keypad_key(key.key));
      group.appendChild(b);
    }
    this.keypadGroup = group;
    $('window').insertBefore(group, $('GroupStatus'));
  }

  layoutZoom() {
    const L = this.layout;
    const z = this.zoomLevel;
    const [width, height, shift] = L.zoomed[z - 1];
    const win = $('window');
    win.style.width = `${width}px`;
    win.style.height = `${height}px`;
    for (const { layout, el } of this.controls) {
      if (layout.parent >= 0) continue;
      if (layout.kind === KIND.PaintBox) continue;
      el.style.top = `${layout.rect[1] + shift}px`;
    }
    const k = L.keypad.rect;
    Object.assign(this.keypadGroup.style, { left: `${k[0]}px`, top: `${k[1] + shift}px`, width: `${k[2]}px`, height: `${k[3]}px` });
    // Embedded, the canvas is the panel alone (its area of the surface).
    const [cl, ct, cr, cb] = this.shownArea();
    this.crop = [cl, ct];
    this.canvas.width = (cr - cl) * z;
    this.canvas.height = (cb - ct) * z;
    this.canvas.style.width = `${this.canvas.width}px`;
    this.canvas.style.height = `${this.canvas.height}px`;
    this.showSurface(0, 0, L.surface[0], L.surface[1]);
  }

  // The panel's context menu, as a row of buttons (also the canvas's context menu key opens it: focus).
  menu() {
    const bar = $('panel-menu');
    const items = JSON.parse(this.m.UTF8ToString(this.m._glimr_menu()));
    this.menuItems = items;
    const focused = document.activeElement && document.activeElement.dataset.item;
    bar.replaceChildren();
    for (const item of items) {
      if (item.separatorBefore && bar.childElementCount) {
        const s = document.createElement('span');
        s.className = 'separator';
        bar.appendChild(s);
      }
      const b = document.createElement('button');
      b.type = 'button';
      b.dataset.item = item.name;
      b.id = item.name;
      b.textContent = item.text;
      b.disabled = !item.enabled;
      if (item.checkable) b.setAttribute('aria-pressed', item.checked ? 'true' : 'false');
      if (item.shortcut) b.title = item.shortcut.replace('++', '+Plus').replace('+-', '+Minus');
      b.addEventListener('click', () => this.menuCommand(item.command));
      bar.appendChild(b);
    }
    if (focused && $(focused)) $(focused).focus();
  }

  menuCommand(command) {
    this.m._glimr_menu_command(command);
    this.takeLines();
    this.menu();
  }

  menuByName(name) { return (this.menuItems || []).find((i) => i.name === name); }

  wire() {
    const m = this.m;
    $('BtnStart').addEventListener('click', () => this.startClick());
    COMBO_NAMES.forEach((name, combo) => {
      $(name).addEventListener('change', (e) => { m._glimr_choose(combo, e.target.selectedIndex, 0); this.menu(); });
    });
    this.canvas.addEventListener('keydown', (e) => {
      const map = { ArrowLeft: 0, ArrowRight: 1, ArrowUp: 2, ArrowDown: 3, Enter: 4, Escape: 5 };
      if (e.key in map && !this.keypadGroup.hidden) {
        m._glimr_keypad_key(this.layout.keypad.arrows[map[e.key]]);
        e.preventDefault();
      }
    });
    this.canvas.addEventListener('contextmenu', (e) => {
      e.preventDefault();
      const first = $('panel-menu').querySelector('button:not([disabled])');
      if (first) first.focus();
    });
    document.addEventListener('keydown', (e) => {
      if (!e.ctrlKey || e.altKey || e.metaKey) return;
      const name = e.key === '+' || e.key === '=' ? 'ZoomInItem' : e.key === '-' ? 'ZoomOutItem' : null;
      const item = name && this.menuByName(name);
      if (item) {
        e.preventDefault();
        if (item.enabled) this.menuCommand(item.command);
      }
    });
    $('serial-port').addEventListener('click', () => this.chooseSerial());
    $('open-file').addEventListener('click', () => $('file-input').click());
    $('file-input').addEventListener('change', (e) => {
      const f = e.target.files && e.target.files[0];
      if (f) this.openBlob(f, f.name, { play: true });
      e.target.value = '';
    });
    document.addEventListener('dragover', (e) => { e.preventDefault(); document.body.classList.add('dropping'); });
    document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
    document.addEventListener('drop', (e) => {
      e.preventDefault();
      document.body.classList.remove('dropping');
      const f = e.dataTransfer && e.dataTransfer.files && e.dataTransfer.files[0];
      if (f) this.openBlob(f, f.name, { play: true });
    });
    const p = this.player;
    $('play').addEventListener('click', () => (p.playing ? p.pause() : this.play()));
    const speed = () => p.setSpeed(parseFloat($('speed').value), $('fast').checked);
    $('speed').addEventListener('change', speed);
    $('fast').addEventListener('change', speed);
    $('timeline').addEventListener('input', (e) => this.seekLatest(Number(e.target.value)));
    $('command-forward').addEventListener('click', () => p.commandForward());
    $('command-back').addEventListener('click', () => p.commandBack());
    $('block-forward').addEventListener('click', () => p.blockForward());
    $('block-back').addEventListener('click', () => p.blockBack());
    // What the user typed stays until Go takes it, though the position moves on meanwhile.
    $('goto').addEventListener('input', () => { this.gotoTyped = true; });
    const go = () => { this.gotoTyped = false; return p.seek(Number($('goto').value) || 0); };
    $('goto-button').addEventListener('click', go);
    $('goto').addEventListener('keydown', (e) => { if (e.key === 'Enter') go(); });
    $('moment-link-button').addEventListener('click', () => this.copyMomentLink());
    $('log-pause').addEventListener('click', () => {
      this.log.setPaused(!this.log.paused);
      $('log-pause').setAttribute('aria-pressed', this.log.paused ? 'true' : 'false');
    });
    $('log-clear').addEventListener('click', () => this.log.clear());
    $('log-copy').addEventListener('click', () => navigator.clipboard.writeText(this.log.text()).catch((e) => this.say(`Copy: ${e.message}`)));
  }

  // Dragging the timeline asks for many positions: only the last one waiting is taken.
  seekLatest(target) {
    this.wantedSeek = target;
    if (this.seeking) return;
    this.seeking = true;
    const next = async () => {
      while (this.wantedSeek !== undefined) {
        const t = this.wantedSeek;
        this.wantedSeek = undefined;
        await this.player.seek(t);
      }
      this.seeking = false;
    };
    next();
  }

  // --- Start and the sources ---
  portIndex(name) { return this.items[COMBO.Port].indexOf(name); }

  async startClick() {
    const m = this.m;
    const file = m._glimr_port_is_file() === 1;
    if (file && !m._glimr_running() && this.player.source) await this.player.source.ensure(0, 1 << 19);
    if (!file && !m._glimr_running() && this.serial.available && !this.serial.port) {
      // Start is the user's gesture the browser's port chooser needs: no port yet, so it asks for one.
      // None chosen: the window's open error, and nothing runs.
      try { await this.serial.choose(); } catch (e) { /* no port chosen */ }
      if (!this.serial.port) { this.say(this.layout.openError); return; }
    }
    m._glimr_start_click();
    this.takeLines();
    this.menu();
    if (this.embedded) this.layoutZoom();  // the geometry's panel
    if (file) {
      if (m._glimr_running() && m._glimr_file_is_open()) { this.player.started(); this.play(); } else this.player.stop();
    }
    this.playerChanged();
  }

  play() {
    const p = this.player;
    if (!this.fileRunning()) {
      if (this.m._glimr_port_is_file() !== 1) return;
      this.startClick();
      return;
    }
    p.setSpeed(parseFloat($('speed').value), $('fast').checked);
    p.play();
  }

  fileRunning() {
    const m = this.m;
    return m._glimr_running() === 1 && m._glimr_port_is_file() === 1 && m._glimr_file_is_open() === 1;
  }

  async chooseSerial() {
    if (!this.serial.available) {
      this.say('This browser has no Web Serial (Chromium-family browsers have it): open a recording or byte stream instead.');
      return;
    }
    try {
      if (!(await this.serial.choose())) return;
    } catch (e) {
      if (e && e.name !== 'NotFoundError') this.say(`Serial port: ${e.message || e}`);
      return;
    }
    if (this.m._glimr_running()) await this.startClick();  // stops what runs
    this.m._glimr_choose(COMBO.Port, this.portIndex('Web Serial'), 1);
    this.say('');
  }

  // A recording or raw stream: its header preselects size and command set (unless the address says), then
  // it is started and, if asked, played.
  async openBlob(blob, name, { play = false, at = null, url = null } = {}) {
    const m = this.m;
    this.sourceUrl = url;
    this.say('');
    if (m._glimr_running()) await this.startClick();
    const error = await this.player.choose(blob, name);
    $('file-name').textContent = name;
    if (error) { this.say(error); return false; }
    m._glimr_choose(COMBO.Port, this.portIndex('File'), 1);
    if (this.player.recording) {
      const h = this.player.header();
      // What the header sets over the address, by the replay's rule.
      const c = JSON.parse(m.UTF8ToString(m._glimr_recording_choices(this.cString([...this.params.keys()].join('\n')),
        h.columns, h.rows, h.baud, h.extended, h.outputs, h.typeCode)));
      if ('columns' in c) {
        m._glimr_choose(COMBO.Cols, this.items[COMBO.Cols].indexOf(String(c.columns)), 1);
        m._glimr_choose(COMBO.Rows, this.items[COMBO.Rows].indexOf(String(c.rows)), 1);
      }
      if ('baud' in c) m._glimr_choose(COMBO.Baud, this.items[COMBO.Baud].indexOf(String(c.baud)), 1);
      if ('extended' in c) m._glimr_set_extended(c.extended, c.outputs);
      if ('typeCode' in c) m._glimr_set_type_code(c.typeCode);
      this.menu();
    }
    const speed = this.params.get('speed');
    if (speed === 'fast') $('fast').checked = true;
    else if (speed && Number(speed) > 0) $('speed').value = String(Math.min(100, Math.max(0.1, Number(speed))));
    $('player').hidden = false;
    await this.startClick();
    if (at !== null) {
      this.player.pause();
      await this.player.seek(at);
    } else if (!play) {
      this.player.pause();
    }
    this.playerChanged();
    return true;
  }

  // An address's file, read as it comes in pieces of the same size a local file is read in (progress in
  // the message line), and played from its first pieces on; at most URL_LIMIT bytes of it.
  async openUrl(url) {
    const shown = url.length > 200 ? `${url.slice(0, 200)}…` : url;
    let response;
    try {
      response = await fetch(url);
      if (!response.ok) throw new Error(`the server answered ${response.status} ${response.statusText}`.trim());
      if (!response.body) throw new Error('the response has no body');
    } catch (e) {
      this.say(`Could not load ${shown}: ${e && e.message || e}`);
      return false;
    }
    let name = 'stream';
    try {
      name = new URL(url, location.href).pathname.split('/').pop() || 'stream';
      name = decodeURIComponent(name);
    } catch (e) { /* a name that is no %-escape keeps its characters */ }
    const limit = window.glimrUrlLimit || URL_LIMIT;
    let said = 0;
    let cut = '';
    const source = await BlobSource.fromResponse(response, this.m.FS, limit, {
      progress: (bytes, total, done) => {
        if (this.player.source !== source && this.player.source) return;
        this.player.grown(total);
        const now = performance.now();
        if (done) this.say(cut);
        else if (now - said > 200) {
          said = now;
          this.say(`Loading ${name}: ${megabytes(bytes)}${total ? ` of ${megabytes(total)}` : ''}`);
        }
        this.playerChanged();
      },
      stopped: (bytes) => { cut = `${name}: only its first ${megabytes(bytes)} are played (the most the page reads from an address).`; },
      failed: (e) => { cut = `${name}: loading stopped: ${e && e.message || e}; what came is played.`; },
    });
    const at = this.params.has('at') ? Math.max(0, Math.floor(Number(this.params.get('at')) || 0)) : null;
    return this.openBlob(source, name, { play: true, at, url });
  }

  // The page's address for this file at this byte with the options as they are: the address's own, the
  // size and speed chosen; copied, and shown for a browser that does not let the page copy.
  momentLink() {
    const q = new URLSearchParams(this.params);
    for (const name of ['open', 'at', 'size', 'baud']) q.delete(name);
    q.set('open', this.sourceUrl);
    q.set('size', `${$('CBCols').value}x${$('CBRows').value}`);
    q.set('baud', $('CBBaud').value);
    q.set('at', String(this.player.offset()));
    return `${location.origin}${location.pathname}?${q.toString()}`;
  }
  async copyMomentLink() {
    if (!this.sourceUrl || !this.fileRunning()) return;
    const link = this.momentLink();
    $('moment-link').value = link;
    $('moment-link').hidden = false;
    try {
      await navigator.clipboard.writeText(link);
      this.say('The link to this moment is on the clipboard.');
    } catch (e) {
      $('moment-link').select();
      this.say('Copy the link to this moment from the box below the timeline.');
    }
  }

  afterMove() {
    this.showSurface(0, 0, this.layout.surface[0], this.layout.surface[1]);
    this.m._glimr_show_status();
  }

  playerChanged() {
    const p = this.player;
    if (!p) return;
    const here = p.source ? p.offset() : 0;
    const running = this.m && this.fileRunning();
    $('play').textContent = p.playing ? 'Pause' : 'Play';
    const line = $('timeline');
    line.max = String(Math.max(here, p.length));
    line.value = String(here);
    $('goto').max = line.max;
    if (document.activeElement !== $('goto') && !this.gotoTyped) $('goto').value = String(here);
    for (const id of ['timeline', 'command-forward', 'command-back', 'block-forward', 'block-back', 'goto-button']) $(id).disabled = !running;
    $('moment-link-button').disabled = !running || !this.sourceUrl;
    $('moment-link-button').title = this.sourceUrl ? '' : 'For a file opened from an address (?open=)';
    const state = p.source ? p.ended() : 0;
    const end = state === 1 ? ' (the end)' : state === 2 ? ' (stopped at an error)' : '';
    $('position').textContent = `byte ${here} of ${p.exact ? '' : 'about '}${Math.max(here, p.length)}${end}`;
    // A long quiet stretch (a recording's lead-in): when its next bytes come, and how to get there now.
    const next = running && p.playing && p.recording && !p.fast ? this.m._glimr_file_next_time() : -1;
    const wait = next >= 0 ? next - p.clockMs : 0;
    $('waiting').textContent = wait >= 1000 ? `Nothing comes until ${(next / 1000).toFixed(1)} s of the recording: Block » goes there now.` : '';
    const pending = running ? this.m.UTF8ToString(this.m._glimr_pending()) : '';
    $('point-line').textContent = (p.pointLine || '') + (pending ? `\n(command so far: ${pending})` : '');
    document.body.dataset.position = String(here);
    document.body.dataset.playing = p.playing ? '1' : '0';
  }

  takeLines() {
    const text = this.m.UTF8ToString(this.m._glimr_take_lines());
    if (text) this.log.add(text);
  }

  // --- Module.view: what the window logic asks of its form ---
  statusCaptions(a, b, c) { [a, b, c].forEach((t, i) => { $(`LBLStatus${i + 1}`).textContent = t; }); }
  statusValues(a, b, c) { [a, b, c].forEach((t, i) => { $(`LBLStatDat${i + 1}`).textContent = t; }); }
  statusCaptionsEnabled(on) { for (let i = 1; i <= 3; ++i) $(`LBLStatus${i}`).classList.toggle('disabled', !on); }
  addItem(combo, text) {
    this.items[combo].push(text);
    const o = document.createElement('option');
    o.textContent = text;
    $(COMBO_NAMES[combo]).appendChild(o);
  }
  selectItem(combo, index) { $(COMBO_NAMES[combo]).selectedIndex = index; }
  choicesEnabled(on) { for (const n of COMBO_NAMES) $(n).disabled = !on; }
  startCaption(text) { $('BtnStart').textContent = text; }
  cursorTimer(on) {
    // A file shows what glimr-replay shows for its bytes: no blink steps while a file is the port.
    this.timerWanted = on;
    clearInterval(this.timerId);
    this.timerId = 0;
    if (on) this.timerId = setInterval(() => {
      if (this.m._glimr_port_is_file() === 1) return;
      this.m._glimr_cursor_timer();
    }, 500);
  }
  information(text) { this.say(text); }
  // The width the window may take: the page's, less its margins.
  roomWidth() { return Math.max(1, document.documentElement.clientWidth - 2 * PAGE_MARGIN); }
  // Narrower than the window: its groups stack and the panel is shown as wide as the page.
  fitWidth() {
    document.body.classList.toggle('narrow', this.roomWidth() < this.layout.zoomed[0][0]);
  }
  lines(text) { this.player.lines(text); }
  invalidate(l, t, r, b) {
    if (!this.rect) this.rect = [l, t, r, b];
    else this.rect = [Math.min(this.rect[0], l), Math.min(this.rect[1], t), Math.max(this.rect[2], r), Math.max(this.rect[3], b)];
    if (!this.frame) {
      this.frame = true;
      requestAnimationFrame(() => this.paintNow());
    }
  }
  // The logic's paint of what it invalidated, then the pixels onto the canvas.
  paintNow() {
    this.frame = false;
    const r = this.rect;
    this.rect = null;
    if (!r || r[2] <= r[0] || r[3] <= r[1]) return;
    this.m._glimr_paint(r[0], r[1], r[2], r[3], 1);
    this.putSurface(r);
  }
  // Pixels the page shows again on its own (a zoom, a timeline move): the surface as it is.
  showSurface(l, t, r, b) {
    if (!this.m || !this.surfaceCtx) return;
    this.m._glimr_paint(l, t, r, b, 0);
    this.putSurface([l, t, r, b]);
  }
  // The part of the surface the canvas shows: all of it, or embedded the panel's area.
  shownArea() {
    if (!this.embedded || !this.m) return [0, 0, ...this.layout.surface];
    return [0, 1, 2, 3].map((i) => this.m._glimr_panel_area(i));
  }
  putSurface([l, t, r, b]) {
    const m = this.m;
    const [w, h] = this.layout.surface;
    const data = new Uint8ClampedArray(m.HEAPU8.buffer, m._glimr_rgba(), w * h * 4);
    this.surfaceCtx.putImageData(new ImageData(data, w, h), 0, 0, l, t, r - l, b - t);
    const z = this.zoomLevel;
    const [x0, y0] = this.crop || [0, 0];
    this.ctx.imageSmoothingEnabled = false;
    this.ctx.drawImage(this.surface, l, t, r - l, b - t, (l - x0) * z, (t - y0) * z, (r - l) * z, (b - t) * z);
    this.panelTextSoon();
  }
  // The panel's text for screen readers, at most twice a second.
  panelTextSoon() {
    if (this.textTimer) return;
    this.textTimer = setTimeout(() => {
      this.textTimer = 0;
      const text = this.m.UTF8ToString(this.m._glimr_panel_text());
      if (text !== this.textShown) {
        this.textShown = text;
        $('panel-text').textContent = text;
      }
    }, 500);
  }
  showKeypad(on) { this.keypadGroup.hidden = !on; }
  zoom(z) { this.zoomLevel = z; if (this.controls) this.layoutZoom(); }
  showCommandLog() { $('log').focus(); $('command-log').scrollIntoView({ block: 'nearest' }); }
  serialAvailable() { return this.serial.available; }
  serialOpen(baud) { return this.serial.start(baud); }
  serialClose() { this.serial.close(); }
  serialSend(byte) { this.serial.send(byte); }
  fileReady() { return this.player.ready(); }
  picture(rgba, width, height, name) {
    const c = document.createElement('canvas');
    c.width = width;
    c.height = height;
    c.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer), width, height), 0, 0);
    c.toBlob((blob) => {
      if (!blob) { this.say('The panel could not be made into a PNG.'); return; }
      if (name) {
        const a = document.createElement('a');
        a.href = URL.createObjectURL(blob);
        a.download = name;
        a.click();
        setTimeout(() => URL.revokeObjectURL(a.href), 10000);
      } else if (navigator.clipboard && window.ClipboardItem) {
        navigator.clipboard.write([new ClipboardItem({ 'image/png': blob })]).catch((e) => this.say(`Copy panel: ${e.message}`));
      } else {
        this.say('This browser cannot put a picture on the clipboard.');
      }
    }, 'image/png');
  }
}

const page = new Page();
window.glimrPage = page;
page.ready = page.start().catch((e) => { page.say(`The page could not start: ${e && e.message || e}`); throw e; });
