// SPDX-License-Identifier: MIT
// One connection through the stand-in USB cable, joined at either end of it.

// Carries bytes both ways until both sides have ended. pipe() passes on each
// side's end (half-close) and waits for the slower side (backpressure). A
// side that closes lets the other finish writing what it holds before it
// closes too, as ADB closes a stream; an error on either side ends both at
// once, as a pulled cable would. `closed` gets the bytes carried each way
// once both sides are closed.
export function joinSockets(near, far, closed = () => {}) {
  const counts = { out: 0, in: 0 };
  near.on('data', (chunk) => { counts.out += chunk.length; });
  far.on('data', (chunk) => { counts.in += chunk.length; });
  near.pipe(far);
  far.pipe(near);
  const broken = () => {
    near.destroy();
    far.destroy();
  };
  near.on('error', broken);
  far.on('error', broken);
  const drain = (other) => {
    if (other.destroyed) return;
    other.end();
    if (other.writableFinished) other.destroy();
    else other.once('finish', () => other.destroy());
  };
  let open = 2;
  const onClose = () => { if (--open === 0) closed(counts); };
  near.once('close', () => { drain(far); onClose(); });
  far.once('close', () => { drain(near); onClose(); });
}
