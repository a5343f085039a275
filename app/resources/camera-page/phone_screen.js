// SPDX-License-Identifier: MIT
// The phone's screen while the camera page streams: held on when the user
// asks (a phone that locks stops its camera) and turned as the receiver asks.
'use strict';

// The orientation modes a receiver may ask for, as the screen names them.
const SCREEN_ORIENTATIONS = { portrait: 'portrait-primary', landscape: 'landscape-primary',
  reversePortrait: 'portrait-secondary', reverseLandscape: 'landscape-secondary' };

// The screen's wake lock while one is held.
let wakeLock = null;

async function keepAwake(on) {
  if (!on) {
    await wakeLock?.release().catch(() => {});
    wakeLock = null;
    return;
  }
  wakeLock = await navigator.wakeLock.request('screen');
}

// The receiver asks for an orientation; a browser lets a page lock it only
// in some states (Chrome on Android in full screen), so this is a wish.
function followOrientation(mode) {
  const orientation = screen.orientation;
  if (!orientation) return;
  if (mode === 'auto') {
    try {
      orientation.unlock?.();
    } catch {
      // Nothing was locked.
    }
    return;
  }
  const type = SCREEN_ORIENTATIONS[mode];
  if (type && orientation.lock) orientation.lock(type).catch(() => {});
}
