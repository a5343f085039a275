// SPDX-License-Identifier: MIT
// The stand-in phone's browser: headless Chromium (the bench's puppeteer-core)
// with a fake camera and microphone given without a prompt, opening each
// address in a new tab as a phone's browser does for a link from another app.
import { chmodSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { networkInterfaces } from 'node:os';
import { join } from 'node:path';

const benchRequire = createRequire(new URL('../../bench/package.json', import.meta.url));
const puppeteer = benchRequire('puppeteer-core');

// Held sideways, for a landscape picture.
const SIDEWAYS = { width: 844, height: 390, deviceScaleFactor: 2, isMobile: true, hasTouch: true };

// Does this namespace have an address other than loopback?
export function hasNetwork() {
  return Object.values(networkInterfaces()).flat().some((address) => !address.internal);
}

// dir: a private folder for the launcher and the profile. log(line): where the
// pages' console and errors go (the caller masks tokens).
export async function launchPhoneBrowser({ dir, chromium = '/usr/bin/chromium', log = () => {} }) {
  // Chromium goes when the test goes, even when the test is killed outright.
  const launcher = join(dir, 'chromium');
  writeFileSync(launcher, `#!/bin/sh\nexec setpriv --pdeathsig KILL ${chromium} "$@"\n`);
  chmodSync(launcher, 0o700);
  const args = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--use-fake-ui-for-media-stream',
    // No --host-resolver-rules: the namespace has no way out for the
    // updaters' lookups to take, and a "MAP *" rule also maps the address of
    // the receiver's ICE-TCP candidate, so the media connection never starts.
    '--use-fake-device-for-media-stream=fps=30'];
  // Chromium leaves loopback out of the networks it gathers ICE candidates
  // on: a phone with no network up at all gathers none, and its connection
  // down the cable never starts. Chromium's own WebRTC tests admit loopback
  // with this switch for machines that have nothing else.
  if (!hasNetwork()) args.push('--allow-loopback-in-peer-connection');
  const browser = await puppeteer.launch({
    executablePath: launcher,
    headless: true,
    // A busy machine took half a minute to start a browser.
    timeout: 120000,
    userDataDir: join(dir, 'profile'),
    args,
  });
  const tabs = [];

  async function openTab(tab) {
    const page = await browser.newPage();
    tab.page = page;
    await page.setViewport(SIDEWAYS);
    page.on('pageerror', (e) => log(`page error: ${e}`));
    page.on('console', (m) => log(`page console: ${m.text()}`));
    await page.goto(tab.url);
  }

  return {
    browser,
    tabs,
    // A new tab with this address; its error, if it could not open, is kept.
    open(url) {
      const tab = { url, page: null, error: null };
      tab.ready = openTab(tab).catch((e) => { tab.error = e; });
      tabs.push(tab);
      return tab.ready;
    },
    // Every tab closed, as a user swipes them away.
    async closeTabs() {
      await Promise.all(tabs.splice(0).map((tab) => tab.ready.then(() => tab.page?.close()).catch(() => {})));
    },
    async close() {
      await browser.close().catch(() => {});
    },
  };
}

// What a tab shows: its phase, status and error texts, and where its peer
// connection's ICE stands (the camera page keeps its state in `page`).
export function tabText(tab) {
  if (!tab?.page) return Promise.resolve(tab?.error ? `not opened: ${tab.error.message}` : 'no tab');
  return tab.page.evaluate(async () => {
    const shown = `${document.body.dataset.phase ?? ''}: ${document.getElementById('status')?.textContent}`
      + ` | ${document.getElementById('error')?.textContent ?? ''}`;
    // eslint-disable-next-line no-undef
    const pc = typeof page === 'object' ? page.pc : null;
    if (!pc) return `${shown} | no peer connection`;
    const stats = [...(await pc.getStats()).values()];
    const candidates = stats.filter((s) => /candidate$/.test(s.type))
      .map((s) => `${s.type} ${s.protocol} ${s.address}:${s.port} ${s.tcpType ?? ''}`);
    const pairs = stats.filter((s) => s.type === 'candidate-pair')
      .map((s) => `${s.state} sent ${s.requestsSent} answered ${s.responsesReceived}`);
    return `${shown} | ice ${pc.iceConnectionState}, ${pc.connectionState}; ${candidates.join(', ')}; pairs ${pairs.join(', ')}`;
  }).catch((e) => `unreadable: ${e.message}`);
}
