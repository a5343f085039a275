// SPDX-License-Identifier: MIT
// A phone without the app: Chromium (fake camera and microphone) opens the
// browser address that `kestrova receive --json` printed, streams to the
// receiver, follows its quality request and leaves; the page's gate refuses
// what it must. Runs in the camera namespace that camera_page_run.sh made;
// the receiver runs in the other one.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createHash, X509Certificate } from 'node:crypto';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { request } from 'node:https';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

// The bench's test tooling, installed once by npm ci in tests/bench.
const benchRequire = createRequire(new URL('../../bench/package.json', import.meta.url));
const { chromium } = benchRequire('playwright-core');
const WebSocket = benchRequire('ws');

const PROGRAM = process.env.KESTROVA_PROGRAM;
const RX_NETNS = process.env.KESTROVA_RX_NETNS;
const SCREENSHOTS = process.env.KESTROVA_PAGE_SCREENSHOTS ?? null;
const RX_ADDRESS = '10.77.70.1';
const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true };

class Receiver {
  constructor(home) {
    this.events = [];
    this.waiters = [];
    this.log = '';
    const env = [`HOME=${home}`, `XDG_CONFIG_HOME=${join(home, 'config')}`, `XDG_DATA_HOME=${join(home, 'data')}`,
      'KESTROVA_STUN=', 'KESTROVA_AUDIO_SINK=fakeaudiosink', 'QT_QPA_PLATFORM=offscreen'];
    this.child = spawn('ip', ['netns', 'exec', RX_NETNS, 'env', ...env, PROGRAM, 'receive', '--json', '--interface',
      'wlan0', '--quality', '720p30'], { stdio: ['pipe', 'pipe', 'pipe'] });
    createInterface({ input: this.child.stdout }).on('line', (line) => {
      let event;
      try {
        event = JSON.parse(line);
      } catch {
        return;
      }
      this.events.push(event);
      for (const waiter of this.waiters.slice()) waiter(event);
    });
    createInterface({ input: this.child.stderr }).on('line', (line) => { this.log = `${this.log}${line}\n`.slice(-6000); });
    this.exited = new Promise((resolve) => this.child.on('exit', resolve));
  }

  // The first event, past or future, that `match` accepts.
  waitFor(match, ms, what, { from = 0 } = {}) {
    const seen = this.events.slice(from).find(match);
    if (seen) return Promise.resolve(seen);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.waiters.splice(this.waiters.indexOf(waiter), 1);
        reject(new Error(`receiver: no ${what} within ${ms} ms; last events ${JSON.stringify(this.events.slice(-4))}\n${this.log}`));
      }, ms);
      const waiter = (event) => {
        if (!match(event)) return;
        clearTimeout(timer);
        this.waiters.splice(this.waiters.indexOf(waiter), 1);
        resolve(event);
      };
      this.waiters.push(waiter);
    });
  }

  command(line) {
    this.child.stdin.write(`${line}\n`);
  }

  async stop() {
    this.command('quit');
    const timer = setTimeout(() => this.child.kill('SIGKILL'), 5000);
    await this.exited;
    clearTimeout(timer);
  }
}

const isStatus = (message) => (e) => e.event === 'status' && e.message === message;

// One HTTPS request to the page's side, the served certificate kept.
function fetchPage(path, { method = 'GET' } = {}) {
  return new Promise((resolve, reject) => {
    const req = request({ host: RX_ADDRESS, port: state.pagePort, path, method, rejectUnauthorized: false,
      agent: false }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks).toString(),
        certificate: res.socket.getPeerX509Certificate?.() ?? null }));
    });
    req.on('error', reject);
    req.end();
  });
}

// Opens a signalling socket on the page's side the way a browser would; the
// HTTP status of a refusal, or 101 for an upgrade.
function trySocket({ token, origin }) {
  return new Promise((resolve, reject) => {
    const headers = origin === null ? {} : { Origin: origin };
    const ws = new WebSocket(`wss://${RX_ADDRESS}:${state.pagePort}/ws?token=${encodeURIComponent(token)}`,
      { headers, rejectUnauthorized: false, handshakeTimeout: 5000 });
    ws.on('open', () => {
      ws.terminate();
      resolve(101);
    });
    ws.on('unexpected-response', (_req, res) => {
      resolve(res.statusCode);
      ws.terminate();
    });
    ws.on('error', (e) => reject(e));
  });
}

const state = {};

before(async () => {
  state.home = mkdtempSync(join(tmpdir(), 'kestrova-page-'));
  mkdirSync(join(state.home, 'data'));
  state.receiver = new Receiver(state.home);
  state.pairing = await state.receiver.waitFor((e) => e.event === 'pairing', 60000, 'pairing event');
  assert.ok(state.pairing.browserLink, `no browser address in ${JSON.stringify(state.pairing)}`);
  const link = new URL(state.pairing.browserLink);
  state.pagePort = Number(link.port);
  state.token = new URLSearchParams(link.hash.slice(1)).get('token');
  state.origin = `https://${RX_ADDRESS}:${state.pagePort}`;
  const pem = readFileSync(join(state.home, 'data/Halvern/Kestrova/camera-page/certificate.pem'));
  const certificate = new X509Certificate(pem);
  state.fingerprint = certificate.fingerprint256;
  state.spki = createHash('sha256').update(certificate.publicKey.export({ type: 'spki', format: 'der' }))
    .digest('base64');
  state.browser = await chromium.launch({
    executablePath: process.env.KESTROVA_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--use-fake-ui-for-media-stream',
      // A fake camera that reaches 60 frames a second, as phone cameras do.
      '--use-fake-device-for-media-stream=fps=60', '--disable-features=WebRtcHideLocalIpsWithMdns',
      // The certificate accepted as a user does once: for this key only.
      `--ignore-certificate-errors-spki-list=${state.spki}`],
  });
});

after(async () => {
  await state.browser?.close().catch(() => {});
  await state.receiver?.stop();
  if (state.home) rmSync(state.home, { recursive: true, force: true });
});

test('the pairing event names the page with the token in its fragment and the certificate\'s fingerprint', () => {
  const link = new URL(state.pairing.browserLink);
  assert.equal(link.protocol, 'https:');
  assert.equal(link.hostname, RX_ADDRESS);
  assert.equal(link.pathname, '/');
  assert.equal(link.search, '');
  assert.equal(state.token, new URL(state.pairing.link).searchParams.get('token'));
  assert.equal(new URLSearchParams(link.hash.slice(1)).get('quality'), '720p30');
  assert.equal(state.pairing.certificateFingerprint, state.fingerprint);
  const keyMode = statSync(join(state.home, 'data/Halvern/Kestrova/camera-page/key.pem')).mode & 0o777;
  assert.equal(keyMode, 0o600);
});

test('the page is served over TLS with that certificate, and nothing else is', async () => {
  const index = await fetchPage('/');
  assert.equal(index.status, 200);
  assert.match(index.headers['content-type'], /^text\/html/);
  assert.match(index.headers['content-security-policy'], /default-src 'none'/);
  assert.match(index.body, /<script src="camera.js">/);
  assert.equal(index.certificate?.fingerprint256, state.fingerprint);
  const script = await fetchPage('/camera.js?v=1');
  assert.equal(script.status, 200);
  assert.match(script.headers['content-type'], /^text\/javascript/);
  for (const path of ['/index.html', '/../../../etc/passwd', '/%2e%2e/%2e%2e/etc/passwd', '/camera-page/', '/ws',
    '//camera.js', '/camera.js/', '/.']) {
    assert.equal((await fetchPage(path)).status, 404, path);
  }
  assert.equal((await fetchPage('/', { method: 'POST' })).status, 405);
  assert.equal((await fetchPage('/', { method: 'HEAD' })).status, 200);
});

test('a wrong token, a foreign Origin and no Origin are refused without spending the token', async () => {
  const cases = [
    { token: `${state.token.slice(0, -1)}${state.token.endsWith('A') ? 'B' : 'A'}`, origin: state.origin },
    { token: state.token, origin: 'https://evil.example' },
    { token: state.token, origin: `http://${RX_ADDRESS}:${state.pagePort}` },
    { token: state.token, origin: `https://${RX_ADDRESS}:8090` },
    { token: state.token, origin: null },
  ];
  for (const c of cases) assert.equal(await trySocket(c), 401, JSON.stringify({ ...c, token: c.token === state.token ? 'right' : 'wrong' }));
});

test('Chromium streams from the browser address at the profile\'s size', async () => {
  if (SCREENSHOTS) {
    // While the browser asks for the camera: a prompt that is never answered
    // (the answer would open the socket and spend the token).
    const asking = await state.browser.newContext(PHONE);
    await asking.addInitScript(() => { navigator.mediaDevices.getUserMedia = () => new Promise(() => {}); });
    const shot = await asking.newPage();
    await shot.goto(state.pairing.browserLink);
    await shot.waitForSelector('#status');
    await shot.screenshot({ path: join(SCREENSHOTS, 'camera-page-asking.png') });
    await asking.close();
  }
  state.context = await state.browser.newContext(PHONE);
  state.page = await state.context.newPage();
  state.page.on('pageerror', (e) => process.stderr.write(`page error: ${e}\n`));
  state.page.on('console', (m) => process.stderr.write(`page console: ${m.text()}\n`));
  await state.page.goto(state.pairing.browserLink);
  await state.receiver.waitFor(isStatus('Camera is live'), 30000, '"Camera is live"').catch(async (e) => {
    const shown = await state.page.evaluate(() => `${document.getElementById('status').textContent} `
      + `${document.getElementById('error').textContent}`).catch(() => 'no page');
    throw new Error(`${e.message}\npage: ${shown}`);
  });
  const video = await state.receiver.waitFor((e) => e.event === 'video' && e.frames > 0 && e.width === 1280
    && e.height === 720, 30000, 'video at 1280×720');
  assert.equal(video.quality, '720p30');
  await state.page.waitForFunction(() => document.getElementById('status').textContent === 'Live to receiver',
    null, { timeout: 10000 });
  // The token left the address bar once read.
  assert.ok(!state.page.url().includes('token'), state.page.url());
  if (SCREENSHOTS) await state.page.screenshot({ path: join(SCREENSHOTS, 'camera-page-live.png') });
});

test('the spent token admits no second phone', async () => {
  assert.equal(await trySocket({ token: state.token, origin: state.origin }), 401);
});

test('quality 720p60 from the receiver reaches the page and the stream follows', async () => {
  const from = state.receiver.events.length;
  state.receiver.command('quality 720p60');
  await state.page.waitForFunction(() => {
    const track = document.getElementById('preview').srcObject?.getVideoTracks()[0];
    const settings = track?.getSettings() ?? {};
    return document.getElementById('quality').value === '720p60' && settings.height === 720
      && Math.round(settings.frameRate) === 60;
  }, null, { timeout: 15000 });
  const first = await state.receiver.waitFor((e) => e.event === 'video' && e.quality === '720p60', 15000,
    'video reported at 720p60', { from });
  await state.receiver.waitFor((e) => e.event === 'video' && e.frames > first.frames && e.width === 1280
    && e.height === 720, 15000, 'frames after the change', { from: state.receiver.events.indexOf(first) + 1 });
});

test('closing the page frees the receiver for the next phone', async () => {
  const from = state.receiver.events.length;
  await state.page.close();
  await state.receiver.waitFor(isStatus('Phone disconnected. Ready to pair again.'), 15000,
    '"Phone disconnected. Ready to pair again."', { from });
  const next = await state.receiver.waitFor((e) => e.event === 'pairing', 15000, 'a new pairing event', { from });
  assert.notEqual(new URL(next.browserLink).hash, new URL(state.pairing.browserLink).hash);
  assert.equal(next.certificateFingerprint, state.pairing.certificateFingerprint);
  // The old address now fails plainly on the page.
  const stale = await state.context.newPage();
  await stale.goto(state.pairing.browserLink);
  await stale.waitForFunction(() => document.body.dataset.phase === 'failed', null, { timeout: 15000 });
  assert.equal(await stale.textContent('#status'), 'Could not connect to the receiver.');
  // The camera is let go, not left running behind the failure.
  assert.equal(await stale.evaluate(() => document.getElementById('preview').srcObject), null);
  if (SCREENSHOTS) await stale.screenshot({ path: join(SCREENSHOTS, 'camera-page-failed.png') });
  await stale.close();
});
