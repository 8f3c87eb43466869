// The Web Serial side of the page's serial link (web_front.cpp's TWebSerialLink): the port the user chose,
// opened at the window's speed 8N1, bytes handed to the module as they come, replies written at once.
export class WebSerial {
  constructor(module, say) {
    this.m = module;
    this.say = say;          // a message for the page
    this.port = null;
    this.open = false;
    this.reader = null;
    this.out = [];
    this.run = 0;            // each open counts, so a late event of an old run is ignored
  }

  get available() { return typeof navigator !== 'undefined' && !!navigator.serial; }

  // The browser's port chooser; true when a port was chosen.
  async choose() {
    if (!this.available) return false;
    this.port = await navigator.serial.requestPort();
    return true;
  }

  // Called by the module's Start: true when a port was chosen; opening goes on in the background and a
  // failure is reported as a lost port.
  start(baud) {
    if (!this.port) return false;
    const run = ++this.run;
    this.open = true;
    this.pump(run, baud);
    return true;
  }

  async pump(run, baud) {
    const port = this.port;
    try {
      await port.open({ baudRate: baud, dataBits: 8, stopBits: 1, parity: 'none', flowControl: 'none' });
    } catch (e) {
      this.lost(run, `The serial port could not be opened at ${baud} baud: ${e && e.message || e}`);
      return;
    }
    if (run !== this.run || !this.open) { port.close().catch(() => {}); return; }
    try { await port.setSignals({ dataTerminalReady: true, requestToSend: false }); } catch (e) { /* not every port has them */ }
    try {
      while (run === this.run && this.open && port.readable) {
        this.reader = port.readable.getReader();
        try {
          for (;;) {
            const { value, done } = await this.reader.read();
            if (done || run !== this.run || !this.open) break;
            if (value && value.length) this.receive(value);
          }
        } finally {
          this.reader.releaseLock();
          this.reader = null;
        }
      }
      if (run === this.run && this.open) this.lost(run, 'The serial port was lost.');
    } catch (e) {
      this.lost(run, `The serial port was lost: ${e && e.message || e}`);
    }
  }

  receive(bytes) {
    const m = this.m;
    for (let at = 0; at < bytes.length; at += 65536) {
      const part = bytes.subarray(at, Math.min(bytes.length, at + 65536));
      const ptr = m._glimr_buffer(part.length);
      m.HEAPU8.set(part, ptr);
      m._glimr_serial_receive(ptr, part.length);
    }
  }

  lost(run, why) {
    if (run !== this.run || !this.open) return;
    const m = this.m;
    const text = m.lengthBytesUTF8(why) + 1;
    const ptr = m._malloc(text);
    m.stringToUTF8(why, ptr, text);
    m._glimr_serial_lost(ptr);
    m._free(ptr);
    this.open = false;
  }

  // A reply byte: all the bytes of one event go out in one write as soon as the event is done.
  send(byte) {
    if (!this.open) return;
    this.out.push(byte);
    if (this.out.length === 1) queueMicrotask(() => this.flush());
  }

  async flush() {
    const bytes = new Uint8Array(this.out);
    this.out = [];
    const port = this.port;
    if (!this.open || !port || !port.writable) return;
    const writer = port.writable.getWriter();
    try { await writer.write(bytes); } catch (e) { /* a lost port is reported by the reading side */ }
    finally { writer.releaseLock(); }
  }

  close() {
    if (!this.open) return;
    this.open = false;
    ++this.run;
    const port = this.port;
    const reader = this.reader;
    (async () => {
      try { if (reader) await reader.cancel(); } catch (e) { /* already gone */ }
      await new Promise((done) => setTimeout(done, 0));  // the reading side lets go of the stream first
      try { await port.close(); } catch (e) { /* already closed or lost */ }
    })();
  }
}
