// SPDX-License-Identifier: MIT
// A phone without the app: a browser (Chromium and Firefox ESR, fake camera
// and microphone) opens the browser address that `kestrova receive --json`
// printed, streams to the receiver, follows its quality request and its
// camera controls (Chromium's fake camera zooms; Firefox's has none) and leaves;
// the page's gate refuses what it must. Then the phones that differ: a
// browser whose secure socket is refused (as iPhone Safari refuses it to a
// self-signed receiver) and a phone held upright. Every suite has a receiver
// of its own, so each spends a fresh token. Runs in the camera namespace that
// camera_page_run.sh made; the receivers run in the other one.
//   KESTROVA_PAGE_BROWSERS  which browsers' suites run: "chromium firefox" (both) unless set
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { statSync } from 'node:fs';
import { join } from 'node:path';
import { mask } from '../kestrova_process.mjs';
import { BROWSERS, LIVE, PROFILE, RX_ADDRESS, SCREENSHOTS, UPRIGHT, WebSocket, fetchPage, isStatus, launchChromium,
  launchFirefox, newPhonePage, startReceiver, stopReceiver, waitForLive, waitInPage } from './page_harness.mjs';

// --- the receiver's side, seen from the network ---------------------------------

// Opens a signalling socket on the page's side the way a browser would; the
// HTTP status of a refusal, or 101 for an upgrade.
function trySocket(rx, { token, origin }) {
  return new Promise((resolve, reject) => {
    const headers = origin === null ? {} : { Origin: origin };
    const ws = new WebSocket(`wss://${RX_ADDRESS}:${rx.pagePort}/ws?token=${encodeURIComponent(token)}`,
      { headers, rejectUnauthorized: false, handshakeTimeout: 5000 });
    ws.on('open', () => {
      ws.terminate();
      resolve(101);
    });
    ws.on('unexpected-response', (_req, res) => {
      resolve(res.statusCode);
      ws.terminate();
    });
    ws.on('error', (e) => reject(new Error(mask(e.message))));
  });
}

if (BROWSERS.includes('chromium')) {
  describe('the receiver\'s page address, its TLS and its gate', () => {
    let rx;
    before(async () => { rx = await startReceiver(); });
    after(async () => { await stopReceiver(rx); });

    test('the pairing event names the page with the token in its fragment and the certificate\'s fingerprint', () => {
      const link = new URL(rx.pairing.browserLink);
      assert.equal(link.protocol, 'https:');
      assert.equal(link.hostname, RX_ADDRESS);
      assert.equal(link.pathname, '/');
      assert.equal(link.search, '');
      assert.ok(rx.token && rx.token === new URL(rx.pairing.link).searchParams.get('token'),
        'the browser address and the app link carry different tokens');
      assert.equal(new URLSearchParams(link.hash.slice(1)).get('quality'), PROFILE.id);
      assert.equal(rx.pairing.certificateFingerprint, rx.fingerprint);
      const keyMode = statSync(join(rx.home, 'data/Halvern/Kestrova/camera-page/key.pem')).mode & 0o777;
      assert.equal(keyMode, 0o600);
    });

    test('the page is served over TLS with that certificate, and nothing else is', async () => {
      const index = await fetchPage(rx, '/');
      assert.equal(index.status, 200);
      assert.match(index.headers['content-type'], /^text\/html/);
      assert.match(index.headers['content-security-policy'], /default-src 'none'/);
      assert.match(index.body, /<script src="camera.js">/);
      assert.equal(index.certificate?.fingerprint256, rx.fingerprint);
      const script = await fetchPage(rx, '/camera.js?v=1');
      assert.equal(script.status, 200);
      assert.match(script.headers['content-type'], /^text\/javascript/);
      for (const path of ['/index.html', '/../../../etc/passwd', '/%2e%2e/%2e%2e/etc/passwd', '/camera-page/', '/ws',
        '//camera.js', '/camera.js/', '/.']) {
        assert.equal((await fetchPage(rx, path)).status, 404, path);
      }
      assert.equal((await fetchPage(rx, '/', { method: 'POST' })).status, 405);
      assert.equal((await fetchPage(rx, '/', { method: 'HEAD' })).status, 200);
    });

    test('a wrong token, a foreign Origin and no Origin are refused without spending the token', async () => {
      const wrong = `${rx.token.slice(0, -1)}${rx.token.endsWith('A') ? 'B' : 'A'}`;
      const cases = [
        { token: wrong, origin: rx.origin },
        { token: rx.token, origin: 'https://evil.example' },
        { token: rx.token, origin: `http://${RX_ADDRESS}:${rx.pagePort}` },
        { token: rx.token, origin: `https://${RX_ADDRESS}:8090` },
        { token: rx.token, origin: null },
      ];
      for (const c of cases) {
        assert.equal(await trySocket(rx, c), 401, JSON.stringify({ ...c, token: c.token === rx.token ? 'right' : 'wrong' }));
      }
      // Not spent: the right token from the page's own Origin still opens.
      assert.equal(await trySocket(rx, { token: rx.token, origin: rx.origin }), 101);
    });
  });
}

if (BROWSERS.includes('chromium')) {
  describe('a session the receiver gives up', () => {
    let rx;
    before(async () => { rx = await startReceiver(); });
    after(async () => { await stopReceiver(rx); });

    test('a camera that joins and never answers is given up, and a fresh code is offered', async () => {
      const from = rx.receiver.events.length;
      const silent = new WebSocket(`wss://${RX_ADDRESS}:${rx.pagePort}/ws?token=${encodeURIComponent(rx.token)}`,
        { headers: { Origin: rx.origin }, rejectUnauthorized: false, handshakeTimeout: 5000 });
      silent.on('error', () => {});
      try {
        await rx.receiver.waitFor((e) => e.event === 'status' && e.phase === 'failed'
          && e.message === 'The video session could not start.', 40000, 'the session given up', { from });
        const next = await rx.receiver.waitFor((e) => e.event === 'pairing', 15000, 'a fresh pairing event', { from });
        const token = new URL(next.link).searchParams.get('token');
        assert.ok(token && token !== rx.token, 'the receiver offers the spent code again');
        await rx.receiver.waitFor(isStatus('Scan the code with your phone'), 15000, 'waiting again', { from });
      } finally {
        silent.terminate();
      }
    });
  });
}

// --- the same phone in each engine ---------------------------------------------------

// cameraFps: the most the engine's fake camera gives when 60 is asked.
// Chromium's is told to reach 60; Firefox's stops at 30 whatever it is asked.
// zooms: Chromium's fake camera offers zoom to a page that may move the
// camera (the camera permission with pan-tilt-zoom, which a person grants at
// the prompt); Firefox's offers no controls.
const ENGINES = [
  { id: 'chromium', name: 'Chromium', launch: (rx) => launchChromium(rx), cameraFps: 60, screenshots: true, zooms: true },
  { id: 'firefox', name: 'Firefox ESR', launch: (rx) => launchFirefox(rx), cameraFps: 30, screenshots: false,
    zooms: false },
];

const MOVE_CAMERA = { permission: { name: 'camera', panTiltZoom: true }, state: 'granted' };
const controlNamed = (event, name) => event.controls?.find((c) => c.name === name);
const trackSettings = (page) => page.evaluate(() => document.getElementById('preview').srcObject?.getVideoTracks()[0]
  ?.getSettings() ?? null);

// Frames reach the receiver after `event` at the size it had: the picture
// went on through whatever happened before it.
async function framesGoOn(rx, event, { width = 1280, height = 720 } = {}) {
  const at = rx.receiver.events.indexOf(event);
  const before = rx.receiver.events.slice(0, at).filter((e) => e.event === 'video').at(-1)?.frames ?? 0;
  await rx.receiver.waitFor((e) => e.event === 'video' && e.frames > before && e.width === width
    && e.height === height, 15000, `frames at ${width}×${height} after ${event.event}`, { from: at + 1 });
}

for (const engine of ENGINES.filter((e) => BROWSERS.includes(e.id))) {
  describe(engine.name, () => {
    let rx;
    let browser;
    let context;
    let page;
    const shoot = engine.screenshots && SCREENSHOTS;

    before(async () => {
      rx = await startReceiver();
      browser = await engine.launch(rx);
    });
    after(async () => {
      await browser?.close().catch(() => {});
      await stopReceiver(rx);
    });

    test(`${engine.name} streams from the browser address at the profile's size`, async () => {
      if (shoot) {
        // While the browser asks for the camera: a prompt that is never answered
        // (the answer would open the socket and spend the token).
        const asking = await browser.createBrowserContext();
        const shot = await newPhonePage(asking);
        await shot.evaluateOnNewDocument(() => { navigator.mediaDevices.getUserMedia = () => new Promise(() => {}); });
        await shot.goto(rx.pairing.browserLink);
        await shot.waitForSelector('#status');
        await shot.screenshot({ path: join(SCREENSHOTS, 'camera-page-asking.png'), fullPage: true });
        await asking.close();
      }
      context = await browser.createBrowserContext();
      if (engine.zooms) await context.setPermission(rx.origin, MOVE_CAMERA);
      page = await newPhonePage(context);
      await page.goto(rx.pairing.browserLink);
      const video = await waitForLive(page, rx);
      assert.equal(video.quality, PROFILE.id);
      // The token left the address bar once read.
      assert.ok(!(await page.evaluate(() => location.href)).includes('token'), 'the token is still in the address');
      // The whole page: held sideways, its controls sit below the fold.
      if (shoot) await page.screenshot({ path: join(SCREENSHOTS, 'camera-page-live.png'), fullPage: true });
    });

    test('the spent token admits no second phone', async () => {
      assert.equal(await trySocket(rx, { token: rx.token, origin: rx.origin }), 401);
    });

    test('quality 720p60 from the receiver reaches the page and the stream follows', async () => {
      const from = rx.receiver.events.length;
      rx.receiver.command('quality 720p60');
      await waitInPage(page, (fps) => {
        const track = document.getElementById('preview').srcObject?.getVideoTracks()[0];
        const settings = track?.getSettings() ?? {};
        return document.getElementById('quality').value === '720p60' && settings.height === 720
          && Math.round(settings.frameRate) === fps;
      }, 15000, engine.cameraFps).catch(async (e) => {
        const seen = await page.evaluate(() => JSON.stringify({ quality: document.getElementById('quality').value,
          settings: document.getElementById('preview').srcObject?.getVideoTracks()[0]?.getSettings() ?? null }))
          .catch(() => 'no page');
        throw new Error(`${e.message}\npage: ${mask(seen)}`);
      });
      const first = await rx.receiver.waitFor((e) => e.event === 'video' && e.quality === '720p60', 15000,
        'video reported at 720p60', { from });
      await rx.receiver.waitFor((e) => e.event === 'video' && e.frames > first.frames && e.width === 1280
        && e.height === 720, 15000, 'frames after the change', { from: rx.receiver.events.indexOf(first) + 1 });
    });

    if (engine.zooms) {
      test('the receiver zooms the camera, the page\'s own slider tells the receiver, and the picture goes on', async () => {
        const announced = await rx.receiver.waitFor((e) => e.event === 'camera_controls' && controlNamed(e, 'zoom'), 15000,
          'zoom among the camera\'s controls');
        const zoom = controlNamed(announced, 'zoom');
        assert.ok(zoom.min < zoom.max && zoom.step >= 0 && zoom.value >= zoom.min && zoom.value <= zoom.max,
          JSON.stringify(zoom));
        const onStep = (share) => Number((zoom.min + Math.round((zoom.max - zoom.min) * share / (zoom.step || 1))
          * (zoom.step || 1)).toPrecision(12));
        const answer = async (command, name) => {
          const from = rx.receiver.events.length;
          rx.receiver.command(command);
          return rx.receiver.waitFor((e) => e.event === 'camera_control' && e.name === name, 15000,
            `the answer to "${command}"`, { from });
        };

        const third = onStep(1 / 3);
        const zoomed = await answer(`zoom ${third}`, 'zoom');
        assert.deepEqual([zoomed.value, zoomed.refused ?? null], [third, null]);
        assert.equal((await trackSettings(page)).zoom, third);
        await framesGoOn(rx, zoomed);
        // Past the top: the camera goes as far as it can.
        const beyond = await answer(`zoom ${zoom.max * 10}`, 'zoom');
        assert.deepEqual([beyond.value, beyond.refused ?? null], [zoom.max, null]);
        // This camera has no torch: refused with a reason, the zoom untouched.
        const torch = await answer('torch on', 'torch');
        assert.ok(typeof torch.refused === 'string' && torch.refused.length > 0, JSON.stringify(torch));
        assert.equal((await trackSettings(page)).zoom, zoom.max);

        // The page shows the zoom, and a finger on its slider moves the camera
        // and tells the receiver.
        const shown = await page.evaluate(() => ({ hidden: document.getElementById('camera-controls').hidden,
          value: document.getElementById('control-zoom')?.value }));
        assert.deepEqual(shown, { hidden: false, value: String(zoom.max) });
        const twoThirds = onStep(2 / 3);
        const from = rx.receiver.events.length;
        await page.evaluate((value) => {
          const slider = document.getElementById('control-zoom');
          slider.value = String(value);
          slider.dispatchEvent(new Event('input'));
        }, twoThirds);
        const moved = await rx.receiver.waitFor((e) => e.event === 'camera_controls' && controlNamed(e, 'zoom')?.value
          === twoThirds, 15000, `zoom ${twoThirds} from the page`, { from });
        assert.equal((await trackSettings(page)).zoom, twoThirds);
        await framesGoOn(rx, moved);
        rx.zoomLeftAt = twoThirds;
      });
    } else {
      test('a camera without controls announces none, refuses a zoom and streams on', async () => {
        const from = rx.receiver.events.length;
        rx.receiver.command('zoom 2');
        const answer = await rx.receiver.waitFor((e) => e.event === 'camera_control' && e.name === 'zoom', 15000,
          'the answer to "zoom 2"', { from });
        assert.ok(typeof answer.refused === 'string' && answer.refused.length > 0, JSON.stringify(answer));
        await framesGoOn(rx, answer);
        // Live for a while by now: whatever the page announced, it was no control.
        const withControls = rx.receiver.events.filter((e) => e.event === 'camera_controls' && e.controls?.length > 0);
        assert.deepEqual(withControls.map((e) => e.controls), []);
        assert.equal(await page.evaluate(() => document.getElementById('camera-controls').hidden), true);
      });
    }

    test('closing the page frees the receiver for the next phone', async () => {
      const from = rx.receiver.events.length;
      await page.close();
      await rx.receiver.waitFor(isStatus('Phone disconnected. Ready to pair again.'), 15000,
        '"Phone disconnected. Ready to pair again."', { from });
      const next = await rx.receiver.waitFor((e) => e.event === 'pairing', 15000, 'a new pairing event', { from });
      rx.nextLink = next.browserLink;
      assert.ok(new URL(next.browserLink).hash !== new URL(rx.pairing.browserLink).hash,
        'the new browser address carries the spent token');
      assert.equal(next.certificateFingerprint, rx.pairing.certificateFingerprint);
      // The old address now fails plainly on the page.
      const stale = await newPhonePage(context);
      await stale.goto(rx.pairing.browserLink);
      await waitInPage(stale, () => document.body.dataset.phase === 'failed', 15000);
      assert.equal(await stale.$eval('#status', (e) => e.textContent), 'Could not connect to the receiver.');
      // The camera is let go, not left running behind the failure.
      assert.equal(await stale.evaluate(() => document.getElementById('preview').srcObject === null), true);
      if (shoot) await stale.screenshot({ path: join(SCREENSHOTS, 'camera-page-failed.png'), fullPage: true });
      await stale.close();
    });

    if (engine.zooms) {
      test('the next session on the same camera starts at the zoom it was left at', async () => {
        assert.ok(rx.zoomLeftAt !== undefined && rx.nextLink, 'the zoom test or the closing test did not run');
        const from = rx.receiver.events.length;
        const again = await newPhonePage(context);
        await again.goto(rx.nextLink);
        await rx.receiver.waitFor((e) => e.event === 'camera_controls' && controlNamed(e, 'zoom')?.value === rx.zoomLeftAt,
          30000, `zoom ${rx.zoomLeftAt} announced again`, { from });
        assert.equal((await trackSettings(again)).zoom, rx.zoomLeftAt);
        // Only the controls' values are kept; never the token or an address.
        const stored = await again.evaluate(() => Object.entries(localStorage));
        assert.equal(stored.length, 1, JSON.stringify(stored.map(([key]) => key)));
        assert.match(stored[0][0], /^kestrova\.camera-controls\./);
        assert.deepEqual(Object.keys(JSON.parse(stored[0][1])).filter((name) => !['zoom', 'focus', 'exposure'].includes(name)), []);
        await again.close();
      });
    }
  });
}

// --- phones that differ ------------------------------------------------------------

// Stands in for iPhone Safari with a self-signed receiver: it applies the
// user's certificate exception to https but not to wss, so the page's socket
// fails its TLS handshake (error, then close 1006, never open) while its
// requests go through. Runs in the page before its own scripts. It also keeps
// every status and error text the page shows, to look back on.
function refuseSecureSockets() {
  const attempts = [];
  const shown = [];
  window.kestrovaTest = { attempts, shown };
  class RefusedWebSocket extends EventTarget {
    constructor(url) {
      super();
      this.url = String(url);
      this.protocol = '';
      this.extensions = '';
      this.binaryType = 'blob';
      this.bufferedAmount = 0;
      this.readyState = RefusedWebSocket.CONNECTING;
      this.onopen = null;
      this.onmessage = null;
      this.onerror = null;
      this.onclose = null;
      // The path only: the token never leaves the page.
      attempts.push(new URL(this.url).pathname);
      setTimeout(() => {
        this.readyState = RefusedWebSocket.CLOSED;
        const error = new Event('error');
        this.dispatchEvent(error);
        this.onerror?.(error);
        const close = new CloseEvent('close', { code: 1006, reason: '', wasClean: false });
        this.dispatchEvent(close);
        this.onclose?.(close);
      }, 30);
    }

    send() {
      if (this.readyState === RefusedWebSocket.CONNECTING) {
        throw new DOMException('Still in CONNECTING state.', 'InvalidStateError');
      }
    }

    close() {
      if (this.readyState === RefusedWebSocket.CONNECTING) this.readyState = RefusedWebSocket.CLOSING;
    }
  }
  for (const [name, value] of Object.entries({ CONNECTING: 0, OPEN: 1, CLOSING: 2, CLOSED: 3 })) {
    RefusedWebSocket[name] = value;
    RefusedWebSocket.prototype[name] = value;
  }
  window.WebSocket = RefusedWebSocket;
  // Nor does every iPhone keep the screen on for a page.
  delete Navigator.prototype.wakeLock;
  // Each text as the page left it after a task: what a user could have read.
  const record = () => {
    const status = document.getElementById('status')?.textContent ?? '';
    const error = document.getElementById('error')?.textContent ?? '';
    const last = shown[shown.length - 1];
    if (!last || last.status !== status || last.error !== error) shown.push({ status, error });
  };
  new MutationObserver(record).observe(document, { subtree: true, childList: true, characterData: true });
}

// Does a text say that the receiver refused the code?
const blamesTheCode = (text) => /\bcode\b/i.test(text) && /refus|reject|not accept|invalid|spent|expired/i.test(text);

if (BROWSERS.includes('chromium')) {
  describe('Chromium with its secure socket refused, as iPhone Safari refuses it', () => {
    let rx;
    let browser;
    let page;
    const requests = [];

    before(async () => {
      // Safari sends H.264 (constrained baseline, packetization mode 1): a
      // receiver that offers nothing else makes Chromium send the same.
      rx = await startReceiver({ env: ['KESTROVA_VIDEO_CODECS=H264'] });
      browser = await launchChromium(rx);
    });
    after(async () => {
      await browser?.close().catch(() => {});
      await stopReceiver(rx);
    });

    test('the page goes live through its HTTPS fallback, never saying the code was refused', async () => {
      const context = await browser.createBrowserContext();
      page = await newPhonePage(context);
      page.on('request', (r) => {
        const url = new URL(r.url());
        if (url.pathname.startsWith('/signal/')) requests.push(`${r.method()} ${url.pathname}`);
      });
      await page.evaluateOnNewDocument(refuseSecureSockets);
      await page.goto(rx.pairing.browserLink);
      await waitForLive(page, rx);
      const { attempts, shown } = await page.evaluate(() => window.kestrovaTest);
      assert.ok(attempts.length >= 1, 'the page never tried its secure socket');
      for (const text of shown) {
        assert.ok(!blamesTheCode(`${text.status} ${text.error}`), `the page blamed the code: ${mask(JSON.stringify(text))}`);
      }
      assert.ok(requests.includes('POST /signal/join'), `no join request: ${requests.join(', ')}`);
      assert.ok(requests.includes('POST /signal/send'), `the page sent nothing: ${requests.join(', ')}`);
      process.stderr.write(`fallback: socket attempts ${attempts.join(', ')}; requests ${[...new Set(requests)].join(', ')}; `
        + `texts ${mask(JSON.stringify(shown))}\n`);
      // What it sent is Safari's H.264, decoded at the profile's size (above); `page`
      // here is the camera page's own state, read in the browser.
      const codec = await page.evaluate(async () => {
        const stats = [...(await page.pc.getStats()).values()];
        const video = stats.find((s) => s.type === 'outbound-rtp' && s.kind === 'video');
        const used = stats.find((s) => s.id === video?.codecId);
        return used ? `${used.mimeType} ${used.sdpFmtpLine ?? ''}` : 'none';
      });
      assert.match(codec, /^video\/H264 .*packetization-mode=1/, codec);
      assert.match(codec, /profile-level-id=42e0/, codec);
      // Without a wake lock, the page says how to keep the camera running.
      assert.equal(await page.evaluate(() => document.getElementById('awake-hint').hidden), false);
      assert.equal(await page.evaluate(() => document.getElementById('awake-row').hidden), true);
    });

    test('closing the page frees the receiver for the next phone', async () => {
      const from = rx.receiver.events.length;
      await page.close();
      await rx.receiver.waitFor(isStatus('Phone disconnected. Ready to pair again.'), 20000,
        '"Phone disconnected. Ready to pair again."', { from });
    });
  });

  describe('Chromium as a phone held upright (a 720×1280 camera)', () => {
    let rx;
    let browser;
    let page;

    before(async () => {
      rx = await startReceiver();
      // A tall camera picture: colour bars on top, so upright is plain to see.
      const y4m = join(rx.home, 'portrait-720x1280.y4m');
      execFileSync('gst-launch-1.0', ['-q', 'videotestsrc', 'num-buffers=15', '!',
        'video/x-raw,width=720,height=1280,framerate=30/1,format=I420', '!', 'y4menc', '!',
        'filesink', `location=${y4m}`]);
      browser = await launchChromium(rx, ['--use-fake-device-for-media-stream',
        `--use-file-for-fake-video-capture=${y4m}`]);
    });
    after(async () => {
      await browser?.close().catch(() => {});
      await stopReceiver(rx);
    });

    test('the receiver gets the tall picture as it is, 720 wide and 1280 high', async () => {
      const context = await browser.createBrowserContext();
      page = await newPhonePage(context, UPRIGHT);
      await page.goto(rx.pairing.browserLink);
      try {
        await waitForLive(page, rx, { width: 720, height: 1280 });
      } finally {
        const sent = await page.evaluate(() => {
          const settings = document.getElementById('preview').srcObject?.getVideoTracks()[0]?.getSettings();
          return settings ? `${settings.width}×${settings.height} (${settings.resizeMode ?? 'no resize mode'})` : 'nothing';
        }).catch(() => 'no page');
        process.stderr.write(`portrait: the page sends ${sent}; the receiver saw ${rx.receiver.videoSizes()}\n`);
      }
      if (SCREENSHOTS) await page.screenshot({ path: join(SCREENSHOTS, 'camera-page-live-portrait.png'), fullPage: true });
    });
  });
}
