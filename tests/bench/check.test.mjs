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
import { carriedInWindow, firstFrameMs, renderScreenTable, renderUsbTable, sizeRuns, summarize, summarizeRampUp }
  from './report.mjs';
import { admits, host, join, pairingLink, parseLink } from './signaling.mjs';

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
