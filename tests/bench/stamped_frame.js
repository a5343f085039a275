// SPDX-License-Identifier: MIT
// One frame of the benchmark's Chromium cameras: a ball moving as the test
// camera's does (so the encoder has work), and the capture stamp written last.
// A classic script (no modules), beside stamp.js.
(function (root) {
  function paint(ctx, width, height, t) {
    const radius = Math.round(height / 12);
    ctx.fillStyle = '#202020';
    ctx.fillRect(0, 0, width, height);
    ctx.fillStyle = '#e0e0e0';
    ctx.beginPath();
    ctx.arc(width / 2 + Math.sin(t * 2.1) * (width / 2 - radius),
      height / 2 + Math.cos(t * 1.3) * (height / 2 - radius - 16), radius, 0, 2 * Math.PI);
    ctx.fill();
    root.KestrovaStamp.write(ctx, Date.now());
  }
  root.KestrovaFrame = { paint };
})(typeof window !== 'undefined' ? window : globalThis);
