// SPDX-License-Identifier: MIT
// What the camera page's end-to-end files share: a `kestrova receive --json`
// in the receiver namespace that camera_page_run.sh made, the browsers as a
// phone (pinned to that receiver's certificate), and waiting for a page and
// its receiver to be live.
import assert from 'node:assert/strict';
import { createHash, X509Certificate } from 'node:crypto';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { request } from 'node:https';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Kestrova, mask } from '../kestrova_process.mjs';
import { launchChromium as launchChromiumQuietly, launchFirefox as launchFirefoxQuietly } from '../browser_launch.mjs';

// The bench's test tooling, installed by npm ci in tests/bench.
const benchRequire = createRequire(new URL('../../bench/package.json', import.meta.url));
export const WebSocket = benchRequire('ws');

export const RX_NETNS = process.env.KESTROVA_RX_NETNS;
export const SCREENSHOTS = process.env.KESTROVA_PAGE_SCREENSHOTS ?? null;
export const BROWSERS = (process.env.KESTROVA_PAGE_BROWSERS ?? 'chromium firefox').split(/[\s,]+/).filter(Boolean);
const CHROMIUM = process.env.KESTROVA_CHROMIUM ?? '/usr/bin/chromium';
const FIREFOX = process.env.KESTROVA_FIREFOX ?? '/usr/bin/firefox-esr';
export const RX_ADDRESS = '10.77.70.1';
export const PROFILE = { id: '720p30', width: 1280, height: 720 };
// A phone held sideways, as one is held for a landscape picture; the page
// wishes for a tall picture when the phone is held upright.
export const SIDEWAYS = { width: 844, height: 390, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
export const UPRIGHT = { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
export const LIVE = 'Live to receiver';

export const isStatus = (message) => (e) => e.event === 'status' && e.message === message;

// A receiver in a home of its own, up to its first pairing event: its link,
// token and the certificate its page is served with. Given the `home` of an
// earlier one, it starts again with that one's settings and certificate.
export async function startReceiver({ env = [], home = null } = {}) {
  const rx = { home: home ?? mkdtempSync(join(tmpdir(), 'kestrova-page-')) };
  if (!home) mkdirSync(join(rx.home, 'data'));
  rx.receiver = new Kestrova('receiver', ['receive', '--json', '--interface', 'wlan0', '--quality', PROFILE.id],
    { netns: RX_NETNS, home: rx.home, env });
  // Bounds, not timings: on busy cores a receiver took half a minute to start.
  rx.pairing = await rx.receiver.waitFor((e) => e.event === 'pairing', 120000, 'pairing event');
  assert.ok(rx.pairing.browserLink, 'the pairing event names no browser address');
  const link = new URL(rx.pairing.browserLink);
  rx.pagePort = Number(link.port);
  rx.token = new URLSearchParams(link.hash.slice(1)).get('token');
  rx.origin = `https://${RX_ADDRESS}:${rx.pagePort}`;
  const pem = readFileSync(join(rx.home, 'data/Halvern/Kestrova/camera-page/certificate.pem'));
  const certificate = new X509Certificate(pem);
  rx.fingerprint = certificate.fingerprint256;
  rx.spki = createHash('sha256').update(certificate.publicKey.export({ type: 'spki', format: 'der' }))
    .digest('base64');
  return rx;
}

export async function stopReceiver(rx, { keepHome = false } = {}) {
  await rx?.receiver?.quit();
  if (rx?.home && !keepHome) rmSync(rx.home, { recursive: true, force: true });
}

// --- browsers ----------------------------------------------------------------

// Chromium with a fake camera that reaches 60 frames a second, as phone
// cameras do; `camera` replaces that flag.
export function launchChromium(rx, camera = ['--use-fake-device-for-media-stream=fps=60']) {
  return launchChromiumQuietly(CHROMIUM, [...camera,
    '--disable-features=WebRtcHideLocalIpsWithMdns',
    // Chromium's extension and component updaters still look up their
    // servers despite the quiet flags: no name resolves, but the receiver's
    // address is no name.
    `--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE ${RX_ADDRESS}`,
    // The certificate accepted as a user does once: for this key only.
    `--ignore-certificate-errors-spki-list=${rx.spki}`]);
}

// Firefox ESR with a fake camera and microphone given without a prompt, and
// host candidates in the open. It takes any certificate: Firefox has no flag
// that pins one key, so the TLS test checks that the page is served with the
// receiver's own certificate.
export function launchFirefox(rx) {
  return launchFirefoxQuietly(FIREFOX, rx.home, {
    'media.navigator.streams.fake': true,
    'media.navigator.permission.disabled': true,
    'media.peerconnection.ice.obfuscate_host_addresses': false,
  }, { acceptInsecureCerts: true });
}

export async function newPhonePage(context, held = SIDEWAYS) {
  const page = await context.newPage();
  await page.setViewport(held);
  page.on('pageerror', (e) => process.stderr.write(mask(`page error: ${e}\n`)));
  page.on('console', (m) => process.stderr.write(mask(`page console: ${m.text()}\n`)));
  return page;
}

export const pageText = (page) => page.evaluate(() => `${document.getElementById('status').textContent} | `
  + `${document.getElementById('error').textContent}`).catch(() => 'no page');

export const waitInPage = (page, fn, ms, ...args) => page.waitForFunction(fn, { timeout: ms, polling: 100 }, ...args);

export async function waitForLive(page, rx, { width = PROFILE.width, height = PROFILE.height } = {}) {
  const withPage = async (e) => {
    throw new Error(`${e.message}\npage: ${mask(await pageText(page))}`);
  };
  await rx.receiver.waitFor(isStatus('Camera is live'), 30000, '"Camera is live"').catch(withPage);
  // Firefox starts below the camera's size (540×960 for 720×1280) and climbs
  // to it as its bandwidth estimate grows, about 10 s here on quiet cores.
  const video = await rx.receiver.waitFor((e) => e.event === 'video' && e.frames > 0 && e.width === width
    && e.height === height, 60000, `video at ${width}×${height}`).catch(withPage);
  await waitInPage(page, (live) => document.getElementById('status').textContent === live, 15000, LIVE)
    .catch(withPage);
  return video;
}


// One HTTPS request to the page's side, the served certificate kept.
export function fetchPage(rx, path, { method = 'GET' } = {}) {
  return new Promise((resolve, reject) => {
    const req = request({ host: RX_ADDRESS, port: rx.pagePort, path, method, rejectUnauthorized: false,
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
