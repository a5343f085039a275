// SPDX-License-Identifier: MIT
// Fast self-check of the benchmark's own parts (no browser, no namespaces):
// the stamp code, the figures, and the signalling relay over loopback.
//   cd tests/bench && npm run check
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join as joinPath } from 'node:path';
import { test } from 'node:test';
import vm from 'node:vm';
import { WebSocket } from 'ws';
import { writeDocument } from './document.mjs';
import { carriedInWindow, firstFrameMs, renderAvTable, renderScreenTable, renderUsbTable, sizeRuns, summarize, summarizeRampUp }
  from './report.mjs';
import { admits, host, join, pairingLink, parseLink } from './signaling.mjs';
import { beepOnsets, lumaFlashes, lumaVideo, pairFlash, soundBlocks, stampedVideo, summarizeFlashes } from './av_detect.mjs';

function loadStamp() {
  const context = {};
  vm.runInNewContext(readFileSync(new URL('./stamp.js', import.meta.url), 'utf8'), context);
  return context.KestrovaStamp;
}

// A 2D context stand-in that paints fillRect into an RGBA strip.
function strip(width, height) {
  const data = new Uint8ClampedArray(width * height * 4);
  return {
    data,
    fillStyle: '#000',
    fillRect(x, y, w, h) {
      const v = this.fillStyle === '#fff' ? 255 : 0;
      for (let r = y; r < Math.min(height, y + h); ++r) {
        for (let c = x; c < x + w; ++c) data.fill(v, (r * width + c) * 4, (r * width + c) * 4 + 3);
      }
    },
  };
}

test('stamp round-trips a 44-bit wall-clock time and rejects a missing marker', () => {
  const stamp = loadStamp();
  const ctx = strip(768, 16);
  const ms = 1797000000123;
  stamp.write(ctx, ms);
  assert.equal(stamp.read(ctx.data), ms);
  ctx.fillStyle = '#000';
  ctx.fillRect(0, 0, 16, 16); // marker's first block turned black
  assert.equal(stamp.read(ctx.data), null);
});

test('admission rule', () => {
  const req = (url, headers = {}) => ({ url, headers: { upgrade: 'websocket', ...headers } });
  const cases = [
    ['token in query', req('/ws?token=T'), 'T', false, true],
    ['header wins over query', req('/ws?token=T', { 'x-kestrova-token': 'X' }), 'T', false, false],
    ['origin refused', req('/ws?token=T', { origin: 'http://page' }), 'T', false, false],
    ['second camera refused', req('/ws?token=T'), 'T', true, false],
    ['no token armed', req('/ws?token=T'), null, false, false],
    ['other path', req('/other?token=T'), 'T', false, false],
    ['no upgrade', { url: '/ws?token=T', headers: {} }, 'T', false, false],
  ];
  for (const [name, request, armed, attached, expected] of cases) {
    assert.equal(admits(request, armed, attached), expected, name);
  }
});

test('pairing link round trip', () => {
  const link = pairingLink({ host: '10.0.0.1', port: 8090, token: 'a-b_c', quality: '1080p30' });
  assert.deepEqual(parseLink(link), { host: '10.0.0.1', port: 8090, token: 'a-b_c', quality: '1080p30' });
});

test('relay admits one camera per token and carries messages both ways', async () => {
  const received = [];
  let peers = 0;
  const server = await host({ token: 'tok', port: 0, address: '127.0.0.1',
    onPeer: () => ++peers, onMessage: (m) => received.push(m) });
  try {
    const link = pairingLink({ host: '127.0.0.1', port: server.port, token: 'tok' });
    const fromReceiver = [];
    const camera = await join({ link, onMessage: (m) => fromReceiver.push(m) });
    camera.send({ type: 'answer', sdp: 'v=0', quality: '720p30' });
    server.send({ type: 'offer', sdp: 'v=0' });
    await new Promise((r) => setTimeout(r, 200));
    assert.equal(peers, 1);
    assert.deepEqual(received, [{ type: 'answer', sdp: 'v=0', quality: '720p30' }]);
    assert.deepEqual(fromReceiver, [{ type: 'offer', sdp: 'v=0' }]);
    await assert.rejects(join({ link, onMessage: () => {} }), /401/);
    await camera.close();
    await new Promise((r) => setTimeout(r, 100));
    await assert.rejects(join({ link, onMessage: () => {} }), /401/, 'the token is spent');
    const withOrigin = new WebSocket(`ws://127.0.0.1:${server.port}/ws?token=tok`, { origin: 'http://x' });
    await assert.rejects(new Promise((res, rej) => { withOrigin.once('open', res); withOrigin.once('error', rej); }), /401/);
  } finally {
    await server.close();
  }
});

test('figures from one row', () => {
  const video = (t, frames, samples) => ({ event: 'video', t, frames, fps: 30, samples });
  const events = [video(900, 20, [50]), video(1000, 30, [10, 20]), video(2000, 58, [30, 40]), video(3000, 88, [25])];
  const r = summarize({ row: {}, profile: { fps: 30 }, receiverEvents: events, admitted: { t: 0, at: 0 },
    first: { event: 'first-frame', at: 400 }, windowStart: 1000, windowEnd: 3000, rx: {}, cam: {}, finals: {} });
  assert.equal(r.fps, 29);
  assert.equal(r.lostOrLate, 2);
  assert.deepEqual(r.frames, { expected: 60, shown: 58 });
  assert.deepEqual([r.p50, r.p95, r.max], [25, 40, 40]);
  assert.equal(r.firstFrameMs, 400);
  // The CLI's first "video" line, a second after 31 frames at 30 fps.
  assert.equal(firstFrameMs({ t: 0 }, { event: 'video', t: 1500, frames: 31, fps: 30 }), 500);
});

test('ramp-up: full size counted from the first frame, sizes as runs, freezes summed', () => {
  const profile = { width: 1280, height: 720, fps: 30 };
  const sent = (at, width, height, availableKbps) => ({ event: 'sent', at, width, height, availableKbps });
  const video = (t, width, height, freezes) => ({ event: 'video', t, width, height, fps: 30, frames: t / 10, freezes });
  const receiverEvents = [video(2000, 640, 360, 1), video(3000, 640, 360, 0), video(4000, 1280, 720, 2)];
  const u = summarizeRampUp({ profile, first: { event: 'first-frame', at: 1500 }, windowStart: 1500, windowEnd: 4500,
    receiverEvents, cameraEvents: [sent(1400, 640, 360, 300), sent(2400, 640, 360, 900), sent(3200, 1280, 720, 2500)] });
  assert.equal(u.fullSizeMs, 1700);
  assert.deepEqual(u.estimateKbps, [900, 2500, 2500]);
  assert.equal(sizeRuns(u.seconds), '640×360 2 s, 1280×720 1 s');
  const row = summarize({ row: {}, profile, receiverEvents, admitted: { at: 0 }, first: { event: 'first-frame', at: 1500 },
    windowStart: 1500, windowEnd: 4500, rx: {}, cam: {}, finals: {} });
  assert.equal(row.freezes, 3);
});

test('each kind of table has its own place in the document, and writing one keeps the other and the notes', () => {
  const dir = mkdtempSync(joinPath(tmpdir(), 'kestrova-bench-check-'));
  try {
    const path = joinPath(dir, 'PERFORMANCE.md');
    writeFileSync(path, '# Performance\n\nnotes before\n');
    writeDocument(path, 'MAIN 1', '- machine', 10);
    writeDocument(path, 'SCREEN 1', '- machine', 10, 'screen');
    writeDocument(path, 'MAIN 2', '- machine', 10);
    writeDocument(path, 'SCREEN 2', '- machine', 10, 'screen');
    const text = readFileSync(path, 'utf8');
    assert.match(text, /notes before/);
    assert.match(text, /MAIN 2/);
    assert.match(text, /SCREEN 2/);
    assert.doesNotMatch(text, /MAIN 1|SCREEN 1/);
    assert.ok(text.indexOf('bench:screen:begin') > text.indexOf('bench:end'));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('screen rows: each run, then each receiver over its rounds beside Chromium at the same profile', () => {
  const run = (label, round, p50, fps, cpu) => ({ row: { label, quality: '720p30', round, screen: true },
    screen: { latencyMs: { p50, p95: p50 + 10, max: p50 + 20 }, fps, longestGapMs: 50 }, rx: { cpuPercent: cpu },
    x: { cpuPercent: 5 }, sentFps: 30, load: [2, 3] });
  const table = renderScreenTable([run('Kestrova window', 1, 20, 30, 20), run('Chromium <video>', 1, 40, 29, 50),
    run('Kestrova window', 2, 30, 29, 30), run('Chromium <video>', 2, 60, 30, 50),
    { row: { label: 'Kestrova window', quality: '1080p30', round: 1, screen: true }, error: 'no stamp' }]);
  // Means over the rounds: 25 against 50 ms, 25 against 50 % of a core.
  assert.match(table, /\| 720p30 \| Kestrova window \| 2 \| 25 \/ 35 \| 29\.5 \| 25 % \| 0\.50 \| 0\.50 \|/);
  assert.match(table, /\| 1 \| 1080p30 \| Kestrova window \| failed: no stamp/);
});

test('USB against Wi-Fi: what crossed each link in the window, and the latency beside Wi-Fi\'s at the same profile', () => {
  // The media port's first connection can open inside the window: counted from nothing.
  const before = { at: 1000, veth: { sent: 500, received: 100 }, tunnel: { 27383: 4000 } };
  const after = { at: 3000, veth: { sent: 600, received: 100 }, tunnel: { 27383: 4000, 27384: 1000000 } };
  const carried = carriedInWindow(before, after);
  assert.deepEqual(carried, { seconds: 2, veth: { sent: 100, received: 0 }, tunnel: { 27383: 0, 27384: 1000000 } });
  // Off the cable there is no tunnel to count.
  assert.equal(carriedInWindow({ ...before, tunnel: null }, { ...after, tunnel: null }).tunnel, null);

  const row = (quality, usb, p50) => ({ row: { label: 'page', quality, usb }, p50, p95: p50 * 2, max: p50 * 3, fps: 30,
    frames: { expected: 300, shown: 299 }, cameraFrames: { captured: 330, sent: 329, limitation: 'none' },
    freezes: 0, longestFreezeMs: 0, firstFrameMs: 600,
    rx: { cpuPercent: 7, peakMb: 90 }, cam: { cpuPercent: 40, peakMb: 450 }, carried: usb ? carried : null,
    tunnel: usb ? { 27384: { connections: 1, fromPhone: 541000, toPhone: 18000 } } : null });
  assert.equal(renderUsbTable([row('720p30', false, 12)]), '', 'no table without a USB row');
  const table = renderUsbTable([row('720p30', false, 12), row('1080p30', false, 20), row('720p30', true, 18),
    { row: { label: 'page', quality: '1080p30', usb: true }, error: 'no first frame | gone' }]);
  assert.match(table, /\| USB \(stand-in cable\) \| 720p30 \| 18 \/ 36 \/ 54 \| 1\.50 \| 30\.0 \| 300 \/ 299 \| 330 \/ 329 \(none\) \|/);
  assert.match(table, /veth 0\.00; 27384: 4\.00; 27383: 0\.00 \| 27384: 541 \/ 18 \(1\) \|$/m);
  assert.match(table, /\| Wi-Fi \(veth\) \| 720p30 \| 12 \/ 24 \/ 36 \| – \|/);
  assert.match(table, /\| USB \(stand-in cable\) \| 1080p30 \| failed: no first frame \/ gone \|/);
});

// Buffers of `samples` a graph cycle, as the A/V recorder prints them: the
// peak of every 48-sample block, and an arrival some way after the cycle.
// `beeps`: [sample, length] of half-scale tone, with a codec's soft first
// millisecond before each; `skip`: cycle indices the graph missed.
function recording({ t0, cycles, samples = 512, beeps, delays, skip = [] }) {
  const buffers = [];
  let cycleAt = t0;
  let sample = 0;
  for (let c = 0; c < cycles; ++c) {
    if (skip.includes(c)) cycleAt += (1000 * samples) / 48000;
    const peaks = [];
    for (let b = 0; b < samples; b += 48) {
      const at = sample + b;
      const loud = beeps.some(([s, n]) => at + 48 > s && at < s + n);
      const soft = beeps.some(([s]) => at + 48 > s - 48 && at < s);
      peaks.push(loud ? 16000 : soft ? 2000 : 3);
    }
    buffers.push({ at: cycleAt + delays(c), rate: 48000, samples, block: 48, peaks });
    cycleAt += (1000 * samples) / 48000;
    sample += samples;
  }
  return buffers;
}

test('beep onsets: on the graph\'s sample clock despite late buffers and missed cycles, played or captured', () => {
  // Every fifth buffer arrives promptly, the rest up to 15 ms late.
  const delays = (c) => (c % 5 === 0 ? 0.2 : 3 + ((c * 7) % 13));
  const beeps = [[48000, 1920], [96000, 1920]];
  const played = beepOnsets(soundBlocks(recording({ t0: 1000, cycles: 250, beeps, delays }), 'played'));
  assert.equal(played.length, 2);
  assert.ok(Math.abs(played[0] - 2000) <= 1.2, `first onset ${played[0]}`);
  assert.ok(Math.abs(played[1] - 3000) <= 1.2, `second onset ${played[1]}`);
  // A missed cycle before the second beep moves it one cycle later, no more.
  const skipped = beepOnsets(soundBlocks(recording({ t0: 1000, cycles: 250, beeps, delays, skip: [120] }), 'played'));
  assert.ok(Math.abs(skipped[0] - 2000) <= 1.2 && Math.abs(skipped[1] - 3000 - 10.67) <= 1.2, `onsets ${skipped}`);
  // A source's buffer ends at its cycle: the same samples, one buffer earlier.
  const captured = beepOnsets(soundBlocks(recording({ t0: 1000, cycles: 250, beeps, delays }), 'captured'));
  assert.ok(Math.abs(captured[0] - (2000 - 10.67)) <= 1.2, `captured onset ${captured[0]}`);
  // The beep's own 40 ms and its tail are one onset; silence alone is none.
  assert.deepEqual(beepOnsets(soundBlocks(recording({ t0: 0, cycles: 100, beeps: [], delays }), 'played')), []);
});

test('flashes by brightness, pairing with beeps, and the camera\'s own misalignment taken out', () => {
  const greys = [255, 215, 175];
  const frames = [24, 255, 215, 175, 24, 24, 24, 215, 175, 24].map((luma, i) => ({ at: 100 + 33 * i, luma }));
  // The second flash lost its first frame: seen as its second grey.
  assert.deepEqual(lumaFlashes(frames, greys), [{ at: 133, index: 0 }, { at: 331, index: 1 }]);
  const byLuma = lumaVideo(lumaFlashes(frames, greys), 30);
  assert.deepEqual(byLuma({ stamp: 300 }), { shownAt: 331, capturedAt: 300 + 1000 / 30 });

  const stamped = stampedVideo([{ stamp: 1000, shownAt: 1030 }, { stamp: 2000, shownAt: 2040 }]);
  const onsets = [1210, 2205, 3300];
  // The beep left the camera 5 ms after its frame: the sound is 205 ms behind
  // its own capture, 175 ms behind the picture.
  assert.deepEqual(pairFlash({ stamp: 1000, residualMs: 5 }, stamped, onsets),
    { stamp: 1000, audioMs: 205, videoMs: 30, offsetMs: 175 });
  // A camera that missed its own step by more than 20 ms, or did not see its
  // beep leave, gives no sound figure; a frame never shown, no picture figure.
  assert.equal(pairFlash({ stamp: 2000, residualMs: -45 }, stamped, onsets).audioMs, null);
  assert.equal(pairFlash({ stamp: 2000, residualMs: null }, stamped, onsets).offsetMs, null);
  assert.deepEqual(pairFlash({ stamp: 3000, residualMs: 0 }, stamped, onsets),
    { stamp: 3000, audioMs: 300, videoMs: null, offsetMs: null });
  const summary = summarizeFlashes([pairFlash({ stamp: 1000, residualMs: 5 }, stamped, onsets),
    pairFlash({ stamp: 2000, residualMs: -45 }, stamped, onsets)], [{ residualMs: 5 }, { residualMs: -45 }]);
  assert.equal(summary.offset.n, 1);
  assert.equal(summary.outOfStep, 1);
  assert.equal(summary.residual.maxAbs, 5);
});

test('A/V table: each run\'s paths, then each path beside Chromium, a starved camera\'s run left out', () => {
  const figure = (p50, n = 10) => ({ n, p5: p50 - 5, p50, p95: p50 + 5, maxAbs: p50 + 5 });
  const path = (name, audio, video, n = 10) => ({ path: name, flashes: 10, outOfStep: 10 - n, audio: figure(audio, n),
    video: figure(video, n), offset: figure(audio - video, n), residual: { p50: 0.5, maxAbs: 2 } });
  const run = (round, receiver, paths) => ({ row: { round, label: receiver, av: true }, paths, rx: { cpuPercent: 30 },
    load: [1, 2] });
  const table = renderAvTable([
    run(1, 'Kestrova', [path('Kestrova window', 150, 130), path('Kestrova virtual devices', 90, 40)]),
    run(1, 'Chromium', [path('Chromium <video>', 300, 280)]),
    run(2, 'Chromium', [path('Chromium <video>', 900, 100, 3)]),
  ]);
  assert.match(table, /\| 1 \| Kestrova window \| 10 \/ 10 \(0\) \| 150 \/ 155 \| 130 \/ 135 \| 20 \(15 … 25\), 25 \|/);
  assert.match(table, /\| 2 \| Chromium <video> \| 3 \/ 10 \(7\) \|/);
  // The starved run is in the runs but not in Chromium's mean.
  assert.match(table, /\| Chromium <video> \| 1 \| 300 \/ 305 \| 280 \| 20 \| 25 \| – \|/);
  assert.match(table, /\| Kestrova window \| 1 \| 150 \/ 155 \| 130 \| 20 \| 25 \| 0.50 \|/);
  assert.match(table, /1 path run with fewer than half the flashes paired/);
});
