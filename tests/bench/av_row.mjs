// SPDX-License-Identifier: MIT
// The "av" rows: sound against picture, as a person in front of the receiver
// and an app reading its virtual devices get them. A camera flashes and beeps
// at the same capture instant once a second (av_source.js); in a private
// desktop sound session (sound_session.mjs) on one virtual X screen:
// - the Kestrova window (the real program, in clean preview) with the
//   camera page in Chromium as its phone; at the same time an app's reader of
//   Kestrova Camera and Kestrova Microphone (av_recorder.py);
// - Chromium → Chromium: a fullscreen <video> that plays both.
// The flash is read off the screen by the outside observer (its capture
// stamp), the beep at the speaker's monitor; all on the wall clock.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { beepOnsets, lumaFlashes, lumaVideo, pairFlash, soundBlocks, stampedVideo, summarizeFlashes } from './av_detect.mjs';
import { parseQuality } from './profiles.mjs';
import { freeDisplay, fullscreenButton, kestrovaSettings, onScreen, pairingLinkOnScreen, until } from './screen_row.mjs';
import { SoundSession, SPEAKERS } from './sound_session.mjs';

const SCREEN = { width: 1920, height: 1080 };
const FLASH_GREYS = [255, 215, 175];
export const CAMERA_NODE = 'kestrova-camera';
export const MICROPHONE_NODE = 'kestrova-microphone';
const RECORDER_PYTHON = '/usr/bin/python3';

// The camera stands for a phone, which has a processor of its own, and the
// observer and the recorder are the instruments: on a machine shared with
// other work they run ahead of it, so a late flash or beep is the receiver's
// doing. The receivers run as any program does.
const AHEAD = ['-n', '-10'];

// Chromium starts its processes in groups of their own and sets their
// priority itself, and Linux keeps a priority per thread: every thread of
// every process under `pid` is raised, as it stands now.
function raiseTree(pid) {
  const parents = new Map();
  for (const entry of readdirSync('/proc').filter((e) => /^\d+$/.test(e))) {
    try {
      // The command may hold spaces and parentheses: the fields follow the last ")".
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // gone meanwhile
    }
  }
  const tree = [pid];
  for (let i = 0; i < tree.length; ++i) {
    for (const [child, parent] of parents) if (parent === tree[i]) tree.push(child);
  }
  const threads = tree.flatMap((p) => {
    try {
      return readdirSync(`/proc/${p}/task`);
    } catch {
      return [];
    }
  });
  if (threads.length) spawnSync('renice', [...AHEAD, '-p', ...threads], { stdio: 'ignore' });
}

async function startKestrovaWindow(ctx, opts, nets, row, home, display, sound) {
  const { Peer, sleep } = ctx;
  const rxHome = join(home, 'rx');
  kestrovaSettings(opts.kestrovaUi, rxHome, [['preferredRole', 'receiver'], ['launchDirectly', 'true'],
    ['defaultTransport', 'wifi'], ['preferredNetworkInterface', 'wlan0'], ['quality', row.quality]]);
  // The sound goes where the product sends it by default (its audio sink
  // unset, whatever the caller's environment holds) unless --av-audio-sink
  // names another element.
  const receiver = new Peer('Kestrova window', nets.rx, opts.kestrovaUi, [], ['-u', 'KESTROVA_AUDIO_SINK',
    '-u', 'DBUS_SESSION_BUS_ADDRESS',
    ...sound.clientEnv(), `DISPLAY=${display}`, 'QT_QPA_PLATFORM=xcb', `XDG_CONFIG_HOME=${rxHome}`, `HOME=${rxHome}`,
    `XDG_DATA_HOME=${join(rxHome, 'data')}`, 'KESTROVA_STUN=',
    ...(opts.avAudioSink ? [`KESTROVA_AUDIO_SINK=${opts.avAudioSink}`] : [])]);
  await receiver.waitFor((e) => e.event === 'listening', 60000, 'listening receiver');
  const windowId = await until('Kestrova window', 10000, () => {
    const r = onScreen(display, 'xdotool', ['search', '--name', '^Kestrova$']);
    return r.status === 0 ? r.stdout.trim().split('\n')[0] : null;
  }, sleep);
  onScreen(display, 'xdotool', ['windowmove', windowId, '0', '0', 'windowsize', windowId,
    String(SCREEN.width), String(SCREEN.height)]);
  // The phone's browser code: the camera page's address.
  const link = await until('camera page address on the screen', 20000, () => {
    const text = pairingLinkOnScreen(display);
    return text?.startsWith('https://') ? text : null;
  }, sleep);
  return { receiver, link };
}

// Runs one path of the row; returns its readings.
export async function runAvRow(ctx, opts, nets, row) {
  const { Peer, CostMeter, sleep } = ctx;
  const profile = parseQuality(row.quality);
  const home = mkdtempSync(join(tmpdir(), 'kestrova-av-'));
  const n = freeDisplay();
  const display = `:${n}`;
  const peers = [];
  const loadAtStart = loadavg()[0];
  let sound = null;
  try {
    sound = new SoundSession(Peer, nets.rx, home);
    await sound.start(sleep);
    const xvfb = new Peer('Xvfb', nets.rx, 'Xvfb', [display, '-screen', '0', `${SCREEN.width}x${SCREEN.height}x24`,
      '-nolisten', 'tcp'], []);
    peers.push(xvfb);
    await until('X server', 10000, () => existsSync(`/tmp/.X11-unix/X${n}`), sleep);

    let receiver;
    let camera;
    if (row.receiver === 'chromium') {
      receiver = new Peer('Chromium window', nets.rx, process.execPath, [join(ctx.here, 'peer.mjs'), 'receive',
        '--address', ctx.rxAddress, '--quality', row.quality, '--screen', '--page', 'av_peer.html'],
      [...sound.clientEnv(), `DISPLAY=${display}`]);
      peers.push(receiver);
      const { link } = await receiver.waitFor((e) => e.event === 'pairing', 60000, 'pairing link');
      camera = new Peer('Chromium camera', nets.cam, 'nice', [...AHEAD, process.execPath, join(ctx.here, 'peer.mjs'),
        'send', link, '--quality', row.quality, '--page', 'av_peer.html'], []);
    } else {
      const started = await startKestrovaWindow(ctx, opts, nets, row, home, display, sound);
      receiver = started.receiver;
      peers.push(receiver);
      camera = new Peer('Chromium page camera', nets.cam, 'nice',
        [...AHEAD, process.execPath, join(ctx.here, 'page_camera.mjs'), started.link, '--av'], []);
    }
    peers.push(camera);
    await receiver.waitFor((e) => e.event === 'first-frame' || (e.event === 'video' && e.frames > 0), 60000,
      'first frame').catch((e) => {
      const status = camera.events.filter((ev) => ev.event === 'status').at(-1);
      throw new Error(`${e.message}; camera: ${status?.message ?? 'no status'}${camera.lastError()}`);
    });
    raiseTree(camera.pid);
    if (row.receiver !== 'chromium') {
      // Clean preview: the picture alone, filling the window.
      const button = await until('fullscreen button', 10000, () => fullscreenButton(display), sleep);
      onScreen(display, 'xdotool', ['mousemove', String(button.x), String(button.y), 'click', '1']);
    }
    // Past the start: the first seconds' ramp, the camera's beep alignment
    // and the receiver's lining up of sound and picture (Chromium's takes
    // some 15 s) settle before anything is counted.
    await sleep(opts.avWarmup * 1000);
    // Again: threads the camera started since.
    raiseTree(camera.pid);

    // An app reading the virtual devices, beside the speaker's monitor.
    const devices = row.receiver === 'chromium' ? [] : [['--video', CAMERA_NODE],
      ...(sound.hasNode(MICROPHONE_NODE) ? [['--audio', MICROPHONE_NODE]] : [])];
    const recorder = new Peer('sound and picture recorder', nets.rx, 'nice', [...AHEAD, RECORDER_PYTHON, '-u',
      join(ctx.here, 'av_recorder.py'), '--monitor', SPEAKERS, ...devices.flat()], sound.clientEnv());
    peers.push(recorder);
    await recorder.waitFor((e) => e.event === 'ready', 10000, 'recorder');
    const observer = new Peer('screen observer', nets.rx, 'nice', [...AHEAD, ctx.observer, '--seconds',
      String(opts.seconds), '--timeout', '20', '--source-widths', String(profile.width), '--frames'],
    [`DISPLAY=${display}`]);
    peers.push(observer);
    const located = await observer.waitFor((e) => e.event === 'located', 25000, 'stamp on the screen');
    const filling = Math.abs(located.block - (16 * SCREEN.width) / profile.width) < 0.01 && located.x < 16
      && located.y < 16;
    if (!filling) throw new Error(`the picture does not fill the screen (stamp at ${located.x},${located.y}, block ${located.block})`);
    const rxCost = new CostMeter(receiver, row.receiver !== 'chromium');
    rxCost.start();
    const summary = await observer.waitFor((e) => e.event === 'summary', (opts.seconds + 20) * 1000, 'observer summary');
    const rx = rxCost.finish();
    const graph = sound.describe();
    recorder.kill('SIGTERM');
    await recorder.exited;

    // Flashes painted while the screen was read, and every recording of them.
    const frames = observer.events.filter((e) => e.event === 'frame');
    const from = frames[0]?.stamp ?? Infinity;
    const to = frames.at(-1)?.stamp ?? -Infinity;
    const flashes = camera.events.filter((e) => e.event === 'flash' && e.stamp >= from && e.stamp <= to);
    const buffers = (node) => recorder.events.filter((e) => e.event === 'audio' && e.node === node);
    const heard = beepOnsets(soundBlocks(buffers(SPEAKERS), 'played'));
    const paths = [{ path: row.receiver === 'chromium' ? 'Chromium <video>' : 'Kestrova window',
      ...summarizeFlashes(flashes.map((f) => pairFlash(f, stampedVideo(frames), heard)), flashes) }];
    if (devices.length) {
      const pictures = lumaFlashes(recorder.events.filter((e) => e.event === 'frame' && e.node === CAMERA_NODE),
        FLASH_GREYS);
      const captured = beepOnsets(soundBlocks(buffers(MICROPHONE_NODE), 'captured'));
      paths.push({ path: 'Kestrova virtual devices', microphone: devices.length > 1,
        ...summarizeFlashes(flashes.map((f) => pairFlash(f, lumaVideo(pictures, profile.fps), captured)), flashes) });
    }
    // KBENCH_LOG_DIR keeps every reading, for looking into a run.
    if (process.env.KBENCH_LOG_DIR) {
      mkdirSync(process.env.KBENCH_LOG_DIR, { recursive: true });
      writeFileSync(join(process.env.KBENCH_LOG_DIR, `av-${row.receiver}-${row.round}.json`),
        JSON.stringify({ flashes, frames, recorder: recorder.events, heard }));
    }
    const errors = recorder.events.filter((e) => e.event === 'error').map((e) => `${e.node}: ${e.message}`);
    return { row, av: true, paths, screen: summary, rx, load: [loadAtStart, loadavg()[0]], errors,
      graph: graph.filter((g) => g.class?.startsWith('Stream/') || g.class?.startsWith('Audio/')
        || g.class?.startsWith('Video/')), flashesSent: camera.events.filter((e) => e.event === 'flash').length };
  } catch (e) {
    const picture = join(tmpdir(), `kestrova-av-failed-${row.receiver}-${row.round}.png`);
    onScreen(display, 'gst-launch-1.0', ['-q', 'ximagesrc', `display-name=${display}`, 'num-buffers=1', 'use-damage=false',
      '!', 'videoconvert', '!', 'pngenc', '!', 'filesink', `location=${picture}`]);
    throw new Error(`${e.message} (the screen: ${picture})`);
  } finally {
    for (const p of peers.reverse()) {
      // Only the Chromium peers read "quit"; the rest end on a signal.
      if (!p.name.startsWith('Chromium')) p.kill('SIGTERM');
      await p.stop();
    }
    await sound?.stop();
    rmSync(home, { recursive: true, force: true });
  }
}

// Chromium and the Kestrova window in turn, round after round, so both see
// the same load on a shared machine.
export function planAvRows(opts) {
  const rows = [];
  for (let round = 1; round <= opts.rounds; ++round) {
    for (const receiver of ['kestrova', 'chromium']) {
      rows.push({ label: receiver === 'chromium' ? 'Chromium → Chromium <video>' : 'Chromium page → Kestrova window',
        av: true, receiver, quality: opts.avProfile, round });
    }
  }
  return rows;
}

export function checkAvOptions(opts) {
  for (const [path, what] of [[opts.kestrovaUi, '--kestrova-ui (a build with the window)'],
    [opts.observer, '--observer (kestrova_screen_observer)'], [RECORDER_PYTHON, 'python3 with GStreamer\'s bindings']]) {
    if (!path || !existsSync(path)) throw new Error(`the av rows need ${what}`);
  }
}
