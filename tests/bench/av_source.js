// SPDX-License-Identifier: MIT
// The A/V benchmark's camera and microphone in one: a dark stamped picture
// that flashes once a second, and a 1 kHz beep that starts with each flash.
// The flash is three frames of falling grey (255, 215, 175), so a reader
// that sees only brightness still knows which of them reached it.
// The beep is scheduled ahead on the audio clock; the page reads its own
// microphone track back (MediaStreamTrackProcessor, as any sink of it gets
// it) and reports, for every flash, how far the beep's first sample left
// from the flash frame's capture: the source's own misalignment, taken out
// of every figure and steered towards zero for the next flash.
// A classic script (no modules), beside stamp.js.
(function (root) {
  const FLASH_PERIOD_MS = 1000;
  const BEEP_MS = 40;
  const BEEP_HZ = 1000;
  const BEEP_LEVEL = 0.5;
  const FLASH_GREYS = [255, 215, 175];
  const DARK = '#181818';
  // How soon before a flash its beep is put on the audio clock.
  const SCHEDULE_AHEAD_MS = 300;
  // A paint this late behind its planned time is too late for its beep.
  const LATE_PAINT_MS = 8;

  function paintFrame(ctx, width, height, grey) {
    ctx.fillStyle = grey === null ? DARK : `rgb(${grey},${grey},${grey})`;
    ctx.fillRect(0, 0, width, height);
    const stamp = Date.now();
    root.KestrovaStamp.write(ctx, stamp);
    return stamp;
  }

  // Watches the audio track for beep onsets: the first sample above half the
  // beep's level after silence. Its time comes from the track's sample count,
  // set against the clock by the chunk read soonest after it was complete
  // in the last 300 ms: a chunk's own timestamp and the moment this page
  // gets to read it both wander by milliseconds, and a renderer starved on
  // a loaded machine delivers everything after a stall that much later.
  // `clock` learns the offset: performance.now() of the track's sample 0;
  // `clock.reads` counts the chunks read and `clock.error` keeps why the
  // reading stopped, for a run that goes wrong.
  function watchAudio(track, clock, onOnset) {
    const reader = new MediaStreamTrackProcessor({ track }).readable.getReader();
    let quietSince = 0;
    let count = 0;
    const recent = [];
    clock.reads = 0;
    (async () => {
      for (;;) {
        const { value: chunk, done } = await reader.read();
        if (done) {
          clock.error = `the track's reading ended (${track.readyState})`;
          return;
        }
        ++clock.reads;
        const readAt = performance.now();
        const rate = chunk.sampleRate;
        const samples = new Float32Array(chunk.numberOfFrames);
        chunk.copyTo(samples, { planeIndex: 0, format: 'f32-planar' });
        chunk.close();
        const first = count;
        count += samples.length;
        recent.push({ readAt, offset: readAt - (1000 * count) / rate });
        while (recent[0].readAt < readAt - 300) recent.shift();
        const offset = Math.min(...recent.map((r) => r.offset));
        Object.assign(clock, { offset, rate });
        for (let i = 0; i < samples.length; ++i) {
          if (Math.abs(samples[i]) >= BEEP_LEVEL / 2) {
            if (quietSince >= 0.2 * rate) onOnset(offset + (1000 * (first + i)) / rate, first + i);
            quietSince = 0;
          } else {
            ++quietSince;
          }
        }
      }
    })().catch((e) => { clock.error = String(e); });
  }

  // A stream of `width`×`height` at `fps`, with the beeping microphone when
  // `audio`. `onFlash({stamp, paintedAt, residualMs, instance, audio, latePaint})`
  // for every flash painted: residualMs (beep minus frame) is null when the
  // page did not see its beep leave in time. The frame leaves when it is
  // requested, right after its paint: its own reading back would cost the
  // page's one thread more than it tells (about 2 ms, measured).
  let opened = 0;
  async function open({ width, height, fps, audio = true }, onFlash) {
    // Which opening of the camera, for a page that opens it more than once.
    const instance = ++opened;
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const ctx = canvas.getContext('2d', { alpha: false });
    // Frame rate 0: a frame is captured when it is requested, right after
    // it was painted and stamped.
    const stream = canvas.captureStream(0);
    const video = stream.getVideoTracks()[0];
    const framesPerFlash = Math.max(1, Math.round((fps * FLASH_PERIOD_MS) / 1000));

    let context = null;
    let gain = null;
    if (audio) {
      context = new AudioContext({ sampleRate: 48000 });
      const tone = context.createOscillator();
      tone.frequency.value = BEEP_HZ;
      gain = context.createGain();
      gain.gain.value = 0;
      const out = context.createMediaStreamDestination();
      tone.connect(gain).connect(out);
      tone.start();
      await context.resume();
      stream.addTrack(out.stream.getAudioTracks()[0]);
    }

    // Flash n: planned paint time, stamp, when its frame and beep left.
    const flashes = new Map();
    // The track's samples against performance.now() (offset), and against
    // the audio clock (firstFrame: the context's frame of the track's sample
    // 0, learnt from the first beep that left), so later beeps are put on
    // the audio clock where the track delivers them at their flash.
    const clock = { offset: null, rate: null, firstFrame: null, reads: 0, error: null };
    // Until then the audio clock's own now is taken as performance.now():
    // near enough for the first beep to be heard and teach the rest.
    // Beeps on the audio clock and not heard yet: {n, frame, at}.
    const beeps = [];
    const report = (n, f) => {
      flashes.delete(n);
      const residualMs = f.beepAt === undefined ? null : f.beepAt - f.paintedAt;
      onFlash({ stamp: f.stamp, paintedAt: f.paintedAt, residualMs, instance,
        audio: context ? { state: context.state, reads: clock.reads ?? 0, error: clock.error ?? null } : null,
        latePaint: f.paintedAt - f.plannedAt > LATE_PAINT_MS });
    };
    const settle = (n) => {
      const f = flashes.get(n);
      if (f && f.paintedAt !== undefined && (f.beepAt !== undefined || !context)) report(n, f);
    };
    // A flash whose beep was not seen leaving by the next flash
    // (a page too busy to read its tracks) is reported as it stands.
    const flushBefore = (n) => {
      for (const [k, f] of [...flashes]) if (k < n && f.paintedAt !== undefined) report(k, f);
    };
    if (audio) {
      watchAudio(stream.getAudioTracks()[0], clock, (at, sample) => {
        // Beeps are heard in the order they were put on the clock: the first
        // one learns where the track's samples sit on it, however far off
        // the audio clock's own pairing put it; later ones are told by it,
        // and each learns it anew: a renderer that falls behind on a loaded
        // machine skips audio-clock time the track never gets.
        const i = clock.firstFrame === null ? 0 : beeps.findIndex((b) => Math.abs(b.frame - clock.firstFrame - sample)
          < clock.rate / 4);
        if (i < 0 || !beeps.length) return;
        const [beep] = beeps.splice(0, i + 1).slice(-1);
        clock.firstFrame = beep.frame - sample;
        const f = flashes.get(beep.n);
        if (!f) return;
        f.beepAt = at;
        settle(beep.n);
      });
    }

    const started = performance.now() + 200;
    const plannedAt = (frame) => started + (frame * 1000) / fps;
    const scheduleBeep = (n) => {
      const at = plannedAt(n * framesPerFlash);
      flashes.set(n, { plannedAt: at });
      if (!context) return;
      // A context that stopped (its output device lost, or never started
      // on a starved machine) would hold every beep at once.
      if (context.state !== 'running') context.resume().catch(() => {});
      // A beep long due and not heard: the renderer stalled or skipped and
      // the learnt pairing no longer holds. Learn it again from the next.
      if (beeps.length && beeps[0].at < performance.now() - 1500) {
        beeps.length = 0;
        clock.firstFrame = null;
      }
      let frame;
      if (clock.firstFrame !== null && clock.offset !== null) {
        frame = Math.round(((at - clock.offset) * clock.rate) / 1000) + clock.firstFrame;
      }
      if (frame === undefined || frame / context.sampleRate <= context.currentTime) {
        // The audio clock's now is close to the next block it renders.
        frame = Math.round((context.currentTime + (at - performance.now()) / 1000) * context.sampleRate);
      }
      const when = frame / context.sampleRate;
      if (when <= context.currentTime) return;
      beeps.push({ n, frame, at });
      gain.gain.setValueAtTime(BEEP_LEVEL, when);
      gain.gain.setValueAtTime(0, when + BEEP_MS / 1000);
    };
    let frame = 0;
    let scheduled = -1;
    const tick = () => {
      if (video.readyState === 'ended') return;
      // A beep goes on the audio clock well ahead of its flash.
      const next = Math.floor((frame + framesPerFlash - 1) / framesPerFlash);
      if (next > scheduled && plannedAt(next * framesPerFlash) - performance.now() < SCHEDULE_AHEAD_MS) {
        scheduled = next;
        scheduleBeep(next);
      }
      const inFlash = frame % framesPerFlash;
      const grey = inFlash < FLASH_GREYS.length ? FLASH_GREYS[inFlash] : null;
      if (inFlash === 0) {
        // The flash's first frame is painted on its planned time, not a
        // timer's slack later: the last few milliseconds are waited out here.
        while (performance.now() < plannedAt(frame)) { /* spin */ }
      }
      const paintedAt = performance.now();
      const stamp = paintFrame(ctx, width, height, grey);
      video.requestFrame();
      if (inFlash === 0) flushBefore(frame / framesPerFlash);
      const f = inFlash === 0 ? flashes.get(frame / framesPerFlash) : undefined;
      if (f) Object.assign(f, { paintedAt, stamp });
      ++frame;
      const wake = plannedAt(frame) - (frame % framesPerFlash === 0 ? 6 : 0);
      setTimeout(tick, Math.max(0, wake - performance.now()));
    };
    setTimeout(tick, Math.max(0, started - performance.now()));
    return stream;
  }

  root.KestrovaAvSource = { open, FLASH_GREYS, FLASH_PERIOD_MS, BEEP_MS, BEEP_HZ };
})(typeof window !== 'undefined' ? window : globalThis);
