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
    audio: finals.rx?.audioNegotiated ?? finals.cam?.audioNegotiated ?? null };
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
  if (video.length >= 2) {
    const a = video[0];
    const b = video.at(-1);
    const frames = b.frames - a.frames;
    const seconds = (b.t - a.t) / 1000;
    out.fps = frames / seconds;
    // Frames the profile's rate promised in that time and that did not arrive.
    out.lostOrLate = Math.max(0, Math.round(profile.fps * seconds - frames));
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
