// SPDX-License-Identifier: MIT
// A stand-in Android phone on a USB cable, for the USB end-to-end run. It lives
// in the phone's network namespace and answers what the stand-in `adb` (run
// by the receiver in the computer's namespace) asks over a unix socket:
//   devices [-l], version, reverse tcp:A tcp:B | --no-rebind … | --remove tcp:A
//   | --remove-all | --list, and shell am start … -d URL.
// A reversed port listens on the phone's loopback; each connection to it goes
// down the cable, a unix socket to tunnel_relay.mjs in the computer's
// namespace. `am start` opens the address in the phone's browser. The cable
// can be pulled and plugged back in; every call is kept for the tests.
import net from 'node:net';
import { rmSync } from 'node:fs';
import { joinSockets } from './tunnel_join.mjs';

export const SERIAL = 'R58M123';
const DEVICE_DETAILS = 'usb:1-1 product:husky model:Pixel_8 device:husky transport_id:3';

const ok = (stdout = '') => ({ stdout, stderr: '', code: 0 });
const fail = (stderr, code = 1) => ({ stdout: '', stderr: `${stderr}\n`, code });

// The phone's shell reads the words that adb joined with spaces: split on
// blanks outside quotes, quotes removed. An unquoted ; & or | ends the
// command there, as it would on the phone: a URL with an unquoted & loses
// its tail.
export function shellWords(line) {
  const words = [];
  let word = null;
  let quote = null;
  for (const c of line) {
    if (quote) {
      if (c === quote) quote = null;
      else word += c;
    } else if (c === '\'' || c === '"') {
      quote = c;
      word ??= '';
    } else if (c === ' ' || c === '\t' || c === '\n') {
      if (word !== null) words.push(word);
      word = null;
    } else if (c === ';' || c === '&' || c === '|') {
      break;
    } else {
      word = (word ?? '') + c;
    }
  }
  if (quote) return null;
  if (word !== null) words.push(word);
  return words;
}

// What Android prints for an intent: the address cut to its scheme and host.
function describeIntent(words, url) {
  const value = (flag) => words[words.indexOf(flag) + 1];
  const parts = [];
  if (words.includes('-a')) parts.push(`act=${value('-a')}`);
  if (words.includes('-c')) parts.push(`cat=[${value('-c')}]`);
  let shown = url;
  try {
    shown = `${new URL(url).origin}/...`;
  } catch { /* shown as given */ }
  parts.push(`dat=${shown}`);
  return `Intent { ${parts.join(' ')} }`;
}

export class FakePhone {
  // socketPath: where the stand-in adb finds this phone. cablePath: the
  // relay's socket in the computer's namespace. open(url): the phone's
  // browser opening an address (not awaited: am start does not wait either).
  constructor({ socketPath, cablePath, open }) {
    this.socketPath = socketPath;
    this.cablePath = cablePath;
    this.openInBrowser = open;
    this.plugged = true;
    this.authorised = true;
    // What `am start` says when no app takes the address (exit 0, as am does).
    this.amStartFails = false;
    this.calls = [];
    this.opened = [];
    this.forwards = new Map();
    this.sockets = new Set();
    // Bytes the phone's apps sent down the cable, by the computer's port.
    this.carried = new Map();
  }

  async start() {
    rmSync(this.socketPath, { force: true });
    // Half-open: adb ends its side once it has asked, then reads the answer.
    this.server = net.createServer({ allowHalfOpen: true }, (socket) => this.serve(socket));
    await new Promise((resolve, reject) => {
      this.server.once('error', reject);
      this.server.listen(this.socketPath, resolve);
    });
  }

  async stop() {
    this.unplug();
    await new Promise((resolve) => this.server?.close(resolve) ?? resolve());
    rmSync(this.socketPath, { force: true });
  }

  // The cable comes out: ADB forgets the phone's reversed ports and every
  // connection through them breaks.
  unplug() {
    this.plugged = false;
    for (const forward of this.forwards.values()) this.closeForward(forward);
    this.forwards.clear();
    for (const socket of this.sockets) socket.destroy();
    this.sockets.clear();
  }

  // Back in: listed again, with no reversed ports.
  plug() {
    this.plugged = true;
  }

  // The calls so far, each its arguments joined by spaces, from index `from` on.
  callLines(from = 0) {
    return this.calls.slice(from).map((call) => call.argv.join(' '));
  }

  serve(socket) {
    const chunks = [];
    socket.on('error', () => socket.destroy());
    socket.on('data', (chunk) => chunks.push(chunk));
    socket.on('end', async () => {
      let argv;
      try {
        argv = JSON.parse(Buffer.concat(chunks).toString()).argv;
        if (!Array.isArray(argv) || !argv.every((a) => typeof a === 'string')) throw new Error('no argv');
      } catch {
        socket.destroy();
        return;
      }
      const call = { argv, at: Date.now() };
      this.calls.push(call);
      const answer = await this.answer(argv).catch((e) => fail(`adb: error: ${e.message}`));
      call.code = answer.code;
      socket.end(JSON.stringify(answer));
    });
  }

  async answer(argv) {
    let serial = null;
    let rest = argv;
    if (rest[0] === '-s') {
      serial = rest[1];
      rest = rest.slice(2);
    }
    const [command, ...args] = rest;
    if (command === 'version') return ok('Android Debug Bridge version 1.0.41\nVersion 34.0.5-debian\n');
    if (command === 'devices') return this.devices(args);
    if (command !== 'reverse' && command !== 'shell') return fail(`adb: usage: unknown command ${command ?? ''}`);
    if (serial === undefined) return fail('adb: usage: -s requires an argument');
    if (!this.plugged) return fail(serial === null ? 'adb: error: no devices/emulators found' : `adb: error: device '${serial}' not found`);
    if (serial !== null && serial !== SERIAL) return fail(`adb: error: device '${serial}' not found`);
    if (!this.authorised) {
      return fail('adb: error: device unauthorized.\nThis adb server\'s $ADB_VENDOR_KEYS is not set\n'
        + 'Try \'adb kill-server\' if that seems wrong.\nOtherwise check for a confirmation dialog on your device.');
    }
    return command === 'reverse' ? this.reverse(args) : this.shell(args);
  }

  devices(args) {
    if (args.length > 1 || (args.length === 1 && args[0] !== '-l')) return fail(`adb: usage: unknown command devices ${args.join(' ')}`);
    let list = 'List of devices attached\n';
    if (this.plugged) {
      const state = this.authorised ? 'device' : 'unauthorized';
      const details = this.authorised ? DEVICE_DETAILS : 'usb:1-1 transport_id:3';
      list += args[0] === '-l' ? `${SERIAL.padEnd(22)} ${state} ${details}\n` : `${SERIAL}\t${state}\n`;
    }
    return ok(`${list}\n`);
  }

  async reverse(args) {
    const port = (named) => {
      const match = /^tcp:(\d{1,5})$/.exec(named ?? '');
      const value = match ? Number(match[1]) : 0;
      return value >= 1 && value <= 65535 ? value : null;
    };
    if (args[0] === '--list' && args.length === 1) {
      return ok([...this.forwards.values()].map((f) => `${SERIAL} tcp:${f.port} tcp:${f.target}\n`).join(''));
    }
    if (args[0] === '--remove-all' && args.length === 1) {
      for (const forward of this.forwards.values()) this.closeForward(forward);
      this.forwards.clear();
      return ok();
    }
    if (args[0] === '--remove' && args.length === 2) {
      const forward = this.forwards.get(port(args[1]));
      if (!forward) return fail(`adb: error: listener '${args[1]}' not found`);
      this.closeForward(forward);
      this.forwards.delete(forward.port);
      return ok();
    }
    const noRebind = args[0] === '--no-rebind';
    const ends = noRebind ? args.slice(1) : args;
    if (ends.length !== 2) return fail(`adb: usage: unknown command reverse ${args.join(' ')}`);
    const [phonePort, computerPort] = ends.map(port);
    if (!phonePort || !computerPort) return fail(`adb: error: cannot bind listener: bad socket '${ends.join(' ')}'`);
    const existing = this.forwards.get(phonePort);
    if (existing) {
      if (noRebind) return fail('adb: error: cannot rebind existing socket');
      // Re-running points the same listener elsewhere, as ADB does.
      existing.target = computerPort;
      return ok();
    }
    const forward = { port: phonePort, target: computerPort, servers: [] };
    try {
      forward.servers.push(await this.listen('127.0.0.1', forward));
    } catch (e) {
      return fail(`adb: error: cannot bind listener: ${e.message}`);
    }
    // Browsers try localhost's IPv6 address too; a phone without one is fine.
    await this.listen('::1', forward).then((server) => forward.servers.push(server), () => {});
    // A cable pulled while the listener was opening took the forward with it.
    if (!this.plugged) {
      this.closeForward(forward);
      return fail(`adb: error: device '${SERIAL}' not found`);
    }
    this.forwards.set(phonePort, forward);
    return ok();
  }

  listen(host, forward) {
    // No Nagle on the phone's end either, as adbd has it.
    const server = net.createServer({ allowHalfOpen: true, noDelay: true }, (app) => this.carry(app, forward));
    return new Promise((resolve, reject) => {
      server.once('error', reject);
      server.listen({ host, port: forward.port, exclusive: true }, () => resolve(server));
    });
  }

  closeForward(forward) {
    for (const server of forward.servers) server.close();
  }

  // A phone app's connection to a reversed port, down the cable to the computer.
  carry(app, forward) {
    const cable = net.connect({ path: this.cablePath, allowHalfOpen: true });
    cable.write(`tcp:${forward.target}\n`);
    for (const socket of [app, cable]) {
      this.sockets.add(socket);
      socket.once('close', () => this.sockets.delete(socket));
    }
    const target = forward.target;
    app.on('data', (chunk) => this.carried.set(target, (this.carried.get(target) ?? 0) + chunk.length));
    joinSockets(app, cable);
  }

  shell(args) {
    // adb hands the phone one command line: its arguments joined by spaces.
    const line = args.join(' ');
    const words = shellWords(line);
    if (words === null) return fail('/system/bin/sh: syntax error: unterminated quoted string', 1);
    if (words.length === 0) return fail('adb: error: the stand-in phone has no interactive shell');
    if (words[0] !== 'am' || words[1] !== 'start') return fail(`/system/bin/sh: ${words[0]}: inaccessible or not found`, 127);
    const d = words.indexOf('-d');
    const url = d >= 0 ? words[d + 1] : undefined;
    if (!url) return ok(`Starting: ${describeIntent(words, '')}\n`);
    const intent = describeIntent(words, url);
    if (this.amStartFails) {
      return ok(`Starting: ${intent}\nError: Activity not started, unable to resolve ${intent.replace(/ }$/, ' flg=0x10000000 }')}\n`);
    }
    this.opened.push(url);
    this.openInBrowser?.(url);
    return ok(`Starting: ${intent}\n`);
  }
}
