// SPDX-License-Identifier: MIT
// The capture stamp Kestrova's test camera writes, so Chromium pages carry and
// read the same code: 48 blocks of 16×16 px along the top edge, white = 1,
// black = 0, most significant bit first; blocks 0–3 the marker 1,0,1,0,
// blocks 4–47 the capture wall-clock time in milliseconds (44 bits).
// A classic script (no modules) so the page and Node's self-check share it.
(function (root) {
  const BLOCK = 16;
  const BLOCKS = 48;
  const TIME_BITS = 44;
  const MARKER = [1, 0, 1, 0];

  // 44-bit values exceed JavaScript's 32-bit bitwise operators: use arithmetic.
  function bitsOf(ms) {
    const bits = MARKER.slice();
    let rest = Math.floor(ms) % 2 ** TIME_BITS;
    const time = [];
    for (let i = 0; i < TIME_BITS; ++i) {
      time.push(rest % 2);
      rest = Math.floor(rest / 2);
    }
    return bits.concat(time.reverse());
  }

  function write(ctx, ms) {
    bitsOf(ms).forEach((bit, block) => {
      ctx.fillStyle = bit ? '#fff' : '#000';
      ctx.fillRect(block * BLOCK, 0, BLOCK, BLOCK);
    });
  }

  // rgba: the top BLOCK rows of the frame, BLOCKS * BLOCK pixels wide.
  // Reads the middle 8×8 of each block, as compression blurs the edges.
  function read(rgba) {
    const width = BLOCKS * BLOCK;
    let ms = 0;
    for (let block = 0; block < BLOCKS; ++block) {
      let sum = 0;
      for (let row = 4; row < 12; ++row) {
        for (let col = 4; col < 12; ++col) {
          const i = (row * width + block * BLOCK + col) * 4;
          sum += 0.299 * rgba[i] + 0.587 * rgba[i + 1] + 0.114 * rgba[i + 2];
        }
      }
      const bit = sum / 64 >= 128 ? 1 : 0;
      if (block < MARKER.length) {
        if (bit !== MARKER[block]) return null;
      } else {
        ms = ms * 2 + bit;
      }
    }
    return ms;
  }

  root.KestrovaStamp = { BLOCK, BLOCKS, write, read };
})(globalThis);
