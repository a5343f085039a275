// SPDX-License-Identifier: MIT
// A phone the receiver remembers: the browser pairs once with the code that
// `kestrova receive --json` printed and is remembered; the receiver is
// stopped and started again on the same ports with the same settings and
// certificate, and the page goes live again by itself, no code, no tap; the
// page's own address ("/", what a home-screen app opens) goes straight to
// the receiver; and once `kestrova settings forget` drops the phone, the page
// says so and asks for a code. Runs in the camera namespace that
// camera_page_run.sh made (KESTROVA_PAGE_E2E=remembered_page_e2e.mjs).
//   KESTROVA_PAGE_BROWSERS     which browsers' suites run: "chromium firefox" (both) unless set
//   KESTROVA_PAGE_SCREENSHOTS  a folder for the page as a home-screen app (Chromium)
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { log, mask } from '../kestrova_process.mjs';
import { BROWSERS, LIVE, SCREENSHOTS, UPRIGHT, fetchPage, isStatus, launchChromium, launchFirefox, newPhonePage,
  pageText, startReceiver, stopReceiver, waitInPage } from './page_harness.mjs';

const UNPAIRED = 'Scan the receiver\u2019s code to pair this phone.';
const FORGOTTEN = 'This phone is no longer remembered by the receiver. Scan its code again.';
const CAMERA_ID = /^[A-Za-z0-9_-]{22}$/;

// `kestrova settings …` with the receiver's settings; its output, whatever
// form the command prints (an id is found in JSON and in text alike).
function settings(rx, args) {
  return execFileSync('env', ['-u', 'DBUS_SESSION_BUS_ADDRESS', `HOME=${rx.home}`,
    `XDG_CONFIG_HOME=${join(rx.home, 'config')}`, `XDG_DATA_HOME=${join(rx.home, 'data')}`, 'QT_QPA_PLATFORM=offscreen',
    process.env.KESTROVA_PROGRAM, 'settings', ...args], { encoding: 'utf8', timeout: 60000 });
}

// What the page keeps in IndexedDB for its origin, read without the page's
// scripts; the key pair as what a script can learn of it. Opening a database
// that does not exist yet is aborted, so reading never makes one.
const storedRecord = (page) => page.evaluate(() => new Promise((resolve) => {
  const opening = indexedDB.open('kestrova');
  opening.onupgradeneeded = () => opening.transaction.abort();
  opening.onerror = () => resolve(null);
  opening.onsuccess = () => {
    const db = opening.result;
    if (!db.objectStoreNames.contains('remembered-receivers')) {
      db.close();
      resolve(null);
      return;
    }
    const read = db.transaction('remembered-receivers').objectStore('remembered-receivers').get(location.origin);
    read.onsuccess = () => {
      db.close();
      const r = read.result;
      const key = r?.keyPair?.privateKey;
      resolve(r ? { camera: r.camera ?? null, receiver: r.receiver ?? null, receiverName: r.receiverName ?? null,
        key: key ? { type: key.type, extractable: key.extractable, curve: key.algorithm?.namedCurve,
          usages: [...key.usages] } : null } : null);
    };
    read.onerror = () => {
      db.close();
      resolve(null);
    };
  };
}));

const statusOf = (page) => page.$eval('#status', (e) => e.textContent);

// Live again: the receiver says so, frames come, and the page says so too.
async function waitForLiveAgain(page, rx, ms) {
  const withPage = async (e) => {
    throw new Error(`${e.message}\npage: ${mask(await pageText(page))}`);
  };
  const live = await rx.receiver.waitFor(isStatus('Camera is live'), ms, '"Camera is live"').catch(withPage);
  await rx.receiver.waitFor((e) => e.event === 'video' && e.frames > 0, 60000, 'video frames').catch(withPage);
  await waitInPage(page, (text) => document.getElementById('status').textContent === text, 15000, LIVE)
    .catch(withPage);
  return live;
}

const ENGINES = [
  { id: 'chromium', name: 'Chromium', launch: (rx) => launchChromium(rx), emulatesDisplayMode: true },
  { id: 'firefox', name: 'Firefox ESR', launch: (rx) => launchFirefox(rx), emulatesDisplayMode: false },
];

if (BROWSERS.includes('chromium')) {
  describe('the page as an app a phone keeps on its home screen', () => {
    let rx;
    let browser;
    before(async () => {
      rx = await startReceiver();
      browser = await launchChromium(rx);
    });
    after(async () => {
      await browser?.close().catch(() => {});
      await stopReceiver(rx);
    });

    test('the manifest and icons are served with their types, within the page\'s policy, and Chromium reads them', async () => {
      const index = await fetchPage(rx, '/');
      assert.match(index.headers['content-security-policy'], /manifest-src 'self'/);
      assert.match(index.body, /<link rel="manifest" href="manifest.webmanifest">/);
      assert.match(index.body, /<meta name="apple-mobile-web-app-capable" content="yes">/);
      const types = { '/manifest.webmanifest': 'application/manifest+json', '/icon.svg': 'image/svg+xml',
        '/icon-192.png': 'image/png', '/icon-512.png': 'image/png', '/icon-maskable-512.png': 'image/png',
        '/apple-touch-icon.png': 'image/png' };
      for (const [path, type] of Object.entries(types)) {
        const served = await fetchPage(rx, path);
        assert.equal(served.status, 200, path);
        assert.equal(served.headers['content-type'], type, path);
        assert.equal(served.headers['x-content-type-options'], 'nosniff', path);
      }
      const manifest = JSON.parse((await fetchPage(rx, '/manifest.webmanifest')).body);
      assert.deepEqual([manifest.name, manifest.start_url, manifest.scope, manifest.display],
        ['Kestrova camera', '/', '/', 'standalone']);
      assert.equal(manifest.theme_color, index.body.match(/<meta name="theme-color" content="([^"]+)">/)[1]);

      // The browser's own reading: no manifest error, and every icon decodes
      // at the size the manifest gives it.
      const context = await browser.createBrowserContext();
      const page = await newPhonePage(context);
      await page.goto(`${rx.origin}/`);
      const cdp = await page.createCDPSession();
      const read = await cdp.send('Page.getAppManifest');
      assert.deepEqual(read.errors, [], JSON.stringify(read.errors));
      // (A bitmap is made of the PNGs; the scalable one has no size to check.)
      const sizes = await page.evaluate(async (icons) => Promise.all(icons.map(async (icon) => {
        if (icon.sizes === 'any') return 'any';
        const image = await createImageBitmap(await (await fetch(icon.src)).blob());
        return `${image.width}x${image.height}`;
      })), manifest.icons);
      assert.deepEqual(sizes, manifest.icons.map((icon) => icon.sizes));
      assert.ok(manifest.icons.some((icon) => icon.purpose === 'maskable'));
      await context.close();
    });
  });
}

for (const engine of ENGINES.filter((e) => BROWSERS.includes(e.id))) {
  describe(`${engine.name}, paired once and remembered`, () => {
    let rx;
    let browser;
    let context;
    let page;
    let record;

    before(async () => {
      rx = await startReceiver();
      browser = await engine.launch(rx);
    });
    after(async () => {
      await browser?.close().catch(() => {});
      await stopReceiver(rx);
    });

    test('the page\'s own address, with nothing remembered, asks for a code and leaves the camera closed', async () => {
      const fresh = await browser.createBrowserContext();
      const unpaired = await newPhonePage(fresh);
      await unpaired.goto(`${rx.origin}/`);
      await waitInPage(unpaired, (text) => document.getElementById('status').textContent === text, 15000, UNPAIRED)
        .catch(async (e) => { throw new Error(`${e.message}\npage: ${mask(await pageText(unpaired))}`); });
      assert.equal(await unpaired.evaluate(() => document.getElementById('preview').srcObject), null);
      assert.equal(await storedRecord(unpaired), null);
      await fresh.close();
    });

    test('paired with the code, the phone is remembered: a non-extractable key and the receiver\'s fingerprint', async () => {
      context = await browser.createBrowserContext();
      page = await newPhonePage(context);
      await page.goto(rx.pairing.browserLink);
      await waitForLiveAgain(page, rx, 60000);
      await waitInPage(page, () => !document.getElementById('remembered').hidden, 20000).catch(async (e) => {
        throw new Error(`${e.message}\nthe page was not remembered; receiver events: `
          + `${mask(JSON.stringify(rx.receiver.events.filter((x) => x.event !== 'video').slice(-6)))}`);
      });
      record = await storedRecord(page);
      assert.ok(record, 'nothing kept in IndexedDB');
      assert.match(record.camera, CAMERA_ID);
      assert.equal(record.receiver, rx.fingerprint);
      assert.ok(record.receiverName.length > 0 && record.receiverName.length <= 64, record.receiverName);
      assert.deepEqual(record.key, { type: 'private', extractable: false, curve: 'P-256', usages: ['sign'] });
      // Nothing of it anywhere a script or a person could copy it from.
      assert.deepEqual(await page.evaluate(() => Object.keys(localStorage).filter((k) => !k.startsWith('kestrova.camera-controls.'))), []);
      assert.ok(!(await page.evaluate(() => location.href)).includes('#'), 'the address still holds a fragment');
      const remembered = rx.receiver.events.filter((e) => /remember/i.test(e.event ?? ''));
      log(`remembered: camera ${record.camera} as "${record.receiverName}"; receiver events ${JSON.stringify(remembered)}`);
      assert.ok(settings(rx, ['remembered']).includes(record.camera), 'the receiver does not list the camera');
    });

    test('the receiver restarted on the same ports, the page goes live again by itself, without a code', async () => {
      assert.ok(record, 'the pairing test did not run');
      await stopReceiver(rx, { keepHome: true });
      const reconnecting = `Reconnecting to ${record.receiverName}\u2026`;
      await waitInPage(page, (text) => document.getElementById('status').textContent === text, 15000, reconnecting)
        .catch(async (e) => { throw new Error(`${e.message}\npage: ${mask(await pageText(page))}`); });
      const stoppedAt = Date.now();
      rx = await startReceiver({ home: rx.home });
      const waitingAt = rx.receiver.events.find((e) => e.event === 'pairing').at;
      const live = await waitForLiveAgain(page, rx, 60000);
      // A figure, not a bound: the page tries at least every 3 s.
      log(`remembered reconnect: live ${live.at - waitingAt} ms after the restarted receiver was ready `
        + `(${live.at - stoppedAt} ms after the page saw it gone)`);
      // The code in the restarted receiver's pairing event never reached the page.
      // (`page` inside the browser is the camera page's own state.)
      assert.equal(await page.evaluate(() => page.token), null);
      assert.equal(await statusOf(page), LIVE);
    });

    test('opened at its own address, as the home-screen app opens it, the phone goes live with no code', async (t) => {
      assert.ok(record, 'the pairing test did not run');
      const from = rx.receiver.events.length;
      await page.close();
      await rx.receiver.waitFor((e) => e.event === 'pairing', 30000, 'the receiver waiting again', { from });
      page = await newPhonePage(context, UPRIGHT);
      if (engine.emulatesDisplayMode) {
        const cdp = await page.createCDPSession();
        await cdp.send('Emulation.setEmulatedMedia', { features: [{ name: 'display-mode', value: 'standalone' }] });
      }
      const liveFrom = rx.receiver.events.length;
      await page.goto(`${rx.origin}/`);
      await rx.receiver.waitFor(isStatus('Camera is live'), 60000, '"Camera is live"', { from: liveFrom })
        .catch(async (e) => { throw new Error(`${e.message}\npage: ${mask(await pageText(page))}`); });
      await waitInPage(page, (text) => document.getElementById('status').textContent === text, 15000, LIVE);
      // Chromium 156 takes the emulated display mode without applying it;
      // the app's layout is checked only where the browser shows it.
      const standalone = await page.evaluate(() => matchMedia('(display-mode: standalone)').matches);
      if (engine.emulatesDisplayMode && !standalone) t.diagnostic('this browser does not emulate display-mode');
      if (standalone) {
        const hints = await page.evaluate(() => [...document.querySelectorAll('.in-app, .in-browser')]
          .map((e) => `${e.className}:${getComputedStyle(e).display}`));
        assert.deepEqual(hints, ['in-browser:none', 'in-app:inline']);
      }
      if (SCREENSHOTS && engine.emulatesDisplayMode) {
        await page.screenshot({ path: join(SCREENSHOTS, `camera-page-${standalone ? 'standalone' : 'app'}.png`),
          fullPage: true });
      }
    });

    test('forgotten by the receiver, the page says so, lets its record and camera go, and asks for a code', async () => {
      assert.ok(record, 'the pairing test did not run');
      settings(rx, ['forget', record.camera]);
      await waitInPage(page, (text) => document.getElementById('status').textContent === text, 60000, FORGOTTEN)
        .catch(async (e) => { throw new Error(`${e.message}\npage: ${mask(await pageText(page))}`); });
      assert.equal(await storedRecord(page), null);
      assert.equal(await page.evaluate(() => document.getElementById('preview').srcObject), null);
      assert.ok(!settings(rx, ['remembered']).includes(record.camera), 'the receiver still lists the camera');
      // Opened again, it is a phone to pair like any other.
      await page.goto(`${rx.origin}/`);
      await waitInPage(page, (text) => document.getElementById('status').textContent === text, 15000, UNPAIRED);
    });
  });
}
