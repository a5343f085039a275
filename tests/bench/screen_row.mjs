// SPDX-License-Identifier: MIT
// The "screen" rows: what a person in front of the receiver sees. One virtual
// X screen of 1920×1080 in the receiver's namespace shows either the Kestrova
// window (the real program with its UI, in clean preview, resized to the
// screen) or a Chromium window whose <video> fills it; `kestrova send` with
// the test camera streams to it from the camera's namespace. The outside
// observer (kestrova_screen_observer) reads the capture stamp off the screen
// and says when each frame first showed; the receiver's CPU is read from /proc
// over the same window.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { parseQuality } from './profiles.mjs';

const SCREEN = { width: 1920, height: 1080 };

export function freeDisplay() {
  for (let n = 170; n < 230; ++n) {
    if (!existsSync(`/tmp/.X11-unix/X${n}`) && !existsSync(`/tmp/.X${n}-lock`)) return n;
  }
  throw new Error('no free X display number');
}

export function onScreen(display, command, args, input) {
  return spawnSync(command, args, { encoding: input === undefined ? 'utf8' : undefined, input,
    env: { ...process.env, DISPLAY: display }, maxBuffer: 64 * 2 ** 20 });
}

export async function until(what, timeoutMs, attempt, sleep) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = attempt();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`no ${what} within ${timeoutMs} ms`);
    await sleep(250);
  }
}

// The screen as X's 32-bit pixels (B, G, R, pad), through xwd.
function grabScreen(display) {
  const r = spawnSync('xwd', ['-root', '-silent'], { env: { ...process.env, DISPLAY: display }, maxBuffer: 64 * 2 ** 20 });
  if (r.status !== 0) return null;
  const b = r.stdout;
  const headerSize = b.readUInt32BE(0);
  const colours = b.readUInt32BE(76);
  return { pixels: b.subarray(headerSize + colours * 12), width: b.readUInt32BE(16), height: b.readUInt32BE(20),
    stride: b.readUInt32BE(48) };
}

// The stage's fullscreen button is the one filled accent-green circle in the
// toolbar under the picture: its middle, from the screen's pixels.
export function fullscreenButton(display) {
  const shot = grabScreen(display);
  if (!shot) return null;
  let sx = 0;
  let sy = 0;
  let n = 0;
  for (let y = Math.floor(shot.height * 0.8); y < shot.height; ++y) {
    for (let x = 0; x < shot.width * 0.75; ++x) {
      const i = y * shot.stride + x * 4;
      if (Math.abs(shot.pixels[i + 2] - 190) < 25 && Math.abs(shot.pixels[i + 1] - 242) < 15
        && Math.abs(shot.pixels[i] - 100) < 30) {
        sx += x;
        sy += y;
        ++n;
      }
    }
  }
  return n > 100 ? { x: Math.round(sx / n), y: Math.round(sy / n) } : null;
}

// The window's pairing link, read from its QR code as a phone would.
export function pairingLinkOnScreen(display) {
  const r = onScreen(display, 'gst-launch-1.0', ['-m', 'ximagesrc', `display-name=${display}`, 'num-buffers=2',
    'use-damage=false', '!', 'videoconvert', '!', 'zbar', '!', 'fakesink']);
  const m = /symbol=\(string\)"((?:[^"\\]|\\.)*)"/.exec(r.stdout ?? '');
  return m ? m[1].replace(/\\(.)/g, '$1') : null;
}

export function kestrovaSettings(binary, home, entries) {
  for (const [key, value] of entries) {
    const r = spawnSync(binary, ['settings', 'set', key, value], { env: { ...process.env, XDG_CONFIG_HOME: home, HOME: home } });
    if (r.status !== 0) throw new Error(`kestrova settings set ${key} failed: ${r.stderr}`);
  }
}

// ctx: { Peer, CostMeter, sleep, kestrovaPeer, rxAddress, observer } from bench.mjs.
export async function runScreenRow(ctx, opts, nets, row) {
  const { Peer, CostMeter, sleep } = ctx;
  const profile = parseQuality(row.quality);
  const home = mkdtempSync(join(tmpdir(), 'kestrova-screen-'));
  const n = freeDisplay();
  const display = `:${n}`;
  const peers = [];
  const loadAtStart = loadavg()[0];
  try {
    const xvfb = new Peer('Xvfb', nets.rx, 'Xvfb', [display, '-screen', '0', `${SCREEN.width}x${SCREEN.height}x24`,
      '-nolisten', 'tcp'], []);
    peers.push(xvfb);
    await until('X server', 10000, () => existsSync(`/tmp/.X11-unix/X${n}`), sleep);

    let receiver;
    let link;
    if (row.receiver === 'chromium') {
      receiver = new Peer('Chromium window', nets.rx, process.execPath, [join(ctx.here, 'peer.mjs'), 'receive',
        '--address', ctx.rxAddress, '--quality', row.quality, '--screen'], [`DISPLAY=${display}`]);
      peers.push(receiver);
      link = (await receiver.waitFor((e) => e.event === 'pairing', 60000, 'pairing link')).link;
    } else {
      const binary = row.receiver === 'before' ? opts.kestrovaBefore : opts.kestrovaUi;
      const rxHome = join(home, 'rx');
      // Straight to the receiver over Wi-Fi on the namespace's interface.
      kestrovaSettings(binary, rxHome, [['preferredRole', 'receiver'], ['launchDirectly', 'true'],
        ['defaultTransport', 'wifi'], ['preferredNetworkInterface', 'wlan0'], ['quality', row.quality]]);
      receiver = new Peer(`${row.receiver} window`, nets.rx, binary, [], ['-u', 'DBUS_SESSION_BUS_ADDRESS',
        `DISPLAY=${display}`, 'QT_QPA_PLATFORM=xcb', `XDG_CONFIG_HOME=${rxHome}`, `HOME=${rxHome}`,
        `XDG_DATA_HOME=${join(rxHome, 'data')}`, `XDG_RUNTIME_DIR=${rxHome}`, 'KESTROVA_STUN=',
        'KESTROVA_AUDIO_SINK=fakeaudiosink', ...(row.drawing ? [`KESTROVA_VIDEO_DRAWING=${row.drawing}`] : [])]);
      peers.push(receiver);
      await receiver.waitFor((e) => e.event === 'listening', 60000, 'listening receiver');
      const windowId = await until('Kestrova window', 10000, () => {
        const r = onScreen(display, 'xdotool', ['search', '--name', '^Kestrova$']);
        return r.status === 0 ? r.stdout.trim().split('\n')[0] : null;
      }, sleep);
      // No window manager: the window takes the geometry it is given.
      onScreen(display, 'xdotool', ['windowmove', windowId, '0', '0', 'windowsize', windowId,
        String(SCREEN.width), String(SCREEN.height)]);
      link = await until('pairing code on the screen', 20000, () => pairingLinkOnScreen(display), sleep);
    }

    const camHome = join(home, 'cam');
    kestrovaSettings(opts.kestrova, camHome, [['sendVideoEnabled', 'true']]);
    const camera = ctx.kestrovaPeer(opts, 'kestrova send', nets.cam, ['send', link, '--json'], camHome);
    peers.push(camera);
    await receiver.waitFor((e) => e.event === 'first-frame' || (e.event === 'video' && e.frames > 0), 60000,
      'first frame');

    if (row.receiver !== 'chromium') {
      // Clean preview: the picture alone, filling the window.
      const button = await until('fullscreen button', 10000, () => fullscreenButton(display), sleep);
      onScreen(display, 'xdotool', ['mousemove', String(button.x), String(button.y), 'click', '1']);
    }
    // Past the start: the encoder's first seconds and the window's first
    // layouts are not what a viewer watches.
    await sleep(2000);

    const observer = new Peer('screen observer', nets.rx, ctx.observer, ['--seconds', String(opts.seconds),
      '--timeout', '20', '--source-widths', String(profile.width)], [`DISPLAY=${display}`]);
    peers.push(observer);
    const located = await observer.waitFor((e) => e.event === 'located', 25000, 'stamp on the screen');
    const filling = Math.abs(located.block - (16 * SCREEN.width) / profile.width) < 0.01 && located.x < 16
      && located.y < 16;
    if (!filling) throw new Error(`the picture does not fill the screen (stamp at ${located.x},${located.y}, block ${located.block})`);
    const rxCost = new CostMeter(receiver, row.receiver !== 'chromium');
    const xCost = new CostMeter(xvfb, true);
    rxCost.start();
    xCost.start();
    const summary = await observer.waitFor((e) => e.event === 'summary', (opts.seconds + 20) * 1000, 'observer summary');
    const rx = rxCost.finish();
    const x = xCost.finish();
    const sent = camera.events.filter((e) => e.event === 'video' && e.t >= located.t && e.t <= summary.t);
    const sentFps = sent.length ? sent.reduce((a, e) => a + e.fps, 0) / sent.length : null;
    return { row, screen: summary, rx, x, sentFps, load: [loadAtStart, loadavg()[0]] };
  } catch (e) {
    // What the screen showed when the row failed, to look at.
    const picture = join(tmpdir(), `kestrova-screen-failed-${row.receiver}-${row.quality}-${row.round}.png`);
    onScreen(display, 'gst-launch-1.0', ['-q', 'ximagesrc', `display-name=${display}`, 'num-buffers=1', 'use-damage=false',
      '!', 'videoconvert', '!', 'pngenc', '!', 'filesink', `location=${picture}`]);
    throw new Error(`${e.message} (the screen: ${picture})`);
  } finally {
    for (const p of peers.reverse()) {
      // Only the Chromium peer and `kestrova send` read "quit"; the rest end on a signal.
      if (p.name !== 'kestrova send' && p.name !== 'Chromium window') p.kill('SIGTERM');
      await p.stop();
    }
    rmSync(home, { recursive: true, force: true });
  }
}

// Receivers for the screen rows: kestrova[:drawing], before[:drawing] (the
// program given with --kestrova-before, e.g. main's build), chromium.
export function planScreenRows(opts) {
  const rows = [];
  for (let round = 1; round <= opts.rounds; ++round) {
    for (const quality of opts.screenProfiles) {
      for (const receiver of opts.screenReceivers) {
        const [name, drawing] = receiver.split(':');
        const label = name === 'chromium' ? 'Chromium <video>' : `${name === 'before' ? 'before' : 'Kestrova'} window${drawing ? ` (${drawing})` : ''}`;
        rows.push({ label, screen: true, receiver: name, drawing: drawing ?? null, quality, round });
      }
    }
  }
  return rows;
}

export function checkScreenOptions(opts) {
  for (const [path, what] of [[opts.kestrovaUi, '--kestrova-ui (a build with the window)'],
    [opts.observer, '--observer (kestrova_screen_observer)']]) {
    if (!path || !existsSync(path)) throw new Error(`the screen rows need ${what}`);
  }
  if (opts.screenReceivers.some((r) => r.startsWith('before')) && !(opts.kestrovaBefore && existsSync(opts.kestrovaBefore))) {
    throw new Error('"before" receivers need --kestrova-before');
  }
}
