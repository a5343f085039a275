// SPDX-License-Identifier: MIT
// The camera half of a Kestrova session, in a phone's browser: opens the
// camera and microphone, joins the receiver's signalling with the one-time
// token from this page's address (or, for a phone the receiver remembers,
// one its key earned), answers the receiver's offer and streams.
// The links themselves are signal_links.js; finding a remembered receiver
// again is reconnect_loop.js.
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
  unpaired: 'Scan the receiver\u2019s code to pair this phone.',
};
const SOCKET_REFUSED = 'The secure socket was refused; retrying another way\u2026';
const CODE_REFUSED = 'The receiver did not accept this code. Scan the code it shows now and try again.';
const UNREACHABLE = 'The receiver could not be reached. Check that this phone is on the same network as the computer, then scan its code again.';
const LINK_LOST = 'Local network connection lost';
// Over a USB cable the picture still needs the phone to have a network up
// (any one): a browser with none offers no way for it to leave, not even the
// loopback that the cable's tunnel starts from.
const NO_NETWORK = 'This phone has no network turned on. Turn on Wi-Fi or mobile data (any network will do): '
  + 'the picture still travels through the cable.';
const NO_CANDIDATE_WAIT_MS = 6000;

const page = {
  token: null,
  quality: DEFAULT_PROFILE,
  front: false,
  micOn: true,
  stream: null,
  pc: null,
  // The signalling link: a SocketLink or a RequestLink, once joined.
  link: null,
  remoteSet: false,
  pendingCandidates: [],
  generation: 0,
};

const el = (id) => document.getElementById(id);
const cameraControls = new KestrovaCameraControls.CameraControls({ panel: el('camera-controls'), send,
  live: () => page.pc?.connectionState === 'connected' });
const rememberedCamera = new RememberedCamera({ origin: location.origin, note: el('remembered') });
const reconnect = new KestrovaReconnect.ReconnectLoop({ origin: location.origin,
  join: (token) => join(token, false),
  show: (status, detail) => setStatus('connecting', status, detail),
  stop: (message, forget) => { stopRemembered(message, forget); } });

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

// Exact sizes first, so the receiver gets the profile it asked for; then
// the profile's size as a wish, for cameras (and browsers, such as Firefox
// with a facing mode) that refuse exact sizes; then any size at all. The
// receiver takes whatever size comes.
function constraintSets(start) {
  const facingMode = { ideal: page.front ? 'user' : 'environment' };
  const audio = { echoCancellation: true, noiseSuppression: true };
  const exact = fallbackChain(start).map((profile) => ({ profile, video: {
    width: { exact: profile.width },
    height: { exact: profile.height },
    // Ideal, not required: a camera that gives 30 where 60 was asked still
    // streams at the profile's size, as many phone cameras do.
    frameRate: { ideal: profile.fps },
    facingMode,
  } }));
  // A phone held upright turns its frames to a tall picture itself; asked
  // for a wish, a camera gives the size nearest to the picture held.
  const upright = window.matchMedia?.('(orientation: portrait)').matches ?? false;
  const [width, height] = upright ? [start.height, start.width] : [start.width, start.height];
  return [...exact,
    { profile: start, video: { width: { ideal: width }, height: { ideal: height },
      frameRate: { ideal: start.fps }, facingMode } },
    { profile: start, video: { facingMode } },
  // Zoom asked for, not required: Chrome offers a camera's zoom only to a
  // page that asks, and other browsers pass over what they do not know.
  ].map((set) => ({ profile: set.profile, constraints: { video: { ...set.video, zoom: true }, audio } }));
}

class PermissionRefused extends Error {}

// Opens the camera with the first set of constraints the device accepts. A
// refused permission ends the walk: no size cures it.
async function openCamera(start) {
  let lastFailure = null;
  for (const { profile, constraints } of constraintSets(start)) {
    try {
      const stream = await navigator.mediaDevices.getUserMedia(constraints);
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

// What the camera really sends, which may differ from the profile when the
// camera could not give its exact size (or the phone is held upright).
function showSendingSize() {
  const preview = el('preview');
  const track = page.stream?.getVideoTracks()[0];
  const width = preview.videoWidth || track?.getSettings().width;
  const height = preview.videoHeight || track?.getSettings().height;
  const fps = track?.getSettings().frameRate;
  el('sending').hidden = !width || !height;
  el('sending').textContent = width && height
    ? `Sending ${width}\u00d7${height}${fps ? ` at ${Math.round(fps)} fps` : ''}` : '';
}

function showPreview(stream) {
  const preview = el('preview');
  preview.srcObject = new MediaStream(stream.getVideoTracks());
  // Safari may refuse to play without a tap, even muted and inline; the
  // stream to the receiver does not depend on it.
  preview.play?.()?.catch(() => { el('tap').hidden = false; });
  showSendingSize();
  // The front camera is shown as a mirror, the way people expect to see
  // themselves; the back camera shows the world as it is.
  const facing = stream.getVideoTracks()[0]?.getSettings().facingMode;
  preview.classList.toggle('mirrored', facing ? facing === 'user' : page.front);
}

function stopStream() {
  page.stream?.getTracks().forEach((t) => t.stop());
  page.stream = null;
  cameraControls.attach(null);
}

// A new camera stream goes onto the running peer in place of the old one;
// the receiver reads the new size from the stream itself.
async function replaceStream(stream) {
  page.stream = stream;
  stream.getAudioTracks().forEach((t) => { t.enabled = page.micOn; });
  showPreview(stream);
  cameraControls.attach(stream.getVideoTracks()[0]);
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
  page.link?.send(message);
}

// A message from the receiver, whichever way it came.
function receive(message, generation) {
  if (!message || typeof message !== 'object' || Array.isArray(message)) return;
  handleMessage(message).catch((error) => {
    if (generation === page.generation) setStatus('failed', STATUS.sessionFailed, describe(error));
  });
}

// A start that failed lets the camera go, as the app does; the page opens it
// again on Reconnect.
function connectFailed(reason) {
  page.link = null;
  stopStream();
  el('preview').srcObject = null;
  el('sending').hidden = true;
  setStatus('failed', STATUS.connectFailed, reason);
}

// A remembered phone goes looking for its receiver again; any other waits
// for a person and a new code.
function linkEnded(link) {
  if (page.link !== link) return;
  page.link = null;
  if (rememberedCamera.record && !page.token) {
    closeSession();
    reconnect.dropped(LINK_LOST, rememberedCamera.record);
    return;
  }
  setStatus('failed', STATUS.receiverGone, LINK_LOST);
}

// The callbacks of a link made for this session; a link the page has since
// let go of is heard no more. A code is spent once a link with it opened.
function linkEvents(generation, token, viaCode) {
  const current = (link) => generation === page.generation && page.link === link;
  return {
    onMessage: (message, link) => { if (current(link)) receive(message, generation); },
    onOpened: (link) => { if (current(link) && viaCode) page.token = null; },
    onEnded: (link) => { if (current(link)) linkEnded(link); },
    onOpenFailed: (link) => { if (current(link)) joinOverRequests(generation, token, viaCode); },
  };
}

// A join with a token that failed: a code's failure is for the person to
// read; a remembered phone's token is only tried again.
function joinFailed(reason, viaCode) {
  if (!viaCode && rememberedCamera.record) {
    page.link = null;
    // Its token was its own, not a code the person could scan again.
    reconnect.dropped(reason === CODE_REFUSED ? null : reason, rememberedCamera.record);
  } else {
    connectFailed(reason);
  }
}

// The page's socket failed before it opened. A browser is not told why: a
// refused certificate, a spent code or a stopped receiver all look the same,
// so the join is tried again over requests, whose answer does tell.
async function joinOverRequests(generation, token, viaCode) {
  page.link = null;
  setStatus('connecting', STATUS.connecting, SOCKET_REFUSED);
  let response;
  try {
    response = await fetch('/signal/join', { method: 'POST', cache: 'no-store', credentials: 'omit',
      headers: { 'X-Kestrova-Token': token } });
  } catch {
    if (generation === page.generation) joinFailed(UNREACHABLE, viaCode);
    return;
  }
  if (generation !== page.generation) return;
  if (response.status === 401) {
    joinFailed(CODE_REFUSED, viaCode);
    return;
  }
  const answer = response.ok ? await response.json().catch(() => null) : null;
  if (generation !== page.generation) return;
  if (typeof answer?.session !== 'string') {
    joinFailed(`The receiver answered ${response.status} ${response.statusText}`.trim() + '.', viaCode);
    return;
  }
  if (viaCode) page.token = null;
  setStatus('connecting', STATUS.connecting);
  const link = new RequestLink(answer.session, linkEvents(generation, token, viaCode));
  page.link = link;
  link.poll();
}

// Joins with the code from the address, or with a token a remembered phone
// was just given (which lives for seconds only).
function join(token, viaCode) {
  const generation = page.generation;
  try {
    page.link = new SocketLink(token, linkEvents(generation, token, viaCode));
  } catch {
    joinOverRequests(generation, token, viaCode);
  }
}

function newPeer() {
  // No ICE servers: both ends are on the same local network.
  const pc = new RTCPeerConnection({ iceServers: [] });
  let gathered = false;
  pc.onicecandidate = (e) => {
    if (e.candidate && e.candidate.candidate) {
      gathered = true;
      send({ type: 'candidate', candidate: e.candidate.candidate, mid: e.candidate.sdpMid,
        lineIndex: e.candidate.sdpMLineIndex });
    }
  };
  // Only the USB page (the phone's own http://localhost) can get this far
  // with no network at all.
  if (location.protocol === 'http:') {
    setTimeout(() => {
      if (pc === page.pc && !gathered && pc.connectionState !== 'connected') setStatus('failed', NO_NETWORK);
    }, NO_CANDIDATE_WAIT_MS);
  }
  pc.onconnectionstatechange = () => {
    if (pc !== page.pc) return;
    if (pc.connectionState === 'connected') {
      setStatus('connected', STATUS.live);
      reconnect.succeeded();
      cameraControls.announce();
    } else if (pc.connectionState === 'failed' && rememberedCamera.record && !page.token && page.link) {
      // The signalling may outlive the media path; a fresh session mends both.
      linkEnded(page.link);
    } else if (pc.connectionState === 'failed' || pc.connectionState === 'disconnected')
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
    case 'orientation':
      if (typeof message.orientation === 'string') followOrientation(message.orientation);
      break;
    case 'set_camera_control':
      cameraControls.request(message);
      break;
    case 'remember_offer':
      await rememberedCamera.answerOffer(message, send);
      break;
    case 'remembered':
      await rememberedCamera.keep(message);
      break;
    default:
      // "quality" and anything newer: nothing for a page to do.
      break;
  }
}

// --- remembered by the receiver ------------------------------------------------

// The loop gave up: forgotten (the record goes), another receiver on this
// address or a proof refused twice (the record stays for the next code).
async function stopRemembered(message, forget) {
  closeSession();
  stopStream();
  el('preview').srcObject = null;
  el('sending').hidden = true;
  setStatus('failed', message);
  if (forget) await rememberedCamera.forget();
}

// Back in view, or on a network again: a remembered phone that is not live
// starts over at once (its camera too, if the browser stopped it meanwhile).
function resumeRemembered() {
  const state = page.pc?.connectionState;
  if (!rememberedCamera.record || page.token || state === 'connected') return;
  // A join under way is left to finish or fail by itself.
  if (page.link && state !== 'failed' && state !== 'disconnected') return;
  const track = page.stream?.getVideoTracks()[0];
  if (!track || track.readyState === 'ended') {
    start(STATUS.reopening);
    return;
  }
  closeSession();
  reconnect.start(rememberedCamera.record);
}

function closeSession() {
  ++page.generation;
  if (page.link) {
    const link = page.link;
    page.link = null;
    link.close();
  }
  page.pc?.close();
  page.pc = null;
  page.remoteSet = false;
  page.pendingCandidates = [];
}

async function start(message) {
  closeSession();
  reconnect.cancel();
  const generation = page.generation;
  setStatus('preparing', message);
  if (!page.token) {
    // The app's own address holds no secret: what lets it in is the record.
    const record = await rememberedCamera.load();
    if (generation !== page.generation) return;
    if (!record) {
      stopStream();
      el('preview').srcObject = null;
      setStatus('unpaired', STATUS.unpaired);
      return;
    }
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
  if (page.token) {
    setStatus('connecting', STATUS.connecting);
    join(page.token, true);
  } else {
    reconnect.start(rememberedCamera.record);
  }
}

// --- controls ----------------------------------------------------------------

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
  el('tap').onclick = () => {
    el('tap').hidden = true;
    el('preview').play?.()?.catch(() => { el('tap').hidden = false; });
  };
  const preview = el('preview');
  preview.addEventListener('resize', showSendingSize);
  preview.addEventListener('loadedmetadata', showSendingSize);
  if (!('wakeLock' in navigator)) {
    // Older Safari: the page cannot hold the screen on, and a locked phone
    // stops its camera.
    el('awake-row').hidden = true;
    el('awake-hint').hidden = false;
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
  // A page shown again, or a phone on a new network, has likely lost its
  // link without being told.
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') resumeRemembered();
  });
  window.addEventListener('pageshow', (e) => { if (e.persisted) resumeRemembered(); });
  window.addEventListener('online', resumeRemembered);
}

readAddress();
wireControls();
el('quality').value = page.quality;
start(STATUS.starting);
