// SPDX-License-Identifier: MIT
// Turns one row's events into figures, and the rows into one Markdown table.

export function percentile(sorted, p) {
  if (!sorted.length) return null;
  return sorted[Math.min(sorted.length - 1, Math.round(p * (sorted.length - 1)))];
}

// Time from the camera's admission to the first frame at the receiver. The
// Chromium receiver stamps both itself; for the CLI the first "video" line
// comes up to a second after the first frame, so its frames and rate place
// the first frame back in time.
export function firstFrameMs(admitted, first) {
  if (first.event === 'first-frame') return first.at - (admitted.at ?? admitted.t);
  if (first.event === 'video' && first.fps > 0) {
    return first.t - admitted.t - (1000 * Math.max(0, first.frames - 1)) / first.fps;
  }
  return first.t - admitted.t;
}

export function summarize({ row, profile, receiverEvents, admitted, first, windowStart, windowEnd, rx, cam, finals }) {
  const video = receiverEvents.filter((e) => e.event === 'video' && e.t >= windowStart && e.t <= windowEnd);
  const out = { row, codec: finals.rx?.codec ?? finals.cam?.codec ?? null, rx, cam,
    firstFrameMs: firstFrameMs(admitted, first), p50: null, p95: null, max: null, fps: null, lostOrLate: null,
    packetsLost: finals.rx?.packetsLost ?? null,
    // A Chromium receiver's requests, and the key frames that answered them.
    requests: finals.rx ? { nacks: finals.rx.nackCount, plis: finals.rx.pliCount, keyFrames: finals.rx.keyFramesDecoded } : null,
    audio: finals.rx?.audioNegotiated ?? finals.cam?.audioNegotiated ?? null,
    // The whole session's frames at the camera, where it reports them.
    cameraFrames: finals.cam?.frames ?? null };
  // Per-frame samples where the receiver gives them; else its own percentiles.
  const samples = video.flatMap((e) => e.samples ?? []).sort((a, b) => a - b);
  if (samples.length) {
    out.p50 = percentile(samples, 0.5);
    out.p95 = percentile(samples, 0.95);
    out.max = samples.at(-1);
  } else {
    const last = video.filter((e) => e.latencyMs).at(-1);
    if (last) {
      out.p50 = last.latencyMs.p50;
      out.p95 = last.latencyMs.p95;
      out.max = last.latencyMs.max ?? null;
    }
  }
  // Freezes the receiver saw (frames more than 200 ms apart); old builds do not count them.
  if (video.some((e) => typeof e.freezes === 'number')) out.freezes = video.reduce((n, e) => n + (e.freezes ?? 0), 0);
  if (video.some((e) => typeof e.longestFreezeMs === 'number')) {
    out.longestFreezeMs = Math.max(0, ...video.map((e) => e.longestFreezeMs ?? 0));
  }
  if (video.length >= 2) {
    const a = video[0];
    const b = video.at(-1);
    const frames = b.frames - a.frames;
    const seconds = (b.t - a.t) / 1000;
    out.fps = frames / seconds;
    // Frames the profile's rate promised in that time and that did not arrive.
    out.frames = { expected: Math.round(profile.fps * seconds), shown: frames };
    out.lostOrLate = Math.max(0, out.frames.expected - frames);
  }
  return out;
}

const fmt = (v, digits = 0) => (v === null || v === undefined || Number.isNaN(v) ? '–' : v.toFixed(digits));

export function renderTable(results) {
  const baseline = new Map();
  for (const r of results) {
    if (!r.error && r.row.camera === 'chromium' && r.row.receiver === 'chromium') baseline.set(r.row.quality, r);
  }
  const lines = [
    '| Camera → receiver | Profile | Codec | Latency p50 / p95 / max (ms) | Received fps | Lost or late | First frame (ms) | CPU rx / cam (% of a core) | Memory rx / cam (MB) | p50 ratio | CPU rx ratio | Audio |',
    '|---|---|---|---|---|---|---|---|---|---|---|---|',
  ];
  for (const r of results) {
    if (r.error) {
      lines.push(`| ${r.row.label} | ${r.row.quality} | failed: ${r.error.replace(/\|/g, '/').slice(0, 160)} |||||||||`);
      continue;
    }
    const base = baseline.get(r.row.quality);
    const ours = r.row.camera === 'kestrova' || r.row.receiver === 'kestrova';
    const ratio = (a, b) => (ours && a !== null && b ? fmt(a / b, 2) : '–');
    lines.push(`| ${r.row.label} | ${r.row.quality} | ${r.codec ?? '–'} | ${fmt(r.p50)} / ${fmt(r.p95)} / ${fmt(r.max)} | ${fmt(r.fps, 1)} | ${fmt(r.lostOrLate)}${r.packetsLost ? ` (${r.packetsLost} packets)` : ''} | ${fmt(r.firstFrameMs)} | ${fmt(r.rx.cpuPercent)} / ${fmt(r.cam.cpuPercent)} | ${fmt(r.rx.peakMb)} / ${fmt(r.cam.peakMb)} | ${ratio(r.p50, base?.p50)} | ${ratio(r.rx.cpuPercent, base?.rx.cpuPercent)} | ${r.audio === null ? '–' : r.audio ? 'yes' : 'no'} |`);
  }
  return lines.join('\n');
}

// What crossed the camera's links between two readings: its end of the veth
// each way, and the bytes the phone sent down the USB cable by the
// computer's port (null off the cable).
export function carriedInWindow(before, after) {
  const tunnel = before.tunnel && after.tunnel ? Object.fromEntries(Object.keys(after.tunnel)
    .map((port) => [port, after.tunnel[port] - (before.tunnel[port] ?? 0)])) : null;
  return { seconds: (after.at - before.at) / 1000, tunnel,
    veth: { sent: after.veth.sent - before.veth.sent, received: after.veth.received - before.veth.received } };
}

// The camera page over the stand-in USB cable beside the same page over the
// veth "Wi-Fi", profile by profile: latency against Wi-Fi's, frames lost,
// and which way the bytes went (over USB the veth should carry next to none).
export function renderUsbTable(results) {
  if (!results.some((r) => r.row.usb)) return '';
  const wifi = new Map(results.filter((r) => !r.error && !r.row.usb).map((r) => [r.row.quality, r]));
  const mbit = (bytes, c) => (bytes === undefined || !c?.seconds ? '–' : fmt((8 * bytes) / c.seconds / 1e6, 2));
  const kB = (bytes) => fmt(bytes / 1000);
  const lines = [
    '| Link | Profile | Latency p50 / p95 / max (ms) | p50 ÷ Wi-Fi\'s | Received fps | Frames expected / shown | Camera frames captured / sent, whole session (limited by) | Freezes > 200 ms (longest, ms) | First frame (ms) | CPU rx / cam (% of a core) | Memory rx / cam (MB) | Camera → receiver in the window (Mbit/s): veth; cable by port | Through the cable, whole session (kB phone → computer / back, connections) |',
    '|---|---|---|---|---|---|---|---|---|---|---|---|---|',
  ];
  for (const r of results) {
    const link = r.row.usb ? 'USB (stand-in cable)' : 'Wi-Fi (veth)';
    if (r.error) {
      lines.push(`| ${link} | ${r.row.quality} | failed: ${r.error.replace(/\|/g, '/').slice(0, 160)} |||||||||||`);
      continue;
    }
    const base = wifi.get(r.row.quality);
    const ratio = r.row.usb && r.p50 !== null && base?.p50 ? fmt(r.p50 / base.p50, 2) : '–';
    const c = r.carried;
    const inWindow = [`veth ${mbit(c?.veth.sent, c)}`, ...Object.entries(c?.tunnel ?? {}).sort(([a], [b]) => b - a)
      .map(([port, bytes]) => `${port}: ${mbit(bytes, c)}`)].join('; ');
    const f = r.cameraFrames;
    const atCamera = f ? `${fmt(f.captured)} / ${fmt(f.sent)} (${f.limitation ?? '–'})` : '–';
    const session = Object.entries(r.tunnel ?? {}).sort(([a], [b]) => b - a)
      .map(([port, t]) => `${port}: ${kB(t.fromPhone)} / ${kB(t.toPhone)} (${t.connections})`).join('; ') || '–';
    lines.push(`| ${link} | ${r.row.quality} | ${fmt(r.p50)} / ${fmt(r.p95)} / ${fmt(r.max)} | ${ratio} | ${fmt(r.fps, 1)} | ${r.frames ? `${r.frames.expected} / ${r.frames.shown}` : '–'} | ${atCamera} | ${fmt(r.freezes)} (${fmt(r.longestFreezeMs)}) | ${fmt(r.firstFrameMs)} | ${fmt(r.rx.cpuPercent)} / ${fmt(r.cam.cpuPercent)} | ${fmt(r.rx.peakMb)} / ${fmt(r.cam.peakMb)} | ${inWindow} | ${session} |`);
  }
  return lines.join('\n');
}

// How a camera that adapts its size to its estimate of the link (libwebrtc
// with its default degradation) starts: when it first sends the profile's
// full size, counted from the first frame at the receiver (the camera's own
// statistics, five a second), the size and rate the receiver showed each
// second of the window, and the camera's estimate of the link.
export function summarizeRampUp({ profile, first, windowStart, windowEnd, receiverEvents, cameraEvents }) {
  const firstAt = first.at ?? first.t;
  const sent = cameraEvents.filter((e) => e.event === 'sent');
  const full = sent.find((e) => e.width >= profile.width && e.height >= profile.height);
  const estimateAt = (ms) => sent.filter((e) => e.at <= firstAt + ms && e.availableKbps).at(-1)?.availableKbps ?? null;
  const limitationAt = (ms) => sent.filter((e) => e.at <= firstAt + ms).at(-1)?.limitation ?? null;
  const seconds = receiverEvents.filter((e) => e.event === 'video' && e.t >= windowStart && e.t <= windowEnd)
    .map((e) => ({ width: e.width, height: e.height, fps: e.fps }));
  return {
    fullSizeMs: full ? Math.max(0, full.at - firstAt) : null,
    seconds,
    estimateKbps: [1000, 2000, 5000].map(estimateAt),
    limitation: limitationAt(1000),
  };
}

// "640×360 2 s, 1280×720 8 s": runs of one size, in order.
export function sizeRuns(seconds) {
  const runs = [];
  for (const s of seconds) {
    const size = `${s.width}×${s.height}`;
    if (runs.length && runs.at(-1).size === size) ++runs.at(-1).count;
    else runs.push({ size, count: 1 });
  }
  return runs.map((r) => `${r.size} ${r.count} s`).join(', ');
}

export function renderRampUpTable(results) {
  if (!results.length) return '';
  const lines = [
    '| Camera → receiver | Profile | First frame → full size (ms) | Size shown, second by second (first 10 s) | fps (mean / lowest second) | Camera\'s link estimate at 1 / 2 / 5 s (kbit/s) | Limitation at 1 s |',
    '|---|---|---|---|---|---|---|',
  ];
  for (const r of results) {
    if (r.error || !r.rampup) {
      lines.push(`| ${r.row.label} | ${r.row.quality} | failed: ${(r.error ?? 'no figures').replace(/\|/g, '/').slice(0, 160)} |||||`);
      continue;
    }
    const u = r.rampup;
    const fps = u.seconds.map((s) => s.fps);
    const mean = fps.length ? fps.reduce((a, b) => a + b, 0) / fps.length : null;
    lines.push(`| ${r.row.label} | ${r.row.quality} | ${u.fullSizeMs === null ? 'never' : fmt(u.fullSizeMs)} | ${sizeRuns(u.seconds) || '–'} | ${fmt(mean, 1)} / ${fps.length ? fmt(Math.min(...fps), 1) : '–'} | ${u.estimateKbps.map((v) => fmt(v)).join(' / ')} | ${u.limitation ?? '–'} |`);
  }
  return lines.join('\n');
}

// One row a result over a weak link, `cells` the figures after the profile;
// a failed row names its failure there.
function linkTable(results, columns, cells, linkName = (r) => r.row.link.name) {
  if (!results.length) return '';
  const header = ['Link', 'Camera → receiver', 'Profile', ...columns];
  const lines = [`| ${header.join(' | ')} |`, `|${header.map(() => '---').join('|')}|`];
  for (const r of results) {
    const figures = r.error ? [`failed: ${r.error.replace(/\|/g, '/').slice(0, 160)}`, ...columns.slice(1).map(() => '')]
      : cells(r);
    lines.push(`| ${[linkName(r), r.row.label, r.row.quality, ...figures].join(' | ')} |`);
  }
  return lines.join('\n');
}

const lostOrLate = (r) => `${fmt(r.lostOrLate)}${r.packetsLost ? ` (${r.packetsLost} packets)` : ''}`;

export function renderWeakTable(results) {
  return linkTable(results, ['Received fps', 'Latency p50 / p95 (ms)', 'Freezes > 200 ms', 'Lost or late'],
    (r) => [fmt(r.fps, 1), `${fmt(r.p50)} / ${fmt(r.p95)}`, fmt(r.freezes), lostOrLate(r)]);
}

// A delay added for the middle third of the window and taken away again:
// the median delay while it holds, and the worst and the median in the
// second after it is taken away (a buffer that grew to absorb it shows here).
export function summarizeDelayStep(receiverEvents, step, windowEnd) {
  const samplesBetween = (from, to) => receiverEvents
    .filter((e) => e.event === 'video' && e.t > from && e.t <= to).flatMap((e) => e.samples ?? []).sort((a, b) => a - b);
  const held = samplesBetween(step.upAt + 1000, step.downAt);
  const after = samplesBetween(step.downAt, Math.min(windowEnd, step.downAt + 2000));
  return { heldP50: percentile(held, 0.5), afterMax: after.at(-1) ?? null, afterP50: percentile(after, 0.5) };
}

// Random loss at several rates, each stack against itself: the picture's
// delay and its longest freeze, which is what a viewer sees of the loss.
export function renderLossTable(results) {
  return linkTable(results,
    ['Received fps', 'Latency p50 / p95 / max (ms)', 'Freezes > 200 ms', 'Longest freeze (ms)', 'Lost or late',
      'Chromium receiver: NACK / PLI / key frames'],
    (r) => [fmt(r.fps, 1), `${fmt(r.p50)} / ${fmt(r.p95)} / ${fmt(r.max)}`, fmt(r.freezes), fmt(r.longestFreezeMs),
      lostOrLate(r), r.requests ? `${fmt(r.requests.nacks)} / ${fmt(r.requests.plis)} / ${fmt(r.requests.keyFrames)}` : '–'],
    (r) => (r.step ? `${r.row.link.name} (held p50 ${fmt(r.step.heldP50)}; after: max ${fmt(r.step.afterMax)}, p50 ${fmt(r.step.afterP50)})`
      : r.row.link.name));
}

// The screen rows: every run as read off the screen, then each receiver over
// its rounds beside Chromium's at the same profile.
export function renderScreenTable(results) {
  if (!results.length) return '';
  const runs = [
    '| Round | Profile | Receiver | Capture → screen p50 / p95 / max (ms) | Frames shown/s (camera sent) | Longest gap (ms) | Receiver CPU (% of a core) | X server CPU | Load at start / end |',
    '|---|---|---|---|---|---|---|---|---|',
  ];
  for (const r of results) {
    if (r.error) {
      runs.push(`| ${r.row.round} | ${r.row.quality} | ${r.row.label} | failed: ${r.error.replace(/\|/g, '/').slice(0, 160)} ||||||`);
      continue;
    }
    const s = r.screen;
    runs.push(`| ${r.row.round} | ${r.row.quality} | ${r.row.label} | ${fmt(s.latencyMs.p50)} / ${fmt(s.latencyMs.p95)} / ${fmt(s.latencyMs.max)} | ${fmt(s.fps, 1)} (${fmt(r.sentFps, 1)}) | ${fmt(s.longestGapMs)} | ${fmt(r.rx.cpuPercent)} | ${fmt(r.x.cpuPercent)} | ${fmt(r.load[0], 1)} / ${fmt(r.load[1], 1)} |`);
  }
  const mean = (values) => (values.length ? values.reduce((a, b) => a + b, 0) / values.length : null);
  const groups = new Map();
  for (const r of results.filter((x) => !x.error)) {
    const key = `${r.row.quality}\t${r.row.label}`;
    if (!groups.has(key)) groups.set(key, []);
    groups.get(key).push(r);
  }
  const figures = (rs) => ({ p50: mean(rs.map((r) => r.screen.latencyMs.p50)), p95: mean(rs.map((r) => r.screen.latencyMs.p95)),
    fps: mean(rs.map((r) => r.screen.fps)), cpu: mean(rs.map((r) => r.rx.cpuPercent)), runs: rs.length });
  const summary = [
    '| Profile | Receiver | Runs | p50 / p95 (ms), mean of runs | Frames shown/s | Receiver CPU | p50 ÷ Chromium\'s | CPU ÷ Chromium\'s |',
    '|---|---|---|---|---|---|---|---|',
  ];
  for (const [key, rs] of groups) {
    const [quality, label] = key.split('\t');
    const f = figures(rs);
    const chromium = groups.get(`${quality}\tChromium <video>`);
    const c = chromium ? figures(chromium) : null;
    const ratio = (a, b) => (c && label !== 'Chromium <video>' && b ? fmt(a / b, 2) : '–');
    summary.push(`| ${quality} | ${label} | ${f.runs} | ${fmt(f.p50)} / ${fmt(f.p95)} | ${fmt(f.fps, 1)} | ${fmt(f.cpu)} % | ${ratio(f.p50, c?.p50)} | ${ratio(f.cpu, c?.cpu)} |`);
  }
  return `${runs.join('\n')}\n\n${summary.join('\n')}`;
}

// The A/V rows: per run and path, the beep's capture → heard, the flash's
// capture → shown, and their difference (positive: the sound comes late);
// then each path over its rounds beside Chromium's.
export function renderAvTable(results) {
  if (!results.length) return '';
  const range = (f) => (f.n ? `${fmt(f.p50)} (${fmt(f.p5)} … ${fmt(f.p95)})` : '–');
  const runs = [
    '| Round | Path | Flashes paired / sent (camera out of step) | Audio capture → heard p50 / p95 (ms) | Video capture → shown p50 / p95 (ms) | A/V offset p50 (p5 … p95), max \\|offset\\| (ms) | Camera\'s own beep offset p50 / max (ms) | Receiver CPU | Load at start / end |',
    '|---|---|---|---|---|---|---|---|---|',
  ];
  for (const r of results) {
    if (r.error) {
      runs.push(`| ${r.row.round} | ${r.row.label} | failed: ${r.error.replace(/\|/g, '/').slice(0, 160)} |||||||`);
      continue;
    }
    for (const p of r.paths) {
      const note = p.microphone === false ? ' (no microphone node: picture only)' : '';
      runs.push(`| ${r.row.round} | ${p.path}${note} | ${p.offset.n} / ${p.flashes} (${p.outOfStep}) | ${fmt(p.audio.p50)} / ${fmt(p.audio.p95)} | ${fmt(p.video.p50)} / ${fmt(p.video.p95)} | ${range(p.offset)}, ${fmt(p.offset.maxAbs)} | ${fmt(p.residual.p50, 1)} / ${fmt(p.residual.maxAbs, 1)} | ${fmt(r.rx.cpuPercent)} % | ${fmt(r.load[0], 1)} / ${fmt(r.load[1], 1)} |`);
    }
  }
  const mean = (values) => {
    const v = values.filter((x) => x !== null && x !== undefined);
    return v.length ? v.reduce((a, b) => a + b, 0) / v.length : null;
  };
  // A run where the camera kept its own step for fewer than half its
  // flashes measured a starved machine more than the receiver.
  const groups = new Map();
  let starved = 0;
  for (const r of results.filter((x) => !x.error)) {
    for (const p of r.paths) {
      if (!groups.has(p.path)) groups.set(p.path, []);
      if (p.offset.n * 2 >= p.flashes) groups.get(p.path).push(p);
      else ++starved;
    }
  }
  const figures = (ps) => ({ audio50: mean(ps.map((p) => p.audio.p50)), audio95: mean(ps.map((p) => p.audio.p95)),
    video50: mean(ps.map((p) => p.video.p50)), offset50: mean(ps.map((p) => p.offset.p50)),
    worst: Math.max(...ps.map((p) => p.offset.maxAbs ?? 0)), runs: ps.length });
  const chromium = groups.get('Chromium <video>')?.length ? figures(groups.get('Chromium <video>')) : null;
  const summary = [
    '| Path | Runs | Audio p50 / p95 (ms) | Video p50 (ms) | A/V offset p50 (ms) | Largest \\|offset\\| (ms) | Audio p50 ÷ Chromium\'s |',
    '|---|---|---|---|---|---|---|',
  ];
  for (const [path, ps] of groups) {
    if (!ps.length) continue;
    const f = figures(ps);
    const ratio = chromium && path !== 'Chromium <video>' && chromium.audio50 ? fmt(f.audio50 / chromium.audio50, 2) : '–';
    summary.push(`| ${path} | ${f.runs} | ${fmt(f.audio50)} / ${fmt(f.audio95)} | ${fmt(f.video50)} | ${fmt(f.offset50)} | ${fmt(f.worst)} | ${ratio} |`);
  }
  const note = starved ? `\n\nMeans of runs; ${starved} path run${starved > 1 ? 's' : ''} with fewer than half the flashes paired (a camera starved of CPU) left out.` : '\n\nMeans of runs.';
  return `${runs.join('\n')}\n\n${summary.join('\n')}${note}`;
}
