// SPDX-License-Identifier: MIT
// The A/V rows' readings: beep onsets in recorded sound, flashes in a
// picture's brightness, and every flash paired with its beep.
import { percentile } from './report.mjs';

// Below this a block counts as silence (of 32767); the beep is sent at half scale.
const SILENCE = 600;
// A beep starts only after this much silence: the beep's own 40 ms and the
// codec's tail after it never do.
const QUIET_MS = 150;
// How far past its first loud block a beep's peak is looked for.
const BEEP_SPAN_MS = 40;
// A flash whose beep left the camera further than this from its frame is
// left out: the camera page was too busy to keep its own step, and the
// reading of how far it missed is no better than that.
export const MAX_CAMERA_RESIDUAL_MS = 20;

// Each block of every buffer with the time its first sample was played or
// captured. A buffer's samples are one graph cycle of PipeWire, so the
// sample count since the first buffer is a clock; the buffer that arrived
// soonest after its cycle sets it against the wall clock. A cycle the graph
// missed (an overrun on a loaded machine) moves the count later for good,
// and no buffer arrives before its cycle: so each buffer takes the soonest
// of itself and the ones in the `windowMs` after it.
// Sound played (a sink's monitor) starts with its cycle; sound captured (a
// source) ends with it: its last sample is the newest, as an app that
// timestamps a microphone's buffers takes it.
export function soundBlocks(buffers, kind, windowMs = 500) {
  let count = 0;
  const cycles = buffers.map((b) => {
    const cycle = (1000 * count) / b.rate;
    count += b.samples;
    return cycle;
  });
  const blocks = [];
  buffers.forEach((b, i) => {
    let offset = Infinity;
    for (let j = i; j < buffers.length && buffers[j].at <= b.at + windowMs; ++j) {
      offset = Math.min(offset, buffers[j].at - cycles[j]);
    }
    const msPerSample = 1000 / b.rate;
    const cycleStart = offset + cycles[i];
    const start = kind === 'captured' ? cycleStart - b.samples * msPerSample : cycleStart;
    b.peaks.forEach((peak, k) => blocks.push({ at: start + k * b.block * msPerSample, peak,
      ms: Math.min(b.block, b.samples - k * b.block) * msPerSample }));
  });
  return blocks;
}

// When each beep started: the first block at a third of the beep's own peak
// after at least QUIET_MS of silence, so a codec's softer first milliseconds
// or a quieter playback level move the onset by no more than a block.
export function beepOnsets(blocks) {
  const onsets = [];
  let quietMs = QUIET_MS;
  for (let i = 0; i < blocks.length; ++i) {
    const b = blocks[i];
    if (b.peak < SILENCE) {
      quietMs += b.ms;
      continue;
    }
    if (quietMs >= QUIET_MS) {
      let peak = 0;
      for (let j = i; j < blocks.length && blocks[j].at < b.at + BEEP_SPAN_MS; ++j) peak = Math.max(peak, blocks[j].peak);
      let k = i;
      while (blocks[k].peak < peak / 3) ++k;
      onsets.push(blocks[k].at);
    }
    quietMs = 0;
  }
  return onsets;
}

// Flashes in a picture read for brightness only: the first bright frame
// after a dark one, and which of the flash's greys it was (a dropped first
// frame shows as the second grey, captured a frame later).
export function lumaFlashes(frames, greys) {
  const threshold = (greys.at(-1) + 40) / 2;
  const flashes = [];
  let dark = false;
  for (const f of frames) {
    if (f.luma < threshold) {
      dark = true;
      continue;
    }
    if (dark) {
      let index = 0;
      greys.forEach((g, i) => { if (Math.abs(f.luma - g) < Math.abs(f.luma - greys[index])) index = i; });
      flashes.push({ at: f.at, index });
    }
    dark = false;
  }
  return flashes;
}

// First of `times` (sorted) in [from, to), or null.
function firstIn(times, from, to, at = (t) => t) {
  return times.find((t) => at(t) >= from && at(t) < to) ?? null;
}

// One flash against the recordings. `flash`: the camera's report (stamp,
// residualMs: how much later than its frame the beep left the camera).
// `video(flash)`: {shownAt, capturedAt} of the frame that showed it, or null;
// `onsets`: beep onsets on the same clock. Audio latency counts from the
// beep's own capture, so the camera's residual is not the receiver's offset.
export function inStep(flash) {
  return flash.residualMs !== null && Math.abs(flash.residualMs) <= MAX_CAMERA_RESIDUAL_MS;
}

export function pairFlash(flash, video, onsets, windowMs = 900) {
  const shown = video(flash);
  const onset = inStep(flash) ? firstIn(onsets, flash.stamp - 100, flash.stamp + windowMs) : null;
  const audioMs = onset === null ? null : onset - (flash.stamp + flash.residualMs);
  const videoMs = shown ? shown.shownAt - shown.capturedAt : null;
  return { stamp: flash.stamp, audioMs, videoMs,
    offsetMs: audioMs !== null && videoMs !== null ? audioMs - videoMs : null };
}

// The window's picture as the screen observer read it: the frame carrying
// the flash's own stamp.
export function stampedVideo(frames) {
  const byStamp = new Map(frames.map((f) => [f.stamp, f.shownAt]));
  return (flash) => (byStamp.has(flash.stamp) ? { shownAt: byStamp.get(flash.stamp), capturedAt: flash.stamp } : null);
}

// A picture read for brightness: the first flash seen after the stamp, its
// capture put back by the frames of the flash it missed.
export function lumaVideo(flashes, fps, windowMs = 900) {
  return (flash) => {
    const seen = firstIn(flashes, flash.stamp, flash.stamp + windowMs, (f) => f.at);
    return seen ? { shownAt: seen.at, capturedAt: flash.stamp + (seen.index * 1000) / fps } : null;
  };
}

// p50 and the 5–95 % range of each figure over the paired flashes.
export function summarizeFlashes(pairs, flashes) {
  const figure = (key) => {
    const values = pairs.map((p) => p[key]).filter((v) => v !== null).sort((a, b) => a - b);
    return { n: values.length, p5: percentile(values, 0.05), p50: percentile(values, 0.5),
      p95: percentile(values, 0.95), maxAbs: values.length ? Math.max(...values.map(Math.abs)) : null };
  };
  const residuals = flashes.filter(inStep).map((f) => f.residualMs).sort((a, b) => a - b);
  return { flashes: flashes.length, outOfStep: flashes.filter((f) => !inStep(f)).length, audio: figure('audioMs'),
    video: figure('videoMs'), offset: figure('offsetMs'),
    residual: { p50: percentile(residuals, 0.5), maxAbs: residuals.length ? Math.max(...residuals.map(Math.abs)) : null } };
}
