// SPDX-License-Identifier: MIT
// One connection through the stand-in USB cable, joined at either end of it.

// Carries bytes both ways until both sides have ended. pipe() passes on each
// side's end (half-close) and waits for the slower side (backpressure); an
// error on either side ends both, as a pulled cable would. `closed` gets the
// bytes carried each way once both sides are closed.
export function joinSockets(near, far, closed = () => {}) {
  const counts = { out: 0, in: 0 };
  near.on('data', (chunk) => { counts.out += chunk.length; });
  far.on('data', (chunk) => { counts.in += chunk.length; });
  near.pipe(far);
  far.pipe(near);
  const end = () => {
    near.destroy();
    far.destroy();
  };
  near.on('error', end).on('close', end);
  far.on('error', end).on('close', end);
  let open = 2;
  const onClose = () => { if (--open === 0) closed(counts); };
  near.once('close', onClose);
  far.once('close', onClose);
}
