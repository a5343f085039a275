// SPDX-License-Identifier: MIT
// Kestrova Camera and Kestrova Microphone in a meeting app: a browser
// (Chromium with its PipeWire camera, Firefox ESR with its PipeWire pref)
// opens meeting_app_page.html, picks the two devices by the names it lists
// and holds them open while cameras come and go: the waiting picture and
// silence before any camera; the live picture and the camera's tone while
// `kestrova send` (the test camera's colour bars, and a 440 Hz tone for its
// microphone) streams; the camera leaving; a new one pairing; the quality
// changing. The page's one video track must deliver frames in every second
// of all that.
// Only turning Kestrova Camera off ends a reader's stream, and once it is
// on again the browser lists it again and a new getUserMedia gets frames.
// Runs in the receiver namespace of the private desktop session that
// meeting_app_run.sh made (its XDG_RUNTIME_DIR and session bus); the cameras
// run in the other namespace.
//   KESTROVA_MEETING_BROWSERS     "chromium firefox" (both) unless set
//   KESTROVA_MEETING_SCREENSHOTS  a folder for meeting-app-BROWSER.png
//   KESTROVA_MEETING_PHASE_SECONDS  how long each phase is watched (5)
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { launchChromium as launchChromiumQuietly, launchFirefox as launchFirefoxQuietly } from '../browser_launch.mjs';
import { Kestrova, log, mask } from '../kestrova_process.mjs';

const PROGRAM = process.env.KESTROVA_PROGRAM;
const CAM_NETNS = process.env.KESTROVA_CAM_NETNS;
const BROWSERS = (process.env.KESTROVA_MEETING_BROWSERS ?? 'chromium firefox').split(/[\s,]+/).filter(Boolean);
const CHROMIUM = process.env.KESTROVA_CHROMIUM ?? '/usr/bin/chromium';
const FIREFOX = process.env.KESTROVA_FIREFOX ?? '/usr/bin/firefox-esr';
const SCREENSHOTS = process.env.KESTROVA_MEETING_SCREENSHOTS ?? null;
const PHASE_SECONDS = Number(process.env.KESTROVA_MEETING_PHASE_SECONDS ?? 5);
const PAGE = pathToFileURL(fileURLToPath(new URL('meeting_app_page.html', import.meta.url))).href;

const CAMERA = 'Kestrova Camera';
const MICROPHONE = 'Kestrova Microphone';
const CAMERA_NODE = '"kestrova-camera"';
const MICROPHONE_NODE = '"kestrova-microphone"';
// The receiver's quality when it starts, and the one it is switched to.
const START_QUALITY = '1080p30';
const NEXT_QUALITY = '720p30';
// The test camera offers both.
const TEST_CAMERA = '1920x1080@30,1280x720@30';
// The test camera's microphone: audiotestsrc's sine, 440 Hz at volume 0.2.
const TONE_HZ = 440;

// What a loaded two-core machine still meets: a frame in every second
// (the waiting picture takes over half a second after the last live frame),
// and a few frames a second over a phase. No timings are asserted.
const MIN_FRAMES_PER_SECOND_WINDOW = 1;
const MIN_PHASE_FPS = 3;
// RMS of a block of samples: silence is digital zero; the tone, a sine at
// 0.2, is 0.141 and comes through Opus about so.
const SILENCE_RMS = 0.003;
const SOUND_RMS = 0.02;

const isStatus = (message) => (e) => e.event === 'status' && e.message === message;

// The session's PipeWire nodes as `pw-cli ls Node` prints them.
function nodes() {
  try {
    return execFileSync('pw-cli', ['ls', 'Node'], { encoding: 'utf8', timeout: 10000 });
  } catch {
    return '';
  }
}

// The session's graph as pw-dump tells it, shortly: each node's name and
// state, and each link's ends and state, for a failure to show.
function graph() {
  try {
    const objects = JSON.parse(execFileSync('pw-dump', { encoding: 'utf8', timeout: 10000 }));
    const names = new Map();
    const lines = [];
    for (const o of objects.filter((x) => x.type === 'PipeWire:Interface:Node')) {
      const props = o.info?.props ?? {};
      names.set(o.id, props['node.name'] ?? props['application.name'] ?? String(o.id));
      lines.push(`node ${o.id} ${names.get(o.id)} ${props['media.class'] ?? ''} ${o.info?.state ?? ''}`
        + `${o.info?.error ? ` (${o.info.error})` : ''}`);
    }
    for (const o of objects.filter((x) => x.type === 'PipeWire:Interface:Link')) {
      lines.push(`link ${names.get(o.info?.['output-node-id'])} -> ${names.get(o.info?.['input-node-id'])} `
        + `${o.info?.state ?? ''}${o.info?.error ? ` (${o.info.error})` : ''}`);
    }
    return lines.join('\n');
  } catch (e) {
    return `no graph: ${e.message}`;
  }
}

// Kestrova Microphone's own volume in the graph (1 unless a client set it).
function microphoneVolume() {
  try {
    const objects = JSON.parse(execFileSync('pw-dump', { encoding: 'utf8', timeout: 10000 }));
    const node = objects.find((o) => o.type === 'PipeWire:Interface:Node'
      && o.info?.props?.['node.name'] === 'kestrova-microphone');
    const props = node?.info?.params?.Props?.[0] ?? {};
    return JSON.stringify({ volume: props.volume, channelVolumes: props.channelVolumes, mute: props.mute });
  } catch (e) {
    return `unknown: ${e.message}`;
  }
}

async function waitForNode(name, listed, ms) {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    if (nodes().includes(name) === listed) return true;
    await sleep(250);
  }
  return false;
}

// A camera: `kestrova send` with the test camera and microphone, in the
// camera namespace, joining with `link`. It stands for another computer, so
// it gets a runtime folder of its own, not this desktop's PipeWire: a
// sending `kestrova` publishes a Kestrova Camera and Microphone too.
function cameraEnv(home) {
  const run = join(home, 'run');
  mkdirSync(run, { recursive: true, mode: 0o700 });
  // Colour bars under the moving square: plainly not the waiting picture.
  return [`XDG_RUNTIME_DIR=${run}`, `KESTROVA_TEST_CAMERA=${TEST_CAMERA}`, 'KESTROVA_TEST_CAMERA_PATTERN=smpte',
    'KESTROVA_TEST_MICROPHONE=1'];
}

function startCamera(home, link) {
  return new Kestrova('camera', ['send', link, '--json'], { netns: CAM_NETNS, home, env: cameraEnv(home) });
}

// --- browsers ------------------------------------------------------------------

// Chromium reads PipeWire cameras only with this feature, and then only
// through the Camera portal; its own permission prompt is answered yes.
function launchChromium() {
  return launchChromiumQuietly(CHROMIUM, ['--enable-features=WebRtcPipeWireCamera',
    '--autoplay-policy=no-user-gesture-required', '--host-resolver-rules=MAP * ~NOTFOUND']);
}

// Firefox ESR reads PipeWire cameras only with media.webrtc.camera.allow-pipewire
// (off by default in this ESR); no prompt, and sound without a gesture.
function launchFirefox(home) {
  return launchFirefoxQuietly(FIREFOX, home, {
    'media.webrtc.camera.allow-pipewire': true,
    'media.navigator.permission.disabled': true,
    'media.autoplay.default': 0,
    'media.autoplay.block-webaudio': false,
  });
}

const ENGINES = [
  { id: 'chromium', name: 'Chromium', launch: () => launchChromium() },
  { id: 'firefox', name: 'Firefox ESR', launch: (home) => launchFirefox(home) },
];

// --- watching the page ---------------------------------------------------------

// The page's frames from `from` (a page time) until now: per-second windows,
// the total, the rate, and the track's state.
async function framesSince(page, from) {
  return page.evaluate((start) => {
    const now = window.meeting.now();
    const { counts: windows, stalled } = window.meeting.windows(start, now);
    const frames = windows.reduce((a, b) => a + b, 0);
    // The rate is read over the seconds in which the page ran.
    const awake = windows.filter((_, i) => !stalled[i]);
    return { windows, stalled, frames, seconds: windows.length,
      fps: windows.length ? frames / windows.length : 0,
      awakeFps: awake.length ? awake.reduce((a, b) => a + b, 0) / awake.length : 0,
      state: window.meeting.state() };
  }, from);
}

const pageNow = (page) => page.evaluate(() => window.meeting.now());
const picture = (page) => page.evaluate(() => window.meeting.picture());
// How far apart two shrunk pictures are: the mean difference of their
// channels, 0 to 255.
const pictureDistance = (a, b) => a.reduce((sum, v, i) => sum + Math.abs(v - b[i]), 0) / a.length;
// A picture of another scene, and the same picture again (an encoder's
// round trip, a moving square) — apart from the bounds, both hold.
const OTHER_PICTURE = 20;
const SAME_PICTURE = 8;
const state = (page) => page.evaluate(() => window.meeting.state());
const levels = (page, from, to) => page.evaluate((a, b) => window.meeting.levels(a, b), from, to);

// What the receiver and the camera said lately, and the session's graph:
// for a failure to show.
function context(receiver, camera) {
  const recent = (p) => (p ? `${p.ended ? `(${p.ended}) ` : ''}${JSON.stringify(p.events.slice(-6).map(({ at, ...e }) => e))}`
    : 'none');
  return mask(`\nreceiver's last events ${recent(receiver)}\ncamera's last events ${recent(camera)}\n`
    + `graph:\n${graph()}\nreceiver's log:\n${receiver?.log ?? ''}\ncamera's log:\n${camera?.log ?? ''}`);
}

// Holds that the same live track delivered frames in every second from
// `from` on, and returns the phase's figures.
async function assertFramesThroughout(page, from, track, what, { receiver, camera } = {}) {
  const seen = await framesSince(page, from);
  const asleep = seen.stalled.filter(Boolean).length;
  const summary = `${what}: ${seen.frames} frames in ${seen.seconds} s (${seen.fps.toFixed(1)} fps), `
    + `per second [${seen.windows.map((n, i) => `${n}${seen.stalled[i] ? '*' : ''}`).join(' ')}]`
    + `${asleep ? ` (* the page itself stalled: a busy machine)` : ''}`;
  log(`[figures] ${summary}`);
  if (seen.windows.some((n) => n < MIN_FRAMES_PER_SECOND_WINDOW)) {
    log(`${what}: track ${JSON.stringify(seen.state)}${context(receiver, camera)}`);
  }
  assert.equal(seen.state.serial, track.serial, `${what}: the page opened another track`);
  assert.equal(seen.state.readyState, 'live', `${what}: the track is ${seen.state.readyState}`);
  if (track.audio) {
    assert.equal(seen.state.audio.serial, track.audio.serial, `${what}: the page opened another microphone`);
    assert.equal(seen.state.audio.readyState, 'live', `${what}: the microphone's track is ${seen.state.audio.readyState}`);
  }
  assert.ok(seen.seconds >= 2, `${what}: watched for ${seen.seconds} s only`);
  // Only seconds in which the page ran can show the camera failing; most of
  // the phase must be such seconds.
  assert.ok(asleep * 2 <= seen.seconds, `${what}: the page itself stalled for most of it: ${summary}`);
  const gaps = seen.windows.filter((n, i) => n < MIN_FRAMES_PER_SECOND_WINDOW && !seen.stalled[i]).length;
  assert.equal(gaps, 0, `${what}: seconds without a frame: ${summary}`);
  assert.ok(seen.awakeFps >= MIN_PHASE_FPS, `${what}: too few frames: ${summary}`);
  return seen;
}

// --- the scenario, in each browser -------------------------------------------------

for (const engine of ENGINES.filter((e) => BROWSERS.includes(e.id))) {
  describe(`a meeting app in ${engine.name}`, () => {
    let home;
    let receiver;
    let camera;
    let browser;
    let page;
    let track;
    // The waiting picture, shrunk, as the page first saw it.
    let waiting;
    const figures = [];

    before(async () => {
      home = mkdtempSync(join(tmpdir(), 'kestrova-meeting-'));
      for (const dir of ['receiver', 'camera']) mkdirSync(join(home, dir, 'data'), { recursive: true });
      execFileSync('env', ['-u', 'DBUS_SESSION_BUS_ADDRESS', `HOME=${join(home, 'camera')}`,
        `XDG_CONFIG_HOME=${join(home, 'camera', 'config')}`, `XDG_DATA_HOME=${join(home, 'camera', 'data')}`,
        ...cameraEnv(join(home, 'camera')), 'QT_QPA_PLATFORM=offscreen', PROGRAM, 'settings', 'set',
        'sendVideoEnabled', 'true']);
      receiver = new Kestrova('receiver', ['receive', '--json', '--interface', 'wlan0', '--quality', START_QUALITY],
        { home: join(home, 'receiver') });
      await receiver.waitFor((e) => e.event === 'pairing', 120000, 'pairing event');
      assert.ok(await waitForNode(CAMERA_NODE, true, 30000), `no Kestrova Camera node:\n${nodes()}`);
      browser = await engine.launch(home);
      page = await browser.newPage();
      await page.setViewport({ width: 690, height: 585 });
      page.on('pageerror', (e) => log(`page error: ${e}`));
      page.on('console', (m) => log(`page console: ${m.text()}`));
      await page.goto(PAGE);
      await page.waitForFunction(() => window.meeting !== undefined, { timeout: 30000 });
    });

    after(async () => {
      if (figures.length) log(`[figures] ${engine.name}: ${figures.join('; ')}`);
      log(`[figures] Kestrova Microphone's volume at the end: ${microphoneVolume()}`);
      await browser?.close().catch(() => {});
      await camera?.terminate();
      await receiver?.quit();
      if (home) rmSync(home, { recursive: true, force: true });
    });

    test('it opens Kestrova Camera and Kestrova Microphone by name: the waiting picture, and silence', async () => {
      assert.ok(await waitForNode(MICROPHONE_NODE, true, 30000), `no Kestrova Microphone node:\n${nodes()}`);
      // The browser learns of PipeWire cameras through the portal a moment
      // after it starts: until then it lists no camera at all.
      await page.waitForFunction(async () => (await window.meeting.devices()).some((d) => d.kind === 'videoinput'),
        { timeout: 30000, polling: 250 }).catch(async (e) => {
        throw new Error(`${e.message}: ${JSON.stringify(await page.evaluate(() => window.meeting.devices()))}`);
      });
      const opened = await page.evaluate((c, m) => window.meeting.open(c, m), CAMERA, MICROPHONE);
      log(`${engine.name} lists: ${opened.listed.map((d) => `${d.kind} "${d.label}"`).join(', ')}; asked `
        + `${opened.asked.length} times (${opened.asked.slice(0, 4).join('; ')})`);
      assert.equal(opened.error, null, `${opened.error}; asked: ${opened.asked.join('; ')}`);
      const named = (kind, label) => opened.listed.filter((d) => d.kind === kind && d.label === label).length;
      assert.equal(named('videoinput', CAMERA), 1, 'not one Kestrova Camera listed');
      assert.equal(named('audioinput', MICROPHONE), 1, 'not one Kestrova Microphone listed');
      track = await state(page);
      assert.equal(track.label, CAMERA);
      assert.equal(track.readyState, 'live');
      assert.equal(track.audio.label, MICROPHONE);
      log(`[figures] Kestrova Microphone's volume once opened: ${microphoneVolume()}`);
      const from = await pageNow(page);
      await sleep(PHASE_SECONDS * 1000);
      const seen = await assertFramesThroughout(page, from, track, 'the waiting picture', { receiver, camera });
      if (track.audio?.delivered !== undefined) {
        // Silence still flows: Chromium counts what the track delivered.
        const ms = seen.state.audio.deliveredMs - track.audio.deliveredMs;
        log(`[figures] the microphone delivered ${ms.toFixed(0)} ms of sound in ${seen.seconds} s before any camera`);
        assert.ok(ms > 1000, `the microphone delivered only ${ms} ms in ${seen.seconds} s`);
      }
      figures.push(`waiting ${seen.frames} frames ${seen.fps.toFixed(1)} fps at ${seen.state.width}×${seen.state.height}`);
      waiting = await picture(page);
      const heard = await levels(page, from, await pageNow(page));
      log(`[figures] the microphone before any camera: ${JSON.stringify(heard)}`);
      assert.ok(heard.count > 0, 'the page measured no sound at all');
      assert.ok(heard.maxRms < SILENCE_RMS, `not silence before any camera: ${JSON.stringify(heard)}`);
    });

    test('a camera joins: the same track goes on with the live picture, and the microphone carries its tone', async () => {
      const from = await pageNow(page);
      const mark = receiver.events.length;
      const pairing = receiver.events.filter((e) => e.event === 'pairing').at(-1);
      camera = startCamera(join(home, 'camera'), pairing.link);
      await receiver.waitFor(isStatus('Camera is live'), 60000, '"Camera is live"', { from: mark })
        .catch((e) => { throw new Error(`${e.message}${context(null, camera)}`); });
      await receiver.waitFor((e) => e.event === 'video' && e.frames > 0, 30000, 'video', { from: mark });
      const live = await pageNow(page);
      await sleep(PHASE_SECONDS * 1000);
      const seen = await assertFramesThroughout(page, from, track, 'a camera joining', { receiver, camera });
      figures.push(`joining ${seen.frames} frames ${seen.fps.toFixed(1)} fps`);
      const apart = pictureDistance(waiting, await picture(page));
      log(`[figures] the live picture differs from the waiting one by ${apart.toFixed(1)}`);
      assert.ok(apart > OTHER_PICTURE, `the track still shows the waiting picture (${apart.toFixed(1)} apart)`);
      const heard = await levels(page, live + 1000, await pageNow(page));
      log(`[figures] the microphone with a live camera: ${JSON.stringify(heard)}`);
      assert.ok(heard.meanRms > SOUND_RMS, `no sound from the live camera: ${JSON.stringify(heard)}\n${graph()}`);
      assert.ok(Math.abs(heard.peakHz - TONE_HZ) <= 30, `not the camera's ${TONE_HZ} Hz tone: ${JSON.stringify(heard)}`);
      figures.push(`tone RMS ${heard.meanRms.toFixed(3)} at ${heard.peakHz} Hz`);
      if (SCREENSHOTS) {
        mkdirSync(SCREENSHOTS, { recursive: true });
        await page.evaluate((text) => window.meeting.showFigures(text), `${CAMERA}: ${seen.state.width}×`
          + `${seen.state.height}, ${seen.fps.toFixed(0)} frames a second · ${MICROPHONE}: live`);
        await page.screenshot({ path: join(SCREENSHOTS, `meeting-app-${engine.id}.png`) });
      }
    });

    test('the camera leaves: frames keep coming on the same track, and the microphone falls silent', async () => {
      const from = await pageNow(page);
      const mark = receiver.events.length;
      await camera.terminate();
      await receiver.waitFor(isStatus('Phone disconnected. Ready to pair again.'), 30000, 'the camera gone',
        { from: mark });
      const gone = await pageNow(page);
      await sleep(PHASE_SECONDS * 1000);
      const seen = await assertFramesThroughout(page, from, track, 'the camera leaving', { receiver, camera });
      figures.push(`leaving ${seen.frames} frames ${seen.fps.toFixed(1)} fps`);
      const apart = pictureDistance(waiting, await picture(page));
      log(`[figures] after the camera left, the picture differs from the waiting one by ${apart.toFixed(1)}`);
      assert.ok(apart < SAME_PICTURE, `the waiting picture is not back (${apart.toFixed(1)} apart)`);
      const heard = await levels(page, gone + 1500, await pageNow(page));
      log(`[figures] the microphone after the camera left: ${JSON.stringify(heard)}`);
      assert.ok(heard.maxRms < SILENCE_RMS, `not silence after the camera left: ${JSON.stringify(heard)}`);
    });

    test('a new camera pairs: frames keep coming on the same track', async () => {
      const from = await pageNow(page);
      const mark = receiver.events.length;
      const pairing = await receiver.waitFor((e) => e.event === 'pairing', 30000, 'a new pairing event',
        { from: receiver.events.findLastIndex(isStatus('Phone disconnected. Ready to pair again.')) });
      camera = startCamera(join(home, 'camera'), pairing.link);
      await receiver.waitFor(isStatus('Camera is live'), 60000, '"Camera is live" again', { from: mark })
        .catch((e) => { throw new Error(`${e.message}${context(null, camera)}`); });
      const live = await pageNow(page);
      await sleep(PHASE_SECONDS * 1000);
      const seen = await assertFramesThroughout(page, from, track, 'a new camera pairing', { receiver, camera });
      figures.push(`re-pairing ${seen.frames} frames ${seen.fps.toFixed(1)} fps`);
      const apart = pictureDistance(waiting, await picture(page));
      assert.ok(apart > OTHER_PICTURE, `the new camera's picture does not reach the track (${apart.toFixed(1)} apart)`);
      const heard = await levels(page, live + 1000, await pageNow(page));
      log(`[figures] the microphone with the new camera: ${JSON.stringify(heard)}`);
      assert.ok(heard.meanRms > SOUND_RMS, `no sound from the new camera: ${JSON.stringify(heard)}`);
    });

    test(`quality ${NEXT_QUALITY}: frames keep coming on the same track`, async () => {
      const from = await pageNow(page);
      const mark = receiver.events.length;
      receiver.command(`quality ${NEXT_QUALITY}`);
      await receiver.waitFor((e) => e.event === 'video' && e.quality === NEXT_QUALITY && e.frames > 0
        && e.width === 1280 && e.height === 720, 60000, `video at ${NEXT_QUALITY}`, { from: mark });
      await sleep(PHASE_SECONDS * 1000);
      const seen = await assertFramesThroughout(page, from, track, `the quality changing to ${NEXT_QUALITY}`,
        { receiver, camera });
      const apart = pictureDistance(waiting, await picture(page));
      assert.ok(apart > OTHER_PICTURE, `the picture at ${NEXT_QUALITY} does not reach the track (${apart.toFixed(1)} apart)`);
      // The node keeps the format it was turned on with: the browser's
      // track goes on at the size it opened at.
      log(`[figures] the track at ${NEXT_QUALITY}: ${JSON.stringify(seen.state.settings)}, first opened at `
        + `${JSON.stringify(track.settings)}`);
      figures.push(`quality ${seen.frames} frames ${seen.fps.toFixed(1)} fps at ${seen.state.width}×${seen.state.height}`);
    });

    test('Kestrova Camera off ends the reader\'s stream; on again, the browser lists it and opens it anew', async () => {
      const before = await state(page);
      const mark = receiver.events.length;
      receiver.command('virtual-camera off');
      const off = await receiver.waitFor((e) => e.event === 'virtualCamera', 30000, 'virtualCamera event',
        { from: mark });
      assert.equal(off.enabled, false, JSON.stringify(off));
      assert.ok(await waitForNode(CAMERA_NODE, false, 30000),
        mask(`Kestrova Camera is still listed: ${JSON.stringify(off)}\n${nodes()}\n${receiver.log}`));
      // A fresh look at the browser's device list no longer names it.
      // (Whether the browser also fires "devicechange" is reported, not
      // held: Chromium fires none for a PipeWire camera.)
      await page.waitForFunction(async (name) => !(await window.meeting.devices())
        .some((d) => d.kind === 'videoinput' && d.label === name), { timeout: 30000, polling: 500 }, CAMERA)
        .catch(async (e) => {
          throw new Error(`${e.message}: the browser still lists Kestrova Camera: ${JSON.stringify(await state(page))}`);
        });
      // Whatever the engine makes of its track: it ends, or stays "live"
      // and delivers nothing.
      await sleep(1000);
      const stopped = await pageNow(page);
      await sleep(3000);
      const after = await framesSince(page, stopped);
      const fate = `${after.state.readyState}${after.state.ended ? ' (ended event)' : ''}, muted ${after.state.muted}, `
        + `${after.frames} frames in ${after.seconds} s; devicechange events ${after.state.deviceChanges - before.deviceChanges}`;
      log(`[figures] ${engine.name}'s track after Kestrova Camera went off: ${fate}`);
      assert.equal(after.state.serial, track.serial);
      assert.ok(after.state.readyState === 'ended' || after.frames === 0, `the old track goes on: ${fate}`);
      figures.push(`off: the old track ${fate}`);

      const markOn = receiver.events.length;
      const changes = after.state.deviceChanges;
      receiver.command('virtual-camera on');
      const on = await receiver.waitFor((e) => e.event === 'virtualCamera', 30000, 'virtualCamera event',
        { from: markOn });
      assert.equal(on.enabled, true, JSON.stringify(on));
      assert.ok(await waitForNode(CAMERA_NODE, true, 30000), `Kestrova Camera is not listed again:\n${nodes()}`);
      // A fresh look at the browser's own list names it again.
      await page.waitForFunction(async (name) => (await window.meeting.devices())
        .some((d) => d.kind === 'videoinput' && d.label === name), { timeout: 30000, polling: 500 }, CAMERA)
        .catch(async (e) => {
        throw new Error(`${e.message}: the browser does not list Kestrova Camera again: `
          + `${JSON.stringify(await page.evaluate(() => window.meeting.devices()))}`);
      });
      log(`[figures] ${engine.name}: devicechange events while Kestrova Camera came back: `
        + `${(await state(page)).deviceChanges - changes}`);
      const opened = await page.evaluate((c) => window.meeting.open(c, null), CAMERA);
      assert.equal(opened.error, null, opened.error);
      const reopened = await state(page);
      assert.notEqual(reopened.serial, track.serial);
      assert.equal(reopened.label, CAMERA);
      const from = await pageNow(page);
      await sleep(PHASE_SECONDS * 1000);
      const seen = await assertFramesThroughout(page, from, reopened, 'Kestrova Camera on again, opened anew',
        { receiver, camera });
      figures.push(`on again ${seen.frames} frames ${seen.fps.toFixed(1)} fps`);
    });

    test('Kestrova Microphone off ends the reader\'s sound; on again, the browser lists it and it carries the tone',
      async () => {
        const opened = await state(page);
        const from = await pageNow(page);
        const mark = receiver.events.length;
        receiver.command('virtual-microphone off');
        const off = await receiver.waitFor((e) => e.event === 'virtualMicrophone', 30000, 'virtualMicrophone event',
          { from: mark });
        assert.equal(off.enabled, false, JSON.stringify(off));
        assert.ok(await waitForNode(MICROPHONE_NODE, false, 30000),
          mask(`Kestrova Microphone is still listed: ${JSON.stringify(off)}\n${nodes()}\n${receiver.log}`));
        await page.waitForFunction(async (name) => !(await window.meeting.devices())
          .some((d) => d.kind === 'audioinput' && d.label === name), { timeout: 30000, polling: 500 }, MICROPHONE)
          .catch(async (e) => {
            throw new Error(`${e.message}: the browser still lists Kestrova Microphone: `
              + `${JSON.stringify(await page.evaluate(() => window.meeting.devices()))}`);
          });
        await sleep(1000);
        const quiet = await pageNow(page);
        await sleep(2000);
        const heard = await levels(page, quiet, await pageNow(page));
        const after = await state(page);
        const fate = `${after.audio.readyState}${after.audio.ended ? ' (ended event)' : ''}, muted `
          + `${after.audio.muted}, RMS ${(heard.maxRms ?? 0).toFixed(3)} at most`;
        log(`[figures] ${engine.name}'s microphone track after Kestrova Microphone went off: ${fate}`);
        figures.push(`microphone off: the old track ${fate}`);
        assert.ok(after.audio.readyState === 'ended' || !(heard.maxRms >= SILENCE_RMS),
          `the old microphone track goes on sounding: ${fate}`);

        const markOn = receiver.events.length;
        receiver.command('virtual-microphone on');
        const on = await receiver.waitFor((e) => e.event === 'virtualMicrophone', 30000, 'virtualMicrophone event',
          { from: markOn });
        assert.equal(on.enabled, true, JSON.stringify(on));
        assert.ok(await waitForNode(MICROPHONE_NODE, true, 30000), `Kestrova Microphone is not listed again:\n${nodes()}`);
        await page.waitForFunction(async (name) => (await window.meeting.devices())
          .some((d) => d.kind === 'audioinput' && d.label === name), { timeout: 30000, polling: 500 }, MICROPHONE)
          .catch(async (e) => {
            throw new Error(`${e.message}: the browser does not list Kestrova Microphone again: `
              + `${JSON.stringify(await page.evaluate(() => window.meeting.devices()))}`);
          });
        const again = await page.evaluate((m) => window.meeting.open(null, m), MICROPHONE);
        assert.equal(again.error, null, again.error);
        const reopened = await state(page);
        assert.notEqual(reopened.audio.serial, opened.audio.serial);
        assert.equal(reopened.audio.label, MICROPHONE);
        const listen = await pageNow(page);
        await sleep(3000);
        const tone = await levels(page, listen + 1000, await pageNow(page));
        log(`[figures] the microphone opened anew, the camera still live: ${JSON.stringify(tone)}`);
        assert.ok(tone.meanRms > SOUND_RMS, `no sound from the microphone opened anew: ${JSON.stringify(tone)}`);
        // The camera's track went on all the while.
        const seen = await assertFramesThroughout(page, from, { ...opened, audio: null },
          'the camera while Kestrova Microphone went off and on', { receiver, camera });
        figures.push(`microphone on again: RMS ${tone.meanRms.toFixed(3)}; camera ${seen.fps.toFixed(1)} fps throughout`);
      });

    test('the receiver lived through it all', () => {
      assert.equal(receiver.ended, null, mask(`the receiver ${receiver.ended}:\n${receiver.log}`));
    });
  });
}
