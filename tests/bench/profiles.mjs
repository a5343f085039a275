// SPDX-License-Identifier: MIT
// The quality profiles the benchmark runs, by Kestrova's profile ids.
export function parseQuality(id) {
  const m = /^(720|1080)p(30|60)$/.exec(id ?? '');
  if (!m) throw new Error(`unknown quality ${id}`);
  const height = Number(m[1]);
  return { id, width: height === 720 ? 1280 : 1920, height, fps: Number(m[2]) };
}
