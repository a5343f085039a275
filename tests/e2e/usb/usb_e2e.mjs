// SPDX-License-Identifier: MIT
// A phone on a USB cable, end to end: `kestrova receive --transport usb` in
// the computer's namespace drives the stand-in `adb` of this folder; the
// stand-in phone (fake_phone.mjs) and its browser run here, in a namespace
// with no route to the computer. The receiver reverses its page and media
// ports through the cable and has the phone open the camera page; the page
// streams over the cable alone. Then the cable is pulled and plugged back in,
// the phone's browser fails to open the page, the receiver ends, and one
// starts again at once. Runs in the phone namespace that usb_run.sh made.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { FakePhone, SERIAL } from './fake_phone.mjs';
import { hasNetwork, launchPhoneBrowser, tabText } from './phone_browser.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));
const PROGRAM = process.env.KESTROVA_PROGRAM;
const COMPUTER_NETNS = process.env.KESTROVA_COMPUTER_NETNS;
const CHROMIUM = process.env.KESTROVA_CHROMIUM ?? '/usr/bin/chromium';
const PAGE_PORT = 27383;
// The media tunnel leads to the first port of this range that the receiver
// can listen on (one its last session left in TIME_WAIT is passed over).
const MEDIA_PORT = 27384;
const MEDIA_PORTS = Array.from({ length: 16 }, (_, i) => MEDIA_PORT + i);
const isMediaPort = (port) => MEDIA_PORTS.includes(port);
const PROFILE = { id: '720p30', width: 1280, height: 720 };
const LIVE = 'Live over USB';
const PAGE_LIVE = 'Live to receiver';

// Tokens never reach the test's output: every line we print goes through this.
const tokens = new Set();
function mask(text) {
  let masked = String(text).replace(/token=[^&\s"'#]+/g, 'token=…');
  for (const token of tokens) masked = masked.split(token).join('…');
  return masked;
}
const say = (line) => process.stderr.write(`${mask(line)}\n`);

// A command in the computer's namespace that dies with this test.
const inComputer = (command, args) => ['netns', 'exec', COMPUTER_NETNS, 'setpriv', '--pdeathsig', 'KILL', command, ...args];

// --- the stand-in cable, phone and browser, shared by every suite ------------

let work;
let relay;
let browser;
let phone;

function startRelay(path) {
  const child = spawn('ip', inComputer(process.execPath, [join(HERE, 'tunnel_relay.mjs'), path]),
    { stdio: ['ignore', 'pipe', 'inherit'] });
  const listening = new Promise((resolve, reject) => {
    child.on('exit', (code) => reject(new Error(`the cable's relay ended with ${code}`)));
    createInterface({ input: child.stdout }).on('line', (line) => {
      if (JSON.parse(line).event === 'listening') resolve();
    });
  });
  return { child, listening };
}

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'kestrova-usb-'));
  relay = startRelay(join(work, 'cable.sock'));
  await relay.listening;
  browser = await launchPhoneBrowser({ dir: work, chromium: CHROMIUM, log: say });
  phone = new FakePhone({ socketPath: join(work, 'phone.sock'), cablePath: join(work, 'cable.sock'),
    open: (url) => browser.open(url) });
  await phone.start();
  say(`usb: the phone has ${hasNetwork() ? 'a network that cannot reach the computer' : 'no network but loopback'}`);
});

after(async () => {
  await browser?.close();
  await phone?.stop();
  relay?.child.kill();
  // Retries: the browser's last processes may still be writing its profile.
  if (work) rmSync(work, { recursive: true, force: true, maxRetries: 5 });
});

// The stand-in adb as the receiver runs it: in the computer's namespace.
function adb(...args) {
  return new Promise((resolve) => {
    execFile('ip', inComputer('env', [`KESTROVA_FAKE_PHONE_SOCKET=${phone.socketPath}`, join(HERE, 'adb'), ...args]),
      (error, stdout, stderr) => resolve({ code: error ? error.code : 0, stdout, stderr }));
  });
}

// The computer's TCP sockets on the tunnelled ports, as `ss` lists them.
function computerSockets() {
  return new Promise((resolve) => {
    execFile('ip', ['netns', 'exec', COMPUTER_NETNS, 'ss', '-tanpH', `( sport >= :${PAGE_PORT} and sport <= :${MEDIA_PORTS.at(-1)} )`],
      (error, stdout) => resolve(error ? `ss failed: ${error.message}` : stdout || 'none'));
  });
}

// Whether something on the phone listens on a port: refused, or accepted.
function phoneConnects(port, host = '127.0.0.1') {
  return new Promise((resolve) => {
    const socket = net.connect({ host, port });
    socket.on('connect', () => { socket.destroy(); resolve(true); });
    socket.on('error', () => resolve(false));
  });
}

async function assertNoTunnel(port) {
  assert.equal(phone.forwards.has(port), false, `the phone still has a forward of ${port}`);
  for (const host of ['127.0.0.1', '::1']) {
    assert.equal(await phoneConnects(port, host), false, `something on the phone still listens on ${host}:${port}`);
  }
}

// --- the receiver --------------------------------------------------------------

class Receiver {
  constructor(home) {
    this.events = [];
    this.waiters = [];
    this.log = '';
    this.started = Date.now();
    const env = [`HOME=${home}`, `XDG_CONFIG_HOME=${join(home, 'config')}`, `XDG_DATA_HOME=${join(home, 'data')}`,
      'KESTROVA_STUN=', 'KESTROVA_AUDIO_SINK=fakeaudiosink', 'QT_QPA_PLATFORM=offscreen',
      // Only the stand-in adb can be found: no SDK folders, ours first.
      `PATH=${HERE}:${dirname(process.execPath)}:/usr/bin:/bin`, 'ANDROID_HOME=', 'ANDROID_SDK_ROOT=',
      `KESTROVA_FAKE_PHONE_SOCKET=${phone.socketPath}`];
    this.child = spawn('ip', inComputer('env', [...env, PROGRAM, 'receive', '--transport', 'usb', '--json',
      '--quality', PROFILE.id]), { stdio: ['pipe', 'pipe', 'pipe'] });
    createInterface({ input: this.child.stdout }).on('line', (line) => {
      let event;
      try {
        event = JSON.parse(line);
      } catch {
        return;
      }
      if (event.event === 'pairing') {
        for (const link of [event.link, event.browserLink].filter(Boolean)) {
          const url = new URL(link);
          const token = url.searchParams.get('token') ?? new URLSearchParams(url.hash.slice(1)).get('token');
          if (token) tokens.add(token);
        }
      }
      event.at = Date.now();
      this.events.push(event);
      for (const waiter of this.waiters.slice()) waiter(event);
    });
    createInterface({ input: this.child.stderr }).on('line', (line) => { this.log = `${this.log}${line}\n`.slice(-6000); });
    this.exited = new Promise((resolve) => this.child.on('exit', (code, signal) => resolve(code ?? signal)));
  }

  statuses(from = 0) {
    return this.events.slice(from).filter((e) => e.event === 'status').map((e) => e.message);
  }

  // What a failure shows: the receiver's last events and log, the calls the
  // phone took and what its newest tab says.
  async explain(what) {
    return mask(`${what}; last events ${JSON.stringify(this.events.slice(-5))}\n`
      + `adb calls: ${phone.callLines().join(' ⏎ ')}\n`
      + `phone tab: ${await tabText(browser.tabs.at(-1))}\n`
      + `the computer's sockets on the tunnelled ports:\n${await computerSockets()}\n`
      + `bytes down the cable: ${JSON.stringify(Object.fromEntries(phone.carried))}\n${this.log}`);
  }

  // The first event, past or future, from index `from` on, that `match` accepts.
  waitFor(match, ms, what, { from = 0 } = {}) {
    const seen = this.events.slice(from).find(match);
    if (seen) return Promise.resolve(seen);
    return new Promise((resolve, reject) => {
      const waiter = (event) => {
        if (!match(event)) return;
        clearTimeout(timer);
        this.waiters.splice(this.waiters.indexOf(waiter), 1);
        resolve(event);
      };
      const giveUp = async (why) => {
        clearTimeout(timer);
        if (!this.waiters.includes(waiter)) return;
        this.waiters.splice(this.waiters.indexOf(waiter), 1);
        reject(new Error(await this.explain(`receiver: no ${what}: ${why}`)));
      };
      const timer = setTimeout(() => giveUp(`not within ${ms} ms`), ms);
      this.waiters.push(waiter);
      this.exited.then((code) => giveUp(`it ended with ${code}`));
    });
  }

  command(line) {
    this.child.stdin.write(`${line}\n`);
  }

  // Ends it with `quit` or a signal; its exit code.
  async end(how = 'quit') {
    if (how === 'quit') this.command('quit');
    else this.child.kill(how);
    const timer = setTimeout(() => this.child.kill('SIGKILL'), 15000);
    const code = await this.exited;
    clearTimeout(timer);
    return code;
  }
}

const isStatus = (message) => (e) => e.event === 'status' && e.message === message;
const isVideo = (e) => e.event === 'video' && e.frames > 0 && e.width === PROFILE.width && e.height === PROFILE.height;

// A receiver in a home of its own, up to its first pairing event.
async function startReceiver() {
  const home = mkdtempSync(join(work, 'home-'));
  mkdirSync(join(home, 'data'));
  const receiver = new Receiver(home);
  receiver.home = home;
  // Bounds, not timings: on busy cores a receiver took half a minute to start.
  receiver.pairing = await receiver.waitFor((e) => e.event === 'pairing', 120000, 'pairing event');
  return receiver;
}

async function stopReceiver(receiver) {
  if (receiver && receiver.child.exitCode === null && receiver.child.signalCode === null) await receiver.end();
}

// The tab that opened this address, once it shows the stream is live.
async function waitForLiveTab(link, receiver) {
  const tab = browser.tabs.findLast((t) => t.url === link);
  assert.ok(tab, 'the phone opened no tab with this address');
  await tab.ready;
  try {
    await tab.page.waitForFunction((live) => document.body.dataset.phase === 'connected'
      && document.getElementById('status').textContent === live, { timeout: 30000, polling: 100 }, PAGE_LIVE);
  } catch (e) {
    throw new Error(await receiver.explain(`the phone's page is not live: ${e.message}`));
  }
  return tab;
}

// The media port the receiver reversed, as the phone has it now.
const reversedMediaPort = () => [...phone.forwards.keys()].find(isMediaPort);

// The adb calls a receiver makes to open the camera page on the phone.
const openingCalls = (link, mediaPort) => [
  `-s ${SERIAL} reverse tcp:${PAGE_PORT} tcp:${PAGE_PORT}`,
  `-s ${SERIAL} reverse tcp:${mediaPort} tcp:${mediaPort}`,
  `-s ${SERIAL} shell am start -a android.intent.action.VIEW -c android.intent.category.BROWSABLE -p com.android.chrome -d '${link}'`,
];

function assertInOrder(seen, expected, what) {
  let at = 0;
  for (const item of seen) if (item === expected[at]) at += 1;
  assert.equal(at, expected.length, mask(`${what}: expected ${JSON.stringify(expected)} in order, saw ${JSON.stringify(seen)}`));
}

// Polls until `ready()` holds.
async function until(ready, ms, what) {
  const deadline = Date.now() + ms;
  while (!ready()) {
    if (Date.now() > deadline) throw new Error(`no ${what} within ${ms} ms`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

const seconds = (ms) => `${(ms / 1000).toFixed(1)} s`;

// --- the cable itself ----------------------------------------------------------

describe('the stand-in cable', () => {
  test('the phone reaches the computer\'s loopback only through a reversed port, both ways with half-close', async () => {
    const port = 27390;
    // An echo on the computer's loopback that answers a finished request
    // with one more line: the reply must still pass after the phone ended its side.
    const echo = spawn('ip', inComputer(process.execPath, ['-e', `require('net').createServer({ allowHalfOpen: true },
      (s) => { s.pipe(s, { end: false }); s.on('end', () => s.end('bye')); })
      .listen(${port}, '127.0.0.1', () => console.log('listening'));`]), { stdio: ['ignore', 'pipe', 'inherit'] });
    try {
      await new Promise((resolve) => echo.stdout.once('data', resolve));
      assert.equal(await phoneConnects(port), false, 'the phone reaches the computer without the cable');
      assert.deepEqual(await adb('-s', SERIAL, 'reverse', `tcp:${port}`, `tcp:${port}`), { code: 0, stdout: '', stderr: '' });
      assert.equal((await adb('-s', SERIAL, 'reverse', '--list')).stdout, `${SERIAL} tcp:${port} tcp:${port}\n`);
      const sent = Buffer.alloc(4 << 20, 'k');
      const got = await new Promise((resolve, reject) => {
        const chunks = [];
        const socket = net.connect({ host: '127.0.0.1', port }, () => socket.end(sent));
        socket.on('data', (c) => chunks.push(c)).on('end', () => resolve(Buffer.concat(chunks))).on('error', reject);
      });
      assert.equal(got.length, sent.length + 3);
      assert.ok(got.subarray(0, sent.length).equals(sent) && got.subarray(sent.length).toString() === 'bye');
      assert.deepEqual(await adb('-s', SERIAL, 'reverse', '--remove', `tcp:${port}`), { code: 0, stdout: '', stderr: '' });
      assert.deepEqual(await adb('-s', SERIAL, 'reverse', '--remove', `tcp:${port}`),
        { code: 1, stdout: '', stderr: `adb: error: listener 'tcp:${port}' not found\n` });
      await assertNoTunnel(port);
    } finally {
      echo.kill();
    }
  });
});

// --- the receiver over USB -------------------------------------------------------

describe('a phone on a USB cable', () => {
  let rx;
  let openedFrom;
  before(async () => {
    openedFrom = phone.opened.length;
    rx = await startReceiver();
  });
  after(async () => {
    await stopReceiver(rx);
    await browser.closeTabs();
  });

  test('the receiver opens the camera page on the phone and goes live over the cable at the profile\'s size', async () => {
    const link = new URL(rx.pairing.browserLink);
    assert.equal(`${link.protocol}//${link.host}${link.pathname}${link.search}`, `http://localhost:${PAGE_PORT}/`);
    const fragment = new URLSearchParams(link.hash.slice(1));
    assert.ok(fragment.get('token'), 'the browser address carries no token');
    assert.equal(fragment.get('quality'), PROFILE.id);

    const live = await rx.waitFor(isStatus(LIVE), 90000, `"${LIVE}"`);
    const video = await rx.waitFor(isVideo, 60000, `video at ${PROFILE.width}×${PROFILE.height}`);
    await waitForLiveTab(rx.pairing.browserLink, rx);
    say(`usb: "${LIVE}" ${seconds(live.at - rx.started)} after the receiver started; `
      + `video ${video.width}×${video.height} at ${video.fps} fps`);

    assertInOrder(rx.statuses(), ['Preparing the USB video tunnel…', 'USB connected. Waiting for the camera…',
      'Phone found. Negotiating video…', LIVE], 'statuses');
    const calls = phone.callLines();
    assert.ok(calls.includes('devices -l'), mask(`no device listing: ${calls.join(' ⏎ ')}`));
    const mediaPort = reversedMediaPort();
    assert.ok(mediaPort, mask(`no media port reversed: ${calls.join(' ⏎ ')}`));
    assertInOrder(calls, openingCalls(rx.pairing.browserLink, mediaPort), 'adb calls');
    // The address reached the phone's browser whole, through the phone's shell.
    const opened = phone.opened.slice(openedFrom);
    assert.ok(opened.length === 1 && opened[0] === rx.pairing.browserLink, mask(`the phone opened ${JSON.stringify(opened)}`));
    // The picture came down the cable (a key frame's worth at least): the
    // phone has no other way to the computer.
    assert.ok((phone.carried.get(mediaPort) ?? 0) > 30000,
      `only ${phone.carried.get(mediaPort) ?? 0} bytes went to the media port`);
  });

  test('pulling the cable: the receiver says so and the phone keeps no reversed port', async () => {
    const from = rx.events.length;
    const pulled = Date.now();
    const mediaPort = reversedMediaPort();
    phone.unplug();
    const gone = await rx.waitFor(isStatus('USB camera disconnected.'), 20000, '"USB camera disconnected."', { from });
    say(`usb: "USB camera disconnected." ${seconds(gone.at - pulled)} after the cable was pulled`);
    assert.ok(!rx.statuses(from).includes(LIVE), 'live again with no cable');
    await assertNoTunnel(PAGE_PORT);
    await assertNoTunnel(mediaPort);
  });

  test('plugging it back in: a new pairing, the page opened again and live again', async () => {
    const from = rx.events.length;
    const callsFrom = phone.calls.length;
    const spent = rx.pairing.browserLink;
    const plugged = Date.now();
    phone.plug();
    const pairing = await rx.waitFor((e) => e.event === 'pairing', 30000, 'a new pairing event', { from });
    assert.ok(pairing.browserLink && pairing.browserLink !== spent, 'the spent token came back');
    const live = await rx.waitFor(isStatus(LIVE), 90000, `"${LIVE}" again`, { from });
    await rx.waitFor(isVideo, 60000, 'video again', { from: rx.events.indexOf(live) });
    await waitForLiveTab(pairing.browserLink, rx);
    say(`usb: "${LIVE}" again ${seconds(live.at - plugged)} after the cable was plugged back in`);
    assertInOrder(phone.callLines(callsFrom), openingCalls(pairing.browserLink, reversedMediaPort()),
      'adb calls after the cable came back');
    rx.pairing = pairing;
  });

  test('quitting a live receiver takes both reversed ports down', async () => {
    const callsFrom = phone.calls.length;
    const mediaPort = reversedMediaPort();
    assert.equal(await rx.end('quit'), 0);
    const calls = phone.callLines(callsFrom);
    for (const port of [PAGE_PORT, mediaPort]) {
      assert.ok(calls.includes(`-s ${SERIAL} reverse --remove tcp:${port}`), `tcp:${port} left: ${calls.join(' ⏎ ')}`);
      await assertNoTunnel(port);
    }
  });
});

describe('a phone whose browser does not take the address', () => {
  let rx;
  before(async () => {
    phone.amStartFails = true;
    rx = await startReceiver();
  });
  after(async () => {
    phone.amStartFails = false;
    await stopReceiver(rx);
    await browser.closeTabs();
  });

  test('the receiver keeps waiting with the phone\'s reason, and the address it gave goes live when typed', async () => {
    // The address to type is the pairing event's (the window and the
    // plain-text output show it): the failure names what the phone said.
    const link = rx.pairing.browserLink;
    const failed = await rx.waitFor((e) => e.event === 'status' && /Activity not started/.test(e.error ?? ''), 30000,
      'a status with the phone\'s reason');
    say(`usb: with no browser taking the address: ${JSON.stringify(failed)}`);
    assert.equal(failed.phase, 'waiting');
    assert.equal(phone.opened.includes(link), false);
    // Nothing gives up: the tunnels stay for the address the user types.
    await new Promise((resolve) => setTimeout(resolve, 3000));
    assert.equal(rx.child.exitCode, null, 'the receiver ended');
    assert.equal(rx.events.filter((e) => e.event === 'status').at(-1).phase, 'waiting');
    assert.ok(rx.events.filter((e) => e.event === 'pairing').at(-1).browserLink === link,
      'the address changed after the failure');
    assert.ok(phone.forwards.has(PAGE_PORT) && reversedMediaPort(), 'the reversed ports are gone');

    const from = rx.events.length;
    await browser.open(link);
    await rx.waitFor(isStatus(LIVE), 90000, `"${LIVE}" from the typed address`, { from });
    await waitForLiveTab(link, rx);
  });
});

describe('a receiver ended by SIGTERM', () => {
  after(async () => { await browser.closeTabs(); });

  test('takes both reversed ports down before it exits', async () => {
    const opened = phone.opened.length;
    const rx = await startReceiver();
    try {
      await until(() => phone.forwards.has(PAGE_PORT) && reversedMediaPort() && phone.opened.length > opened,
        60000, 'reversed ports and a page opened').catch(async (e) => { throw new Error(await rx.explain(e.message)); });
      const callsFrom = phone.calls.length;
      const mediaPort = reversedMediaPort();
      assert.equal(await rx.end('SIGTERM'), 0);
      const calls = phone.callLines(callsFrom);
      for (const port of [PAGE_PORT, mediaPort]) {
        assert.ok(calls.includes(`-s ${SERIAL} reverse --remove tcp:${port}`), `tcp:${port} left: ${calls.join(' ⏎ ')}`);
        await assertNoTunnel(port);
      }
    } finally {
      await stopReceiver(rx);
    }
  });
});

describe('a receiver started again at once', () => {
  let rx;
  after(async () => {
    await stopReceiver(rx);
    await browser.closeTabs();
  });

  // A receiver that quits while live closes its media connection first, so
  // its end of it waits out TIME_WAIT on the media port for a minute. The
  // engine's listener binds without SO_REUSEADDR, and Linux lets a port be
  // bound again over a TIME_WAIT only when both sockets had it set: a
  // receiver started again within that minute must take the next port.
  test('carries the picture while the last media connection waits out TIME_WAIT', async () => {
    // A connection whose listening side closes first leaves the TIME_WAIT;
    // the suites before may have left one already, and then this cannot listen.
    await new Promise((resolve) => {
      execFile('ip', inComputer(process.execPath, ['-e', `const net = require('net');
        const server = net.createServer((s) => { s.resume(); s.end(); }).listen(${MEDIA_PORT}, '127.0.0.1', () => {
          const c = net.connect(${MEDIA_PORT}, '127.0.0.1').resume().on('end', () => { c.end(); server.close(); });
        });`]), resolve);
    });
    const sockets = await computerSockets();
    assert.match(sockets, new RegExp(`TIME-WAIT .*127\\.0\\.0\\.1:${MEDIA_PORT} `), `no TIME_WAIT to start from:\n${sockets}`);
    rx = await startReceiver();
    await rx.waitFor(isStatus(LIVE), 90000, `"${LIVE}"`);
    assert.ok(reversedMediaPort() > MEDIA_PORT, `the media tunnel leads to ${reversedMediaPort()}, held in TIME_WAIT`);
    await rx.waitFor(isVideo, 60000, `video at ${PROFILE.width}×${PROFILE.height}`);
    await waitForLiveTab(rx.pairing.browserLink, rx);
  });
});

// A phone with every network off still loads the page and signals through the
// cable, but its browser offers the picture no way out, not even loopback:
// the page must say what to turn on rather than hang at "Connecting securely…".
describe('a phone with every network off', { skip: !hasNetwork() && 'the phone namespace has no network to turn off' }, () => {
  let rx;
  const wlan = (state) => execFile('ip', ['link', 'set', 'wlan0', state], () => {});
  before(async () => {
    await new Promise((resolve) => execFile('ip', ['link', 'set', 'wlan0', 'down'], resolve));
    rx = await startReceiver();
  });
  after(async () => {
    await stopReceiver(rx);
    await browser.closeTabs();
    wlan('up');
  });

  test('the page says to turn a network on, because the picture needs one to leave by', async () => {
    await until(() => phone.opened.includes(rx.pairing.browserLink), 60000, 'the page opened');
    const tab = browser.tabs.findLast((t) => t.url === rx.pairing.browserLink);
    await tab.ready;
    await tab.page.waitForFunction(() => document.body.dataset.phase === 'failed'
      && /no network turned on/.test(document.getElementById('status').textContent), { timeout: 30000, polling: 200 })
      .catch(async (e) => { throw new Error(await rx.explain(`the page does not say so: ${e.message}`)); });
  });
});
