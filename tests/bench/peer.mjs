// SPDX-License-Identifier: MIT
// A Chromium WebRTC peer that behaves like `kestrova receive --json` or
// `kestrova send LINK --json`: the same signalling on the wire, the same
// JSON lines on stdout, so the benchmark drives both stacks alike.
//   node peer.mjs receive --address A --quality ID [--screen]
//   node peer.mjs send LINK --quality ID [--degradation default|maintain-resolution|...]
// --page FILE: another page beside this one (av_peer.html: the A/V rows' peers).
// "stop" or "quit" on stdin, SIGINT or SIGTERM end it. --screen: a browser
// window (on DISPLAY) whose <video> fills the screen, as a person watches it;
// the page then reads no stamps itself, so its cost is only the watching.
import { basename, join as joinPath, dirname } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import { CHROMIUM_ARGS } from './chromium_args.mjs';
import { parseQuality } from './profiles.mjs';
import { host, join, newToken, pairingLink } from './signaling.mjs';

function print(obj) {
  process.stdout.write(`${JSON.stringify(obj)}\n`);
}

function status(role, phase, message, error = null) {
  print({ event: 'status', role, phase, message, error });
}

async function main() {
  const [mode, ...rest] = process.argv.slice(2);
  const opts = { address: null, quality: '720p30', link: null, degradation: 'maintain-resolution', screen: false,
    page: 'peer.html' };
  for (let i = 0; i < rest.length; ++i) {
    if (rest[i] === '--address') opts.address = rest[++i];
    else if (rest[i] === '--quality') opts.quality = rest[++i];
    else if (rest[i] === '--degradation') opts.degradation = rest[++i];
    else if (rest[i] === '--screen') opts.screen = true;
    else if (rest[i] === '--page') opts.page = basename(rest[++i]);
    else if (!rest[i].startsWith('--')) opts.link = rest[i];
  }
  if ((mode !== 'receive' && mode !== 'send') || (mode === 'receive' && !opts.address)
    || (mode === 'send' && !opts.link)) {
    process.stderr.write('usage: peer.mjs receive --address A [--quality ID] | send LINK [--quality ID]\n');
    process.exit(2);
  }
  const profile = parseQuality(opts.quality);
  const role = mode === 'receive' ? 'receiver' : 'camera';

  const browser = await chromium.launch({
    executablePath: process.env.KESTROVA_CHROMIUM ?? '/usr/bin/chromium',
    headless: !opts.screen,
    // Playwright gives each launch a new empty profile of its own.
    args: opts.screen ? [...CHROMIUM_ARGS, '--window-position=0,0', '--window-size=1920,1080'] : CHROMIUM_ARGS,
  });
  let link = null;
  let finished = false;
  const finish = async (code = 0) => {
    if (finished) return;
    finished = true;
    await link?.close().catch(() => {});
    await browser.close().catch(() => {});
    process.exit(code);
  };
  process.on('SIGINT', () => finish(0));
  process.on('SIGTERM', () => finish(0));

  // On the screen the page takes the window's size, not a fixed viewport.
  const page = await browser.newPage(opts.screen ? { viewport: null } : {});
  if (opts.screen) {
    // A page opened over the DevTools protocol starts in a plain window, not
    // a kiosk one: the window goes fullscreen as a viewer's would.
    const cdp = await page.context().newCDPSession(page);
    const { windowId } = await cdp.send('Browser.getWindowForTarget');
    await cdp.send('Browser.setWindowBounds', { windowId, bounds: { windowState: 'fullscreen' } });
  }
  page.on('pageerror', (e) => print({ event: 'log', message: String(e) }));
  await page.exposeFunction('kestrovaSignal', (msg) => link?.send(msg));
  await page.exposeFunction('kestrovaEvent', (ev) => {
    if (ev.event === 'peer' && ev.state === 'connected') {
      status(role, 'live', role === 'receiver' ? 'Camera is live' : 'Live to receiver');
    }
    print(ev);
  });
  const here = dirname(fileURLToPath(import.meta.url));
  await page.goto(pathToFileURL(joinPath(here, opts.page)).href);
  const deliver = (msg) => {
    page.evaluate((m) => handleSignal(m), msg).catch((e) => print({ event: 'log', message: String(e) }));
  };

  // Commands as the CLI takes them; anything else is ignored.
  createInterface({ input: process.stdin }).on('line', (line) => {
    const command = line.trim();
    if (command === 'stats') {
      page.evaluate(() => finalStats()).then((s) => print({ event: 'final', ...s }));
    } else if (command === 'stop' || command === 'quit') {
      finish(0);
    }
  });

  if (mode === 'receive') {
    const token = newToken();
    status(role, 'starting', 'Opening a local link…');
    link = await host({
      token,
      onPeer: () => {
        print({ event: 'admitted', at: Date.now() });
        status(role, 'negotiating', 'Phone found. Negotiating video…');
        page.evaluate(([q, screen]) => { bench.quality = q; bench.screen = screen; return startReceiver(); },
          [profile.id, opts.screen])
          .catch((e) => print({ event: 'log', message: String(e) }));
      },
      onMessage: deliver,
      onDisconnect: () => status(role, 'waiting', 'Phone disconnected. Ready to pair again.'),
    });
    print({ event: 'pairing', link: pairingLink({ host: opts.address, port: link.port, token, quality: profile.id }) });
    status(role, 'waiting', 'Scan the code with your phone');
  } else {
    status(role, 'starting', 'Starting the camera…');
    await page.evaluate((p) => startCamera({ width: p.width, height: p.height, fps: p.fps, quality: p.id, degradation: p.degradation }),
      { ...profile, degradation: opts.degradation });
    status(role, 'connecting', 'Connecting securely…');
    try {
      link = await join({
        link: opts.link,
        onMessage: deliver,
        onDisconnect: () => status(role, 'error', 'Receiver disconnected.', 'Receiver disconnected.'),
      });
    } catch (e) {
      status(role, 'error', 'Could not connect to the receiver.', String(e.message ?? e));
      await finish(1);
    }
  }
}

main().catch((e) => {
  process.stderr.write(`Kestrova bench peer: ${e.stack ?? e}\n`);
  process.exit(1);
});
