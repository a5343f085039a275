// SPDX-License-Identifier: MIT
// The camera half of a Kestrova session, in a phone's browser: opens the
// camera and microphone, joins the receiver's signalling with the one-time
// token from this page's address, answers the receiver's offer and streams.
'use strict';

// The receiver's quality profiles, lowest demand first, as in the app.
const PROFILES = [
  { id: '720p30', width: 1280, height: 720, fps: 30 },
  { id: '720p60', width: 1280, height: 720, fps: 60 },
  { id: '1080p30', width: 1920, height: 1080, fps: 30 },
  { id: '1080p60', width: 1920, height: 1080, fps: 60 },
];
const DEFAULT_PROFILE = '1080p30';
const LEGACY_IDS = { '720p': '720p30', '1080p': '1080p30', '4K': '1080p30', '4k30': '1080p30', '4k60': '1080p30' };

const STATUS = {
  starting: 'Starting the camera…',
  permissions: 'Camera and microphone permissions are required for streaming.',
  connecting: 'Connecting securely…',
  reopening: 'Reopening the camera…',
  live: 'Live to receiver',
  connectFailed: 'Could not connect to the receiver.',
  sessionFailed: 'The video session could not start.',
  interrupted: 'The video link was interrupted.',
  receiverGone: 'Receiver disconnected.',
};
const LINK_LOST = 'Local network connection lost';

const page = {
  token: null,
  quality: DEFAULT_PROFILE,
  front: false,
  micOn: true,
  stream: null,
  pc: null,
  ws: null,
  opened: false,
  remoteSet: false,
  pendingCandidates: [],
  wakeLock: null,
  generation: 0,
};

const el = (id) => document.getElementById(id);

function profileFor(id) {
  const resolved = LEGACY_IDS[id] ?? id;
  return PROFILES.find((p) => p.id === resolved) ?? PROFILES.find((p) => p.id === DEFAULT_PROFILE);
}

// The profile itself, then every lower one, best first.
function fallbackChain(profile) {
  return PROFILES.slice(0, PROFILES.indexOf(profile) + 1).reverse();
}

function setStatus(phase, message, error) {
  document.body.dataset.phase = phase;
  el('status').textContent = message;
  const errorText = el('error');
  errorText.hidden = !error;
  errorText.textContent = error ?? '';
}

// The token comes in the fragment, which the browser never sends; it leaves
// the address bar at once, so a bookmark or a shared screenshot cannot hold it.
function readAddress() {
  const params = new URLSearchParams(location.hash.slice(1));
  page.token = params.get('token');
  page.quality = profileFor(params.get('quality')).id;
  history.replaceState(null, '', location.pathname);
}

// --- camera -----------------------------------------------------------------

function constraints(profile) {
  return {
    video: {
      width: { exact: profile.width },
      height: { exact: profile.height },
      // Ideal, not required: a camera that gives 30 where 60 was asked still
      // streams at the profile's size, as many phone cameras do.
      frameRate: { ideal: profile.fps },
      facingMode: { ideal: page.front ? 'user' : 'environment' },
    },
    audio: { echoCancellation: true, noiseSuppression: true },
  };
}

class PermissionRefused extends Error {}

// Opens the camera at `start` or, when the device refuses it, at each lower
// profile in turn. A refused permission ends the walk: no profile cures it.
async function openCamera(start) {
  let lastFailure = null;
  for (const profile of fallbackChain(start)) {
    try {
      const stream = await navigator.mediaDevices.getUserMedia(constraints(profile));
      page.quality = profile.id;
      el('quality').value = profile.id;
      return stream;
    } catch (e) {
      if (e && (e.name === 'NotAllowedError' || e.name === 'SecurityError')) throw new PermissionRefused(e.message);
      lastFailure = e;
    }
  }
  throw new Error(`No supported camera profile was found: ${describe(lastFailure)}`);
}

function describe(e) {
  if (!e) return 'unknown error';
  return e.message ? `${e.name}: ${e.message}` : String(e.name ?? e);
}

function showPreview(stream) {
  const preview = el('preview');
  preview.srcObject = new MediaStream(stream.getVideoTracks());
  // The front camera is shown as a mirror, the way people expect to see
  // themselves; the back camera shows the world as it is.
  const facing = stream.getVideoTracks()[0]?.getSettings().facingMode;
  preview.classList.toggle('mirrored', facing ? facing === 'user' : page.front);
}

function stopStream() {
  page.stream?.getTracks().forEach((t) => t.stop());
  page.stream = null;
}

// A new camera stream goes onto the running peer in place of the old one;
// the receiver reads the new size from the stream itself.
async function replaceStream(stream) {
  page.stream = stream;
  stream.getAudioTracks().forEach((t) => { t.enabled = page.micOn; });
  showPreview(stream);
  if (!page.pc) return;
  for (const sender of page.pc.getSenders()) {
    const kind = sender.track?.kind ?? senderKind(sender);
    const track = kind === 'video' ? stream.getVideoTracks()[0] : stream.getAudioTracks()[0];
    if (kind && track) await sender.replaceTrack(track);
  }
}

function senderKind(sender) {
  const transceiver = page.pc.getTransceivers().find((t) => t.sender === sender);
  return transceiver?.receiver.track?.kind ?? null;
}

// Reopens the camera (a new quality, the other camera) while keeping the
// session: the old stream is closed first, since many phones open one
// camera at a time.
async function reopenCamera(start) {
  const generation = page.generation;
  stopStream();
  const stream = await openCamera(start);
  if (generation !== page.generation) {
    stream.getTracks().forEach((t) => t.stop());
    return;
  }
  await replaceStream(stream);
}

// --- signalling -----------------------------------------------------------

function send(message) {
  if (page.ws && page.ws.readyState === WebSocket.OPEN) page.ws.send(JSON.stringify(message));
}

function newPeer() {
  // No ICE servers: both ends are on the same local network.
  const pc = new RTCPeerConnection({ iceServers: [] });
  pc.onicecandidate = (e) => {
    if (e.candidate && e.candidate.candidate) {
      send({ type: 'candidate', candidate: e.candidate.candidate, mid: e.candidate.sdpMid,
        lineIndex: e.candidate.sdpMLineIndex });
    }
  };
  pc.onconnectionstatechange = () => {
    if (pc !== page.pc) return;
    if (pc.connectionState === 'connected') setStatus('connected', STATUS.live);
    else if (pc.connectionState === 'failed' || pc.connectionState === 'disconnected')
      setStatus('failed', STATUS.interrupted, LINK_LOST);
  };
  return pc;
}

async function addCandidate(message) {
  await page.pc.addIceCandidate({ candidate: message.candidate, sdpMid: message.mid ?? null,
    sdpMLineIndex: message.lineIndex ?? null });
}

async function flushCandidates() {
  page.remoteSet = true;
  for (const message of page.pendingCandidates.splice(0)) await addCandidate(message).catch(() => {});
}

async function answerOffer(sdp) {
  const first = !page.pc;
  if (first) page.pc = newPeer();
  const pc = page.pc;
  await pc.setRemoteDescription({ type: 'offer', sdp });
  if (first) {
    // The offer made receive-only transceivers; addTrack takes them over.
    for (const track of page.stream.getTracks()) pc.addTrack(track, page.stream);
  }
  await pc.setLocalDescription(await pc.createAnswer());
  send({ type: 'answer', sdp: pc.localDescription.sdp, quality: page.quality });
  await flushCandidates();
}

async function setQuality(id) {
  const profile = profileFor(id);
  page.quality = profile.id;
  el('quality').value = profile.id;
  if (!page.stream) return;
  await reopenCamera(profile);
  send({ type: 'quality', quality: page.quality });
}

async function handleMessage(message) {
  switch (message.type) {
    case 'offer':
      if (typeof message.sdp !== 'string') throw new Error('Invalid offer.');
      await answerOffer(message.sdp);
      break;
    case 'request_quality':
      if (typeof message.quality === 'string') await setQuality(message.quality);
      break;
    case 'candidate':
      if (typeof message.candidate !== 'string') break;
      if (page.pc && page.remoteSet) await addCandidate(message).catch(() => {});
      else page.pendingCandidates.push(message);
      break;
    default:
      // "quality", "orientation" and anything newer: nothing for a page to do.
      break;
  }
}

function join() {
  const generation = page.generation;
  const ws = new WebSocket(`wss://${location.host}/ws?token=${encodeURIComponent(page.token)}`);
  page.ws = ws;
  page.opened = false;
  ws.onopen = () => { page.opened = true; };
  ws.onmessage = (e) => {
    let message;
    try {
      message = JSON.parse(e.data);
    } catch {
      return;
    }
    if (!message || typeof message !== 'object') return;
    handleMessage(message).catch((error) => {
      if (generation === page.generation) setStatus('failed', STATUS.sessionFailed, describe(error));
    });
  };
  ws.onclose = () => {
    if (generation !== page.generation || ws !== page.ws) return;
    page.ws = null;
    if (!page.opened) {
      // A start that failed lets the camera go, as the app does; the page
      // opens it again on Reconnect.
      stopStream();
      el('preview').srcObject = null;
      // A browser is not told why a socket was refused: a spent or wrong
      // code, or a receiver that stopped, all look the same from here.
      setStatus('failed', STATUS.connectFailed,
        'The receiver did not accept this code. Scan the code it shows now and try again.');
    } else {
      setStatus('failed', STATUS.receiverGone, LINK_LOST);
    }
  };
}

function closeSession() {
  ++page.generation;
  if (page.ws) {
    const ws = page.ws;
    page.ws = null;
    ws.close();
  }
  page.pc?.close();
  page.pc = null;
  page.remoteSet = false;
  page.pendingCandidates = [];
}

async function start(message) {
  closeSession();
  const generation = page.generation;
  setStatus('preparing', message);
  if (!page.token) {
    setStatus('failed', STATUS.connectFailed, 'This address holds no pairing code. Scan the receiver\u2019s code again.');
    return;
  }
  if (!navigator.mediaDevices?.getUserMedia || !window.RTCPeerConnection) {
    setStatus('failed', STATUS.connectFailed, 'This browser cannot stream a camera from a page.');
    return;
  }
  try {
    stopStream();
    const stream = await openCamera(profileFor(page.quality));
    if (generation !== page.generation) {
      stream.getTracks().forEach((t) => t.stop());
      return;
    }
    await replaceStream(stream);
  } catch (e) {
    if (generation !== page.generation) return;
    if (e instanceof PermissionRefused) setStatus('failed', STATUS.permissions, 'permission_denied');
    else setStatus('failed', STATUS.connectFailed, describe(e));
    return;
  }
  setStatus('connecting', STATUS.connecting);
  join();
}

// --- controls ----------------------------------------------------------------

async function keepAwake(on) {
  if (!on) {
    await page.wakeLock?.release().catch(() => {});
    page.wakeLock = null;
    return;
  }
  page.wakeLock = await navigator.wakeLock.request('screen');
}

function wireControls() {
  el('flip').onclick = () => {
    page.front = !page.front;
    if (page.stream) reopenCamera(profileFor(page.quality)).catch((e) => setStatus('failed', STATUS.sessionFailed, describe(e)));
  };
  el('mute').onclick = () => {
    page.micOn = !page.micOn;
    page.stream?.getAudioTracks().forEach((t) => { t.enabled = page.micOn; });
    el('mute').textContent = page.micOn ? 'Mic on' : 'Muted';
    el('mute').setAttribute('aria-pressed', String(!page.micOn));
  };
  el('quality').onchange = (e) => {
    setQuality(e.target.value).catch((error) => setStatus('failed', STATUS.sessionFailed, describe(error)));
  };
  el('reconnect').onclick = () => { start(STATUS.reopening); };
  if (!('wakeLock' in navigator)) {
    el('awake-row').hidden = true;
  } else {
    el('awake').onchange = (e) => {
      keepAwake(e.target.checked).catch(() => { e.target.checked = false; });
    };
    // A wake lock ends when the page is hidden; it is taken again on return.
    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState === 'visible' && el('awake').checked) keepAwake(true).catch(() => {});
    });
  }
  window.addEventListener('pagehide', closeSession);
}

readAddress();
wireControls();
el('quality').value = page.quality;
start(STATUS.starting);
