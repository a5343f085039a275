// SPDX-License-Identifier: MIT
// One Chromium WebRTC peer for the benchmark, in either role. Signalling goes
// through Node (kestrovaSignal), which speaks Kestrova's protocol on the wire;
// figures go out through kestrovaEvent as the headless CLI's JSON events do.
'use strict';

const bench = {
  pc: null,
  remoteSet: false,
  pending: [],
  quality: null,
  screen: false,
};

function newPeer() {
  // No ICE servers: nothing may leave the machine, host candidates suffice.
  const pc = new RTCPeerConnection({ iceServers: [] });
  pc.onicecandidate = (e) => {
    if (e.candidate && e.candidate.candidate) {
      kestrovaSignal({
        type: 'candidate',
        candidate: e.candidate.candidate,
        mid: e.candidate.sdpMid,
        lineIndex: e.candidate.sdpMLineIndex,
      });
    }
  };
  pc.onconnectionstatechange = () =>
    kestrovaEvent({ event: 'peer', state: pc.connectionState });
  return pc;
}

async function addCandidate(msg) {
  await bench.pc.addIceCandidate({
    candidate: msg.candidate,
    sdpMid: msg.mid ?? null,
    sdpMLineIndex: msg.lineIndex ?? null,
  });
}

async function flushCandidates() {
  bench.remoteSet = true;
  const queued = bench.pending.splice(0);
  for (const msg of queued) await addCandidate(msg).catch(() => {});
}

// --- camera: a stamped canvas, frames pushed at the profile's rate ---------

async function startCamera({ width, height, fps, quality, degradation }) {
  bench.quality = quality;
  bench.degradation = degradation;
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext('2d', { alpha: false });
  // Frame rate 0: a frame is captured exactly when we request it, right
  // after stamping, so the stamp is the capture time.
  const video = canvas.captureStream(0).getVideoTracks()[0];
  const audioContext = new AudioContext();
  const tone = audioContext.createOscillator();
  const audioOut = audioContext.createMediaStreamDestination();
  tone.frequency.value = 440;
  tone.connect(audioOut);
  tone.start();
  await audioContext.resume();
  bench.tracks = { video, audio: audioOut.stream.getAudioTracks()[0] };

  let sent = 0;
  let lastReport = performance.now();
  let sentAtReport = 0;
  const started = performance.now();
  const tick = () => {
    KestrovaFrame.paint(ctx, width, height, sent / fps);
    video.requestFrame();
    ++sent;
    const now = performance.now();
    if (now - lastReport >= 1000) {
      kestrovaEvent({ event: 'video', frames: sent, fps: ((sent - sentAtReport) * 1000) / (now - lastReport),
        width, height, quality, latencyMs: null });
      lastReport = now;
      sentAtReport = sent;
    }
    // Scheduled against the start, so timer slack does not add up.
    setTimeout(tick, Math.max(0, started + ((sent) * 1000) / fps - performance.now()));
  };
  tick();
}

async function answerOffer(sdp) {
  if (!bench.pc) bench.pc = newPeer();
  const pc = bench.pc;
  await pc.setRemoteDescription({ type: 'offer', sdp });
  // The offer made receive-only transceivers; addTrack takes them over.
  const sender = pc.addTrack(bench.tracks.video);
  pc.addTrack(bench.tracks.audio);
  // "default" leaves libwebrtc's own choice, as phone apps and browsers do:
  // it then lowers the size while its estimate of the link is low.
  if (bench.degradation !== 'default') {
    const params = sender.getParameters();
    params.degradationPreference = bench.degradation;
    await sender.setParameters(params).catch((e) => kestrovaEvent({ event: 'log', message: String(e) }));
  }
  const answer = await pc.createAnswer();
  await pc.setLocalDescription(answer);
  kestrovaSignal({ type: 'answer', sdp: pc.localDescription.sdp, quality: bench.quality });
  await flushCandidates();
  watchSending(pc);
}

// What the camera encodes and what it thinks the link carries, five times a
// second: the ramp-up after the start is in these.
function watchSending(pc) {
  const timer = setInterval(async () => {
    if (pc.connectionState === 'closed') {
      clearInterval(timer);
      return;
    }
    const stats = await pc.getStats();
    const out = { event: 'sent', at: Date.now() };
    stats.forEach((s) => {
      if (s.type === 'outbound-rtp' && s.kind === 'video') {
        out.width = s.frameWidth ?? 0;
        out.height = s.frameHeight ?? 0;
        out.fps = s.framesPerSecond ?? 0;
        out.limitation = s.qualityLimitationReason;
        out.targetKbps = s.targetBitrate ? Math.round(s.targetBitrate / 1000) : null;
      }
      if (s.type === 'candidate-pair' && s.nominated && s.availableOutgoingBitrate) {
        out.availableKbps = Math.round(s.availableOutgoingBitrate / 1000);
      }
    });
    if (out.width) kestrovaEvent(out);
  }, 200);
}

// --- receiver: receive-only offer, frames read back on presentation --------

// A frame shown more than this after the one before is a freeze the viewer sees.
const FREEZE_MS = 200;
const samples = { latencies: [], frames: 0, firstFrameAt: null, width: 0, height: 0, lastShownAt: null, freezes: 0,
  longestFreezeMs: 0 };

function watchFrames(video) {
  const probe = document.createElement('canvas');
  probe.width = KestrovaStamp.BLOCKS * KestrovaStamp.BLOCK;
  probe.height = KestrovaStamp.BLOCK;
  const pctx = probe.getContext('2d', { willReadFrequently: true });
  let lastReport = null;
  let framesAtReport = 0;
  let freezesAtReport = 0;
  let reported = 0;
  const onFrame = (_now, meta) => {
    const presentedAt = Date.now();
    if (samples.firstFrameAt === null) {
      samples.firstFrameAt = presentedAt;
      kestrovaEvent({ event: 'first-frame', at: presentedAt });
      lastReport = performance.now();
    }
    const gap = samples.lastShownAt === null ? 0 : presentedAt - samples.lastShownAt;
    if (gap > FREEZE_MS) {
      ++samples.freezes;
      samples.longestFreezeMs = Math.max(samples.longestFreezeMs, gap);
    }
    samples.lastShownAt = presentedAt;
    samples.frames = meta.presentedFrames;
    samples.width = meta.width;
    samples.height = meta.height;
    // A camera that steps its size down on a weak link scales the stamp with
    // it: three quarters and half of the written size are read too. On the
    // screen an outside observer reads the stamps, so the page costs no more
    // than a page that only shows the video.
    for (const scale of bench.screen ? [] : [1, 0.75, 0.5]) {
      if (meta.width < probe.width * scale) continue;
      pctx.drawImage(video, 0, 0, probe.width * scale, probe.height * scale, 0, 0, probe.width, probe.height);
      const captured = KestrovaStamp.read(pctx.getImageData(0, 0, probe.width, probe.height).data);
      if (captured !== null) {
        samples.latencies.push(presentedAt - captured);
        break;
      }
    }
    const now = performance.now();
    if (now - lastReport >= 1000) {
      const fresh = samples.latencies.slice(reported);
      reported = samples.latencies.length;
      const sorted = samples.latencies.slice().sort((a, b) => a - b);
      const at = (p) => sorted[Math.min(sorted.length - 1, Math.round(p * (sorted.length - 1)))];
      kestrovaEvent({ event: 'video', frames: samples.frames,
        fps: ((samples.frames - framesAtReport) * 1000) / (now - lastReport),
        width: samples.width, height: samples.height, quality: bench.quality,
        latencyMs: sorted.length ? { p50: at(0.5), p95: at(0.95) } : null, samples: fresh,
        freezes: samples.freezes - freezesAtReport, longestFreezeMs: samples.longestFreezeMs });
      samples.longestFreezeMs = 0;
      lastReport = now;
      framesAtReport = samples.frames;
      freezesAtReport = samples.freezes;
    }
    video.requestVideoFrameCallback(onFrame);
  };
  video.requestVideoFrameCallback(onFrame);
}

async function startReceiver() {
  const pc = (bench.pc = newPeer());
  pc.addTransceiver('video', { direction: 'recvonly' });
  pc.addTransceiver('audio', { direction: 'recvonly' });
  const video = document.getElementById('remote');
  if (bench.screen) video.style.cssText = 'position:fixed;inset:0;width:100vw;height:100vh;object-fit:contain';
  pc.ontrack = (e) => {
    if (e.track.kind !== 'video') return;
    video.srcObject = new MediaStream([e.track]);
    watchFrames(video);
  };
  await pc.setLocalDescription(await pc.createOffer());
  // As Kestrova's receiver: offer once one candidate is in, or gathering
  // completes, or 3 s passed.
  const deadline = performance.now() + 3000;
  while (!/a=candidate:/.test(pc.localDescription.sdp) && pc.iceGatheringState !== 'complete'
    && performance.now() < deadline) {
    await new Promise((r) => setTimeout(r, 50));
  }
  kestrovaSignal({ type: 'offer', sdp: pc.localDescription.sdp });
}

async function handleSignal(msg) {
  switch (msg.type) {
    case 'offer':
      if (typeof msg.sdp === 'string') await answerOffer(msg.sdp);
      break;
    case 'answer':
      if (typeof msg.quality === 'string') bench.quality = msg.quality;
      if (typeof msg.sdp === 'string') {
        await bench.pc.setRemoteDescription({ type: 'answer', sdp: msg.sdp });
        await flushCandidates();
      }
      break;
    case 'candidate':
      if (typeof msg.candidate !== 'string') break;
      if (bench.pc && bench.remoteSet) await addCandidate(msg).catch(() => {});
      else bench.pending.push(msg);
      break;
    default:
      break;
  }
}

// What the link carried, read once the window is over.
async function finalStats() {
  const out = { codec: null, packetsLost: null, framesDropped: null, framesDecoded: null,
    audioPackets: null, audioNegotiated: false };
  if (!bench.pc) return out;
  const stats = await bench.pc.getStats();
  const codecs = new Map();
  stats.forEach((s) => { if (s.type === 'codec') codecs.set(s.id, s.mimeType); });
  stats.forEach((s) => {
    if (s.type === 'inbound-rtp' && s.kind === 'video') {
      out.codec = codecs.get(s.codecId) ?? null;
      out.packetsLost = s.packetsLost;
      out.framesDropped = s.framesDropped;
      out.framesDecoded = s.framesDecoded;
      out.framesReceived = s.framesReceived;
      out.keyFramesDecoded = s.keyFramesDecoded;
      out.pliCount = s.pliCount;
      out.nackCount = s.nackCount;
      // How much of what came was repair: retransmissions and FEC.
      out.packetsReceived = s.packetsReceived;
      out.retransmittedPacketsReceived = s.retransmittedPacketsReceived ?? null;
      out.fecPacketsReceived = s.fecPacketsReceived ?? null;
      out.bytesReceived = s.bytesReceived;
      out.decodeMsPerFrame = s.framesDecoded ? (1000 * s.totalDecodeTime) / s.framesDecoded : null;
      out.jitterBufferMs = s.jitterBufferEmittedCount ? (1000 * s.jitterBufferDelay) / s.jitterBufferEmittedCount : null;
    }
    if (s.type === 'outbound-rtp' && s.kind === 'video') out.codec = codecs.get(s.codecId) ?? null;
    if (s.type === 'inbound-rtp' && s.kind === 'audio') out.audioPackets = s.packetsReceived;
  });
  out.audioNegotiated = bench.pc.getTransceivers().some(
    (t) => t.receiver.track.kind === 'audio' && t.currentDirection && t.currentDirection !== 'inactive'
      && t.currentDirection !== 'stopped');
  return out;
}
