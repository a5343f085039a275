// SPDX-License-Identifier: MIT
// Starting the browsers the end-to-end runs drive (Debian's Chromium and
// Firefox ESR, through puppeteer-core) so that they reach nothing off this
// machine on their own: no updates, telemetry, studies, safe browsing,
// captive-portal or connectivity checks, remote settings, DNS over HTTPS or
// prefetch. Each run adds what its scenario needs (a fake camera, PipeWire
// cameras, a pinned certificate).
import { mkdtempSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';

const benchRequire = createRequire(new URL('../bench/package.json', import.meta.url));
const puppeteer = benchRequire('puppeteer-core');

// How long a browser may take to start. Firefox took 7 s here with both
// cores busy, and several times that on a machine busier still: puppeteer's
// 30 s is too close.
export const LAUNCH_MS = 120000;

// Chromium over CDP, headless, as root (no sandbox), with `args` added.
export function launchChromium(executablePath, args = []) {
  return puppeteer.launch({
    browser: 'chrome',
    protocol: 'cdp',
    executablePath,
    headless: true,
    timeout: LAUNCH_MS,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--use-fake-ui-for-media-stream', ...args],
  });
}

const QUIET_FIREFOX = {
  'app.update.disabledForTesting': true,
  'app.update.auto': false,
  'app.update.checkInstallTime': false,
  'extensions.update.enabled': false,
  'extensions.systemAddon.update.enabled': false,
  'extensions.getAddons.cache.enabled': false,
  'extensions.blocklist.enabled': false,
  'browser.search.update': false,
  'media.gmp-manager.updateEnabled': false,
  'toolkit.telemetry.enabled': false,
  'toolkit.telemetry.unified': false,
  'toolkit.telemetry.archive.enabled': false,
  'toolkit.telemetry.server': '',
  'toolkit.coverage.opt-out': true,
  'datareporting.healthreport.uploadEnabled': false,
  'datareporting.policy.dataSubmissionEnabled': false,
  'browser.ping-centre.telemetry': false,
  'browser.newtabpage.activity-stream.feeds.telemetry': false,
  'browser.newtabpage.activity-stream.telemetry': false,
  'breakpad.reportURL': '',
  'browser.tabs.crashReporting.sendReport': false,
  'app.shield.optoutstudies.enabled': false,
  'app.normandy.enabled': false,
  'app.normandy.api_url': '',
  'browser.safebrowsing.malware.enabled': false,
  'browser.safebrowsing.phishing.enabled': false,
  'browser.safebrowsing.blockedURIs.enabled': false,
  'browser.safebrowsing.downloads.enabled': false,
  'browser.safebrowsing.downloads.remote.enabled': false,
  'browser.safebrowsing.update.enabled': false,
  'network.captive-portal-service.enabled': false,
  'captivedetect.canonicalURL': '',
  'network.connectivity-service.enabled': false,
  'services.settings.server': 'data:,',
  'security.remote_settings.crlite_filters.enabled': false,
  'security.remote_settings.intermediates.enabled': false,
  'security.OCSP.enabled': 0,
  'network.trr.mode': 5,
  'network.http.http3.enable': false,
  'network.dns.disablePrefetch': true,
  'network.prefetch-next': false,
  'network.predictor.enabled': false,
  'network.http.speculative-parallel-limit': 0,
  'browser.region.network.url': '',
  'browser.region.update.enabled': false,
  'geo.provider.network.url': '',
  'browser.aboutwelcome.enabled': false,
  'browser.newtabpage.enabled': false,
  'browser.startup.homepage_override.mstone': 'ignore',
  'extensions.pocket.enabled': false,
};

// Firefox ESR over WebDriver BiDi, headless, in a fresh profile made inside
// `folder`, with `prefs` on top of the quiet ones.
export function launchFirefox(executablePath, folder, prefs = {}, { acceptInsecureCerts = false } = {}) {
  return puppeteer.launch({
    browser: 'firefox',
    protocol: 'webDriverBiDi',
    executablePath,
    headless: true,
    timeout: LAUNCH_MS,
    acceptInsecureCerts,
    userDataDir: mkdtempSync(join(folder, 'firefox-profile-')),
    extraPrefsFirefox: { ...QUIET_FIREFOX, ...prefs },
    // A release build ignores services.settings.server (and looks its own
    // server up) unless this says the override is meant.
    env: { ...process.env, MOZ_REMOTE_SETTINGS_DEVTOOLS: '1' },
  });
}
