// SPDX-License-Identifier: MIT
// The latency, frame-rate and cost benchmark: Kestrova beside Chromium's
// WebRTC (libwebrtc), and the two interop directions, each run between two
// network namespaces joined by a veth pair, one table at the end.
//   node bench.mjs [--kestrova PATH] [--seconds N] [--profiles 720p30,...]
//                  [--rows chromium,kestrova,interop,page,usb,rampup,weak,loss] [--json FILE] [--doc FILE]
//                  [--interop-profiles 720p30,1080p30]   (the interop, page, usb and rampup rows)
//                  [--loss-profile 720p30] [--losses 2,5,10,20]   (--losses 0: the delay step only)
//                  [--only 'Kestrova → Kestrova,5 % loss']   (rows whose link and label hold each text)
//                  [--rows screen --kestrova-ui PATH --observer PATH [--kestrova-before PATH] [--rounds 2]
//                   [--screen-profiles 720p30,1080p30,720p60] [--screen-receivers kestrova,chromium,before:gpu,...]]
//                  [--rows av --kestrova-ui PATH --observer PATH [--rounds 2] [--av-profile 720p30] [--av-warmup 15]
//                   [--av-audio-sink ELEMENT]]
// "rampup": a Chromium camera that keeps libwebrtc's default degradation
// (as phone apps do) joins `kestrova receive`: how soon it sends full size.
// "page": the receiver's own camera page in Chromium (a phone without the
// app), its camera a stamped canvas, joins `kestrova receive`.
// "usb": the same page through a stand-in USB cable (tests/e2e/usb): the
// receiver's `--transport usb` reverses its ports and opens the page with
// `am start`; beside the "page" row (Wi-Fi) when both are asked for.
// "weak": our camera to both receivers over a lossy or capped link.
// "loss": each stack to itself over random loss (the plain stamped picture),
// our camera to Chromium's NACKs and PLIs, and a 200 ms delay step.
// "screen": the Kestrova window and a Chromium window on one virtual screen,
// in turn, read off the screen by an outside observer (screen_row.mjs).
// "av": sound against picture, a flash and a beep captured together, at the
// Kestrova window, at its virtual devices and at Chromium's <video> (av_row.mjs).
// Needs root (namespaces). Nothing leaves the machine: no STUN, private
// addresses inside namespaces that are removed on every exit path.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { CostMeter } from './cost_meter.mjs';
import { NamespacePair, RX_ADDRESS } from './namespace_pair.mjs';
import { Peer, running } from './peer_process.mjs';
import { parseQuality } from './profiles.mjs';
import { machine, writeDocument } from './document.mjs';
import { summarize, summarizeRampUp, summarizeDelayStep, carriedInWindow, renderTable, renderRampUpTable, renderWeakTable,
  renderLossTable, renderScreenTable, renderUsbTable, renderAvTable } from './report.mjs';
import { checkScreenOptions, planScreenRows, runScreenRow } from './screen_row.mjs';
import { checkAvOptions, planAvRows, runAvRow } from './av_row.mjs';
import { UsbCable } from './usb_cable.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const TEST_CAMERA = '1280x720@30,1280x720@60,1920x1080@30,1920x1080@60';

function parseArgs(argv) {
  const opts = { kestrova: null, seconds: 10, profiles: ['720p30', '720p60', '1080p30', '1080p60'],
    rows: ['chromium', 'kestrova', 'interop', 'rampup'], json: null, doc: null, interopProfiles: ['720p30', '1080p30'],
    weakProfile: '1080p30', lossProfile: '720p30', losses: [2, 5, 10, 20], kestrovaUi: null, kestrovaBefore: null,
    observer: null, rounds: 2, screenProfiles: ['720p30', '1080p30', '720p60'], screenReceivers: ['kestrova', 'chromium'],
    avProfile: '720p30', avAudioSink: null, avWarmup: 15 };
  for (let i = 0; i < argv.length; ++i) {
    const v = argv[i + 1];
    switch (argv[i]) {
      case '--kestrova': opts.kestrova = v; ++i; break;
      case '--seconds': opts.seconds = Number(v); ++i; break;
      case '--profiles': opts.profiles = v.split(','); ++i; break;
      case '--interop-profiles': opts.interopProfiles = v.split(','); ++i; break;
      case '--weak-profile': opts.weakProfile = v; ++i; break;
      case '--loss-profile': opts.lossProfile = v; ++i; break;
      case '--losses': opts.losses = v.split(',').map(Number).filter((n) => n > 0); ++i; break;
      case '--rows': opts.rows = v.split(','); ++i; break;
      // Rows whose link and label hold each of these texts, e.g.
      // --only 'Kestrova → Kestrova,5 % loss'.
      case '--only': opts.only = v; ++i; break;
      case '--kestrova-ui': opts.kestrovaUi = v; ++i; break;
      case '--kestrova-before': opts.kestrovaBefore = v; ++i; break;
      case '--observer': opts.observer = v; ++i; break;
      case '--rounds': opts.rounds = Number(v); ++i; break;
      case '--screen-profiles': opts.screenProfiles = v.split(','); ++i; break;
      case '--screen-receivers': opts.screenReceivers = v.split(','); ++i; break;
      case '--av-profile': opts.avProfile = v; ++i; break;
      case '--av-audio-sink': opts.avAudioSink = v; ++i; break;
      case '--av-warmup': opts.avWarmup = Number(v); ++i; break;
      case '--json': opts.json = v; ++i; break;
      case '--doc': opts.doc = v; ++i; break;
      default: throw new Error(`unknown argument ${argv[i]}`);
    }
  }
  return opts;
}

// --- one row ----------------------------------------------------------------

function sleep(ms) {
  return new Promise((r) => setTimeout(r, ms));
}

// Engine settings the caller may set to compare runs.
function passThrough(names) {
  return names.filter((n) => process.env[n] !== undefined).map((n) => `${n}=${process.env[n]}`);
}

function kestrovaPeer(opts, name, ns, args, configHome, extraEnv = []) {
  return new Peer(name, ns, opts.kestrova, args, [
    ...extraEnv, `XDG_CONFIG_HOME=${configHome}`, `HOME=${configHome}`, 'KESTROVA_STUN=', `KESTROVA_TEST_CAMERA=${TEST_CAMERA}`,
    // No sound card in a namespace: received audio is decoded and dropped.
    'KESTROVA_TEST_MICROPHONE=1', 'KESTROVA_AUDIO_SINK=fakeaudiosink', 'QT_QPA_PLATFORM=offscreen',
    // Every frame's latency in the video lines, as the Chromium peer gives them.
    'KESTROVA_LATENCY_SAMPLES=1',
    ...passThrough(['KESTROVA_JITTER_MS', 'KESTROVA_VIDEO_CODECS', 'GST_DEBUG']),
    // One engine log per process, for looking into where the time goes.
    ...(process.env.GST_DEBUG_FILE ? [`GST_DEBUG_FILE=${process.env.GST_DEBUG_FILE}.${name.split(' ').at(-1)}`] : [])]);
}

function chromiumPeer(name, ns, args) {
  return new Peer(name, ns, process.execPath, [join(here, 'peer.mjs'), ...args], []);
}

// The receiver's own camera page in Chromium, as a phone without the app.
function pageCameraPeer(name, ns, browserLink) {
  return new Peer(name, ns, process.execPath, [join(here, 'page_camera.mjs'), browserLink], []);
}

const isFirstFrame = (ev) => ev.event === 'first-frame' || (ev.event === 'video' && ev.frames > 0);
const isAdmitted = (ev) => ev.event === 'admitted'
  || (ev.event === 'status' && ev.message === 'Phone found. Negotiating video…');

async function runRow(opts, nets, row) {
  const profile = parseQuality(row.quality);
  const home = mkdtempSync(join(tmpdir(), 'kestrova-bench-'));
  const peers = [];
  let cable = null;
  let result = null;
  try {
    let receiver;
    if (row.usb) {
      cable = new UsbCable(nets, home);
      await cable.start();
      receiver = kestrovaPeer(opts, 'kestrova receive', nets.rx,
        ['receive', '--transport', 'usb', '--json', '--quality', row.quality], join(home, 'rx'), cable.receiverEnv());
    } else if (row.receiver === 'kestrova') {
      receiver = kestrovaPeer(opts, 'kestrova receive', nets.rx,
        ['receive', '--json', '--interface', 'wlan0', '--quality', row.quality], join(home, 'rx'));
    } else {
      receiver = chromiumPeer('Chromium receiver', nets.rx, ['receive', '--address', RX_ADDRESS, '--quality', row.quality]);
    }
    peers.push(receiver);
    const pairing = await receiver.waitFor((e) => e.event === 'pairing', 60000, 'pairing link');

    let camera;
    if (row.camera === 'kestrova') {
      const camHome = join(home, 'cam');
      const set = spawnSync(opts.kestrova, ['settings', 'set', 'sendVideoEnabled', 'true'],
        { env: { ...process.env, XDG_CONFIG_HOME: camHome, HOME: camHome } });
      if (set.status !== 0) throw new Error(`kestrova settings set failed: ${set.stderr}`);
      // On a weak link the picture must be as busy as a real sensor's, or the
      // encoder needs a fraction of the rate and no cap or loss bites.
      camera = kestrovaPeer(opts, 'kestrova send', nets.cam, ['send', pairing.link, '--json'], camHome,
        row.link?.busy ? ['KESTROVA_TEST_CAMERA_PATTERN=snow'] : []);
    } else if (row.camera === 'page') {
      // Over USB the receiver has the phone's browser open the page; on Wi-Fi the user opens the address.
      const link = cable ? await cable.opened(60000) : pairing.browserLink;
      if (!link) throw new Error('the receiver serves no camera page');
      camera = pageCameraPeer('Chromium page camera', nets.cam, link);
    } else {
      camera = chromiumPeer('Chromium camera', nets.cam, ['send', pairing.link, '--quality', row.quality,
        ...(row.degradation ? ['--degradation', row.degradation] : [])]);
    }
    peers.push(camera);

    const admitted = await receiver.waitFor(isAdmitted, 60000, 'admission');
    const first = await receiver.waitFor(isFirstFrame, 30000, 'first frame').catch((e) => {
      // Either side may hold the reason.
      const status = camera.events.filter((ev) => ev.event === 'status').at(-1);
      throw new Error(`${e.message}; camera: ${status?.message ?? 'no status'}${camera.lastError()}`);
    });
    const rxCost = new CostMeter(receiver, row.receiver === 'kestrova');
    const camCost = new CostMeter(camera, row.camera === 'kestrova');
    rxCost.start();
    camCost.start();
    const windowStart = Date.now();
    // What crossed the veth, and the cable by port, in the window.
    const carriedAt = async () => ({ at: Date.now(), veth: nets.cameraLinkBytes(), tunnel: await cable?.carried() ?? null });
    const carriedBefore = await carriedAt();
    let step = null;
    if (row.link?.delayStepMs) {
      // A third clean, a third with the delay, a third clean again: how far
      // the picture falls behind, and how fast it catches up.
      const third = (opts.seconds * 1000) / 3;
      await sleep(third);
      await nets.setDelay(row.link.delayStepMs);
      step = { upAt: Date.now() };
      await sleep(third);
      await nets.setDelay(0);
      step.downAt = Date.now();
      await sleep(third);
    } else {
      await sleep(opts.seconds * 1000);
    }
    const windowEnd = Date.now();
    const carriedAfter = await carriedAt();
    const rx = rxCost.finish();
    const cam = camCost.finish();
    // Chromium peers report what the link carried (codec, losses, audio).
    const finals = {};
    for (const [side, peer, kind] of [['rx', receiver, row.receiver], ['cam', camera, row.camera]]) {
      if (kind !== 'chromium' && kind !== 'page') continue;
      peer.command('stats');
      finals[side] = await peer.waitFor((e) => e.event === 'final', 10000, 'final statistics').catch(() => null);
    }
    result = summarize({ row, profile, receiverEvents: receiver.events, admitted, first, windowStart, windowEnd,
      rx, cam, finals });
    result.carried = carriedInWindow(carriedBefore, carriedAfter);
    if (step) result.step = summarizeDelayStep(receiver.events, step, windowEnd);
    if (row.degradation) result.rampup = summarizeRampUp({ profile, first, windowStart, windowEnd,
      receiverEvents: receiver.events, cameraEvents: camera.events });
    // Every line both peers printed, for looking into a row (no tokens: links are left out).
    const lines = (p) => p.events.filter((e) => e.event !== 'pairing');
    result.events = { receiver: lines(receiver), camera: lines(camera) };
    return result;
  } finally {
    for (const p of peers.reverse()) await p.stop();
    // The cable's relay counts each connection as it closes: after the peers.
    const tunnel = await cable?.stop();
    if (result && tunnel) result.tunnel = tunnel;
    rmSync(home, { recursive: true, force: true });
  }
}

function plan(opts) {
  const rows = [];
  for (const quality of opts.profiles) {
    if (opts.rows.includes('chromium')) rows.push({ label: 'Chromium → Chromium', camera: 'chromium', receiver: 'chromium', quality });
    if (opts.rows.includes('kestrova')) rows.push({ label: 'Kestrova → Kestrova', camera: 'kestrova', receiver: 'kestrova', quality });
  }
  if (opts.rows.includes('interop')) {
    for (const quality of opts.interopProfiles) {
      rows.push({ label: 'Chromium camera → kestrova receive', camera: 'chromium', receiver: 'kestrova', quality });
      rows.push({ label: 'kestrova send → Chromium receiver', camera: 'kestrova', receiver: 'chromium', quality });
    }
  }
  if (opts.rows.includes('page') || opts.rows.includes('usb')) {
    // Kestrova's camera page in a browser, the way a phone without the app
    // streams: over the veth "Wi-Fi", and through the stand-in USB cable
    // right after it, so the two see the same load.
    for (const quality of opts.interopProfiles) {
      if (opts.rows.includes('page')) {
        rows.push({ label: 'Chromium page as camera → kestrova receive', camera: 'page', receiver: 'kestrova', quality });
      }
      if (opts.rows.includes('usb')) {
        rows.push({ label: 'Chromium page over USB → kestrova receive', camera: 'page', receiver: 'kestrova', quality, usb: true });
      }
    }
  }
  if (opts.rows.includes('rampup')) {
    for (const quality of opts.interopProfiles) {
      rows.push({ label: 'Chromium camera (default degradation) → kestrova receive', camera: 'chromium',
        receiver: 'kestrova', quality, degradation: 'default' });
    }
  }
  if (opts.rows.includes('weak')) {
    for (const link of [{ name: '2 % loss', lossPercent: 2, busy: true }, { name: '10 % loss', lossPercent: 10, busy: true },
      { name: '3 Mbit/s cap', capMbit: 3, busy: true }]) {
      rows.push({ label: 'Kestrova → Kestrova', camera: 'kestrova', receiver: 'kestrova', quality: opts.weakProfile, link });
      rows.push({ label: 'kestrova send → Chromium receiver', camera: 'kestrova', receiver: 'chromium',
        quality: opts.weakProfile, link });
    }
  }
  if (opts.rows.includes('loss')) {
    // The stamped plain camera, so every frame's delay can be read back.
    for (const lossPercent of opts.losses) {
      const link = { name: `${lossPercent} % loss`, lossPercent, loss: true };
      rows.push({ label: 'Kestrova → Kestrova', camera: 'kestrova', receiver: 'kestrova', quality: opts.lossProfile, link });
      rows.push({ label: 'Chromium → Chromium', camera: 'chromium', receiver: 'chromium', quality: opts.lossProfile, link });
      // Chromium's own NACKs and PLIs, answered by our camera.
      rows.push({ label: 'kestrova send → Chromium receiver', camera: 'kestrova', receiver: 'chromium',
        quality: opts.lossProfile, link });
    }
    const step = { name: '200 ms delay step', delayStepMs: 200, loss: true, relay: true };
    rows.push({ label: 'Kestrova → Kestrova', camera: 'kestrova', receiver: 'kestrova', quality: opts.lossProfile, link: step });
    rows.push({ label: 'Chromium → Chromium', camera: 'chromium', receiver: 'chromium', quality: opts.lossProfile, link: step });
  }
  // Interleaved: every receiver in turn at each profile, round after round,
  // so all of them see the same load on a shared machine.
  if (opts.rows.includes('screen')) rows.push(...planScreenRows(opts));
  if (opts.rows.includes('av')) rows.push(...planAvRows(opts));
  return rows;
}

async function main() {
  const opts = parseArgs(process.argv.slice(2));
  if (process.getuid() !== 0) throw new Error('the benchmark needs root for its network namespaces');
  const rows = plan(opts).filter((r) => opts.kestrova || r.av || (r.camera !== 'kestrova' && r.receiver !== 'kestrova' && !r.screen))
    .filter((r) => !opts.only || opts.only.split(',').every((t) => `${r.link?.name ?? ''} ${r.label}`.includes(t)));
  if (rows.some((r) => r.screen)) checkScreenOptions(opts);
  if (rows.some((r) => r.av)) checkAvOptions(opts);
  const screenContext = { Peer, CostMeter, sleep, kestrovaPeer, here, rxAddress: RX_ADDRESS, observer: opts.observer };
  const nets = new NamespacePair();
  const relayNets = rows.some((r) => r.link?.relay) ? new NamespacePair({ relay: true }) : null;
  const cleanup = () => {
    for (const p of running) p.kill('SIGKILL');
    nets.remove();
    relayNets?.remove();
  };
  process.on('exit', cleanup);
  for (const sig of ['SIGINT', 'SIGTERM', 'SIGHUP']) process.on(sig, () => process.exit(130));
  // The machine is shared: its load through the run goes into the document.
  const loads = [loadavg()[0]];
  const loadTimer = setInterval(() => loads.push(loadavg()[0]), 5000);
  nets.create();
  relayNets?.create();
  const results = [];
  for (const row of rows) {
    process.stderr.write(`Kestrova bench: ${row.label} ${row.quality}${row.round ? `, round ${row.round}` : ''}`
      + ` (load ${loadavg()[0].toFixed(1)})…\n`);
    try {
      if (row.link && !row.link.relay) nets.degrade(row.link);
      if (row.screen) results.push(await runScreenRow(screenContext, opts, nets, row));
      else if (row.av) results.push(await runAvRow(screenContext, opts, nets, row));
      else results.push(await runRow(opts, row.link?.relay ? relayNets : nets, row));
    } catch (e) {
      process.stderr.write(`Kestrova bench: ${row.label} ${row.quality} failed: ${e.message}\n`);
      results.push({ row, error: e.message });
    } finally {
      if (row.link && !row.link.relay) nets.restore();
    }
  }
  clearInterval(loadTimer);
  loads.push(loadavg()[0]);
  const screen = results.filter((r) => r.row.screen);
  const av = results.filter((r) => r.row.av);
  const others = results.filter((r) => !r.row.screen && !r.row.av);
  const plain = others.filter((r) => !r.row.degradation && !r.row.link);
  const table = [renderTable(plain), renderUsbTable(plain.filter((r) => r.row.camera === 'page')),
    renderRampUpTable(others.filter((r) => r.row.degradation)),
    renderWeakTable(others.filter((r) => r.row.link && !r.row.link.loss)),
    renderLossTable(others.filter((r) => r.row.link?.loss))].filter(Boolean).join('\n\n');
  const screenTable = renderScreenTable(screen);
  const avTable = renderAvTable(av);
  process.stdout.write(`${[others.length ? table : '', screenTable, avTable].filter(Boolean).join('\n\n')}\n`);
  if (opts.json) writeFileSync(opts.json, JSON.stringify(results, null, 1));
  // Each kind of row has its own place in the document; a run of one kind leaves the other's.
  if (opts.doc && others.length) writeDocument(opts.doc, table, machine(loads), opts.seconds);
  if (opts.doc && screen.length) writeDocument(opts.doc, screenTable, machine(loads), opts.seconds, 'screen');
  if (opts.doc && av.length) writeDocument(opts.doc, avTable, machine(loads), opts.seconds, 'av', opts.avWarmup);
  // The relay's pipes would keep Node running.
  cleanup();
}

main().catch((e) => {
  process.stderr.write(`Kestrova bench: ${e.stack ?? e}\n`);
  process.exit(1);
});
