// SPDX-License-Identifier: MIT
// A phone held upright, as a camera for the window's end-to-end run: Chromium
// (the bench's puppeteer-core) opens the receiver's browser address in a
// portrait phone viewport, its fake camera playing a tall 720×1280 picture
// whose top quarter is white and the rest black, so a viewer can tell which
// way is up and how tall it is. Prints the page's status texts as JSON lines
// ({"event":"page","status":…,"sending":…}) and runs until stdin closes.
//   node phone_page_camera.mjs BROWSER_LINK
import { chmodSync, writeFileSync, mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const benchRequire = createRequire(new URL('../../bench/package.json', import.meta.url));
const puppeteer = benchRequire('puppeteer-core');

const WIDTH = 720;
const HEIGHT = 1280;

// A short still clip in YUV4MPEG2, which Chromium's fake camera loops.
function tallClip(path) {
  const luma = Buffer.alloc(WIDTH * HEIGHT, 16);
  luma.fill(235, 0, WIDTH * (HEIGHT / 4));
  const chroma = Buffer.alloc((WIDTH / 2) * (HEIGHT / 2) * 2, 128);
  const frame = Buffer.concat([Buffer.from('FRAME\n'), luma, chroma]);
  const header = Buffer.from(`YUV4MPEG2 W${WIDTH} H${HEIGHT} F30:1 Ip A1:1 C420jpeg\n`);
  writeFileSync(path, Buffer.concat([header, ...Array(4).fill(frame)]));
}

const link = process.argv[2];
const dir = mkdtempSync(join(tmpdir(), 'kestrova-phone-'));
const clip = join(dir, 'tall.y4m');
tallClip(clip);
// Chromium goes when this script goes, even when the test kills it outright:
// a browser left behind would go on playing its camera into the next run.
const launcher = join(dir, 'chromium');
writeFileSync(launcher, `#!/bin/sh\nexec setpriv --pdeathsig KILL ${process.env.KESTROVA_CHROMIUM ?? '/usr/bin/chromium'} "$@"\n`);
chmodSync(launcher, 0o700);
const browser = await puppeteer.launch({
  executablePath: launcher,
  headless: true,
  handleSIGTERM: false,
  userDataDir: join(dir, 'profile'),
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--use-fake-ui-for-media-stream',
    '--use-fake-device-for-media-stream', `--use-file-for-fake-video-capture=${clip}`,
    '--disable-features=WebRtcHideLocalIpsWithMdns',
    // As a user accepts the warning once: this run's receiver makes a new
    // certificate, and the browser talks to nothing else.
    '--ignore-certificate-errors'],
});
const page = await browser.newPage();
await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
let last = '';
const report = async () => {
  const shown = await page.evaluate(() => ({ status: document.getElementById('status')?.textContent ?? '',
    error: document.getElementById('error')?.textContent ?? '',
    sending: document.getElementById('sending')?.textContent ?? '' })).catch(() => null);
  const line = shown && JSON.stringify({ event: 'page', ...shown });
  if (line && line !== last) {
    last = line;
    process.stdout.write(`${line}\n`);
  }
};
// The namespace's interfaces may still be settling as Chromium starts (an
// address finishing its checks), which it reports as a changed network. The
// page never loaded then, so its one-time code is unspent: load it again.
for (let attempt = 1; ; attempt += 1) {
  try {
    await page.goto(link);
    break;
  } catch (e) {
    if (attempt >= 3 || !String(e?.message).includes('ERR_NETWORK_CHANGED')) throw e;
    await new Promise((resolve) => { setTimeout(resolve, 500); });
  }
}
const timer = setInterval(report, 250);
process.stdin.resume();
process.stdin.on('end', async () => {
  clearInterval(timer);
  await browser.close().catch(() => {});
  rmSync(dir, { recursive: true, force: true });
  process.exit(0);
});
process.on('SIGTERM', () => process.stdin.emit('end'));
