// SPDX-License-Identifier: MIT
// Kestrova's camera page as a phone's browser runs it, for the benchmark:
// Chromium opens the browser address the receiver printed, and the page's
// camera is a stamped canvas at the size and rate the page asks for, so the
// receiver reads every frame's latency as it does for the other cameras.
// Prints the page's statuses as the CLI's JSON lines; "stats" prints what the
// link carried, "stop" or "quit" on stdin, SIGINT or SIGTERM end it.
//   node page_camera.mjs BROWSER_ADDRESS [--av]
// --av: the camera flashes and beeps once a second (av_source.js) and prints
// every flash as {"event":"flash",...}.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { CHROMIUM_ARGS } from './chromium_args.mjs';

const here = dirname(fileURLToPath(import.meta.url));

function print(obj) {
  process.stdout.write(`${JSON.stringify(obj)}\n`);
}

// Runs in the page before its own script: getUserMedia answers with the
// stamped canvas (and a tone), refusing nothing the page asks for.
function stampedCamera(av) {
  const constraint = (c) => (typeof c === 'object' && c !== null ? c.exact ?? c.ideal ?? c.max : c);
  navigator.mediaDevices.getUserMedia = async (constraints) => {
    const width = constraint(constraints.video?.width) ?? 1280;
    const height = constraint(constraints.video?.height) ?? 720;
    const fps = constraint(constraints.video?.frameRate) ?? 30;
    if (av) return KestrovaAvSource.open({ width, height, fps, audio: Boolean(constraints.audio) }, kestrovaFlash);
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const ctx = canvas.getContext('2d', { alpha: false });
    const stream = canvas.captureStream(0);
    const video = stream.getVideoTracks()[0];
    let sent = 0;
    const started = performance.now();
    const tick = () => {
      if (video.readyState === 'ended') return;
      KestrovaFrame.paint(ctx, width, height, sent / fps);
      video.requestFrame();
      ++sent;
      setTimeout(tick, Math.max(0, started + (sent * 1000) / fps - performance.now()));
    };
    tick();
    if (constraints.audio) {
      const audioContext = new AudioContext();
      const tone = audioContext.createOscillator();
      const out = audioContext.createMediaStreamDestination();
      tone.frequency.value = 440;
      tone.connect(out);
      tone.start();
      await audioContext.resume();
      stream.addTrack(out.stream.getAudioTracks()[0]);
    }
    return stream;
  };
  // Each status the page shows, as the CLI prints it.
  document.addEventListener('DOMContentLoaded', () => {
    const status = document.getElementById('status');
    const report = () => kestrovaStatus({ phase: document.body.dataset.phase, message: status.textContent,
      error: document.getElementById('error').hidden ? null : document.getElementById('error').textContent });
    new MutationObserver(report).observe(status, { childList: true, characterData: true, subtree: true });
    report();
  });
}

async function main() {
  const [link, ...flags] = process.argv.slice(2);
  const av = flags.includes('--av');
  // Over USB the page comes through the phone's loopback, plain HTTP (a
  // secure context all the same); over Wi-Fi it is HTTPS.
  if (!link || !(link.startsWith('https://') || link.startsWith('http://localhost:'))) {
    process.stderr.write('usage: page_camera.mjs BROWSER_ADDRESS [--av]\n');
    process.exit(2);
  }
  const browser = await chromium.launch({
    executablePath: process.env.KESTROVA_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_ARGS,
  });
  // The receiver's own certificate, accepted as the user does once.
  const context = await browser.newContext({ ignoreHTTPSErrors: true });
  let finished = false;
  const finish = async (code = 0) => {
    if (finished) return;
    finished = true;
    await browser.close().catch(() => {});
    process.exit(code);
  };
  process.on('SIGINT', () => finish(0));
  process.on('SIGTERM', () => finish(0));

  await context.exposeFunction('kestrovaStatus', ({ phase, message, error }) => {
    print({ event: 'status', role: 'camera', phase, message, error });
  });
  await context.exposeFunction('kestrovaFlash', (flash) => print({ event: 'flash', ...flash }));
  const helpers = ['stamp.js', 'stamped_frame.js', ...(av ? ['av_source.js'] : [])]
    .map((f) => readFileSync(join(here, f), 'utf8')).join('\n');
  await context.addInitScript({ content: `${helpers}\n(${stampedCamera})(${av});` });
  const page = await context.newPage();
  page.on('pageerror', (e) => print({ event: 'log', message: String(e) }));

  createInterface({ input: process.stdin }).on('line', (line) => {
    const command = line.trim();
    if (command === 'stats') {
      page.evaluate(async () => {
        // `page` is the camera page's own state.
        // Frames the canvas gave, the encoder took and the camera sent: a frame
        // the receiver never showed may not have left the camera at all.
        const out = { codec: null, audioNegotiated: false, frames: null };
        if (!page.pc) return out;
        const stats = await page.pc.getStats();
        const codecs = new Map();
        stats.forEach((s) => { if (s.type === 'codec') codecs.set(s.id, s.mimeType); });
        let captured = null;
        stats.forEach((s) => { if (s.type === 'media-source' && s.kind === 'video') captured = s.frames ?? null; });
        stats.forEach((s) => {
          if (s.type !== 'outbound-rtp' || s.kind !== 'video') return;
          out.codec = codecs.get(s.codecId) ?? null;
          out.frames = { captured, encoded: s.framesEncoded, sent: s.framesSent, limitation: s.qualityLimitationReason };
        });
        out.audioNegotiated = page.pc.getTransceivers().some((t) => t.sender.track?.kind === 'audio'
          && t.currentDirection && t.currentDirection !== 'inactive' && t.currentDirection !== 'stopped');
        return out;
      }).then((s) => print({ event: 'final', ...s })).catch((e) => print({ event: 'log', message: String(e) }));
    } else if (command === 'stop' || command === 'quit') {
      finish(0);
    }
  });
  await page.goto(link);
}

main().catch((e) => {
  process.stderr.write(`Kestrova bench page camera: ${e.stack ?? e}\n`);
  process.exit(1);
});
