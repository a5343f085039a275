// SPDX-License-Identifier: MIT
// The camera's own controls (zoom, torch, focus, exposure, white balance, and
// the point it focuses and meters on),
// moved from the receiver or from this page: which ones a camera offers, the
// rules a request passes before it touches the camera, the order requests
// are applied in, the values remembered per camera and the page's panel.
// A classic script loaded before camera.js; the rules at the top touch no
// page, so Node's tests load this same file.
(function (root) {
  'use strict';

  // Where each control lives on a video track: its range (the first one the
  // track offers) and, for one that can also run by itself, its mode.
  const SOURCES = {
    zoom: { ranges: ['zoom'] },
    torch: { toggle: 'torch' },
    focus: { ranges: ['focusDistance'], mode: 'focusMode' },
    // Compensation is what a person means by brighter or darker; the
    // exposure time stands in only on a camera without it.
    exposure: { ranges: ['exposureCompensation', 'exposureTime'], mode: 'exposureMode' },
    white_balance: { ranges: ['colorTemperature'], mode: 'whiteBalanceMode' },
    // Where the camera focuses and meters: x and y in 0..1 of its picture.
    point: { point: 'pointsOfInterest' },
  };
  const NAMES = Object.keys(SOURCES);
  const LABELS = { zoom: 'Zoom', torch: 'Torch', focus: 'Focus', exposure: 'Exposure', white_balance: 'White balance',
    point: 'Point' };

  const isRange = (r) => !!r && typeof r === 'object' && Number.isFinite(r.min) && Number.isFinite(r.max)
    && r.min < r.max;
  const clamp = (value, min, max) => Math.min(max, Math.max(min, value));
  // Steps such as 0.1 leave binary remainders (1 + 7 × 0.1); no camera has
  // twelve significant figures.
  const tidy = (value) => Number(value.toPrecision(12));
  const isPoint = (control) => control.kind === 'point';
  const isToggle = (control) => !isPoint(control) && !('min' in control);
  // The first point of interest a track's settings report, or none.
  const firstPoint = (points) => {
    const point = Array.isArray(points) ? points[0] : undefined;
    return point && Number.isFinite(point.x) && Number.isFinite(point.y)
      ? { x: clamp(point.x, 0, 1), y: clamp(point.y, 0, 1) } : null;
  };
  const hasAuto = (control) => 'auto' in control;

  // The controls a track offers, from its capabilities and settings (either
  // may be an empty object) and the browser's supported constraints. A range
  // that is missing or empty is no control. A point is offered where the
  // capabilities list pointsOfInterest, or where the browser supports the
  // constraint and the track's settings report a point: a browser that knows
  // the constraint (Chrome) names it for every camera, even one without it.
  function offeredControls(capabilities, settings, supported = {}) {
    const controls = [];
    for (const [name, source] of Object.entries(SOURCES)) {
      if (source.point) {
        const reported = firstPoint(settings[source.point]);
        if (source.point in capabilities || (supported[source.point] === true && reported))
          controls.push({ name, kind: 'point', key: source.point, x: reported?.x ?? 0.5, y: reported?.y ?? 0.5 });
        continue;
      }
      if (source.toggle) {
        const offer = capabilities[source.toggle];
        if (offer === true || (Array.isArray(offer) && offer.includes(true)))
          controls.push({ name, key: source.toggle, value: settings[source.toggle] === true });
        continue;
      }
      const key = source.ranges.find((k) => isRange(capabilities[k]));
      if (!key) continue;
      const { min, max, step } = capabilities[key];
      const current = settings[key];
      // No step (or a senseless one) means any value in the range.
      const control = { name, key, min, max, step: Number.isFinite(step) && step > 0 ? step : 0,
        value: Number.isFinite(current) ? clamp(current, min, max) : min };
      const modes = Array.isArray(capabilities[source.mode]) ? capabilities[source.mode] : [];
      if (modes.includes('manual')) control.manualMode = source.mode;
      if (modes.includes('continuous')) {
        control.autoMode = source.mode;
        control.auto = settings[source.mode] === 'continuous';
      }
      controls.push(control);
    }
    return controls;
  }

  // A control as the receiver is told of it.
  function describeControl(control) {
    if (isPoint(control)) return { name: control.name, kind: 'point', x: control.x, y: control.y };
    if (isToggle(control)) return { name: control.name, value: control.value };
    const { name, min, max, step, value } = control;
    return hasAuto(control) ? { name, auto: control.auto, min, max, step, value } : { name, min, max, step, value };
  }

  // Into the range, then onto the nearest step counted from its minimum.
  function snap({ min, max, step }, value) {
    const inside = clamp(value, min, max);
    if (!step) return inside;
    return clamp(tidy(min + Math.round((inside - min) / step) * step), min, max);
  }

  // Checks a request ({name, value}, {name, auto} or {name, x, y}) against
  // the controls a track offers. Gives {refused: why}, or the control and what
  // to set it to: {control, value}, {control, auto: true} or {control, point};
  // a value on a control with an automatic mode turns that mode off
  // ({control, value, auto: false}); a point is brought into 0..1.
  function checkRequest(controls, request) {
    const { name, value, auto } = request ?? {};
    if (!NAMES.includes(name)) return { refused: 'There is no camera control by that name.' };
    const label = LABELS[name].toLowerCase();
    const control = controls.find((c) => c.name === name);
    if (!control) return { refused: `This camera has no ${label} control.` };
    if (isPoint(control)) {
      const { x, y } = request;
      if (!Number.isFinite(x) || !Number.isFinite(y)) return { refused: 'The point takes an x and a y from 0 to 1.' };
      return { control, point: { x: clamp(x, 0, 1), y: clamp(y, 0, 1) } };
    }
    if (auto !== undefined && typeof auto !== 'boolean') return { refused: 'Auto must be true or false.' };
    if (auto === true) {
      if (!hasAuto(control)) return { refused: `This camera's ${label} has no automatic mode.` };
      if (value !== undefined) return { refused: 'A request sets either a value or auto, not both.' };
      return { control, auto: true };
    }
    if (value === undefined) {
      // Auto off: held where the camera has it now.
      if (auto === false && hasAuto(control)) return { control, value: control.value, auto: false };
      return { refused: `The request gives no value for the ${label}.` };
    }
    if (isToggle(control)) {
      if (typeof value !== 'boolean') return { refused: `The ${label} is switched with true or false.` };
      return { control, value };
    }
    if (typeof value !== 'number' || !Number.isFinite(value)) return { refused: `The ${label} takes a number.` };
    const snapped = snap(control, value);
    return hasAuto(control) ? { control, value: snapped, auto: false } : { control, value: snapped };
  }

  // The constraint that puts a checked request on the camera.
  function constraintFor({ control, value, auto, point }) {
    if (point) return { [control.key]: [point] };
    if (auto === true) return { [control.autoMode]: 'continuous' };
    const set = { [control.key]: value };
    if (control.manualMode) set[control.manualMode] = 'manual';
    return set;
  }

  // What is remembered of a control: its automatic mode, or its value.
  const memoryOf = (control) => (control.auto === true ? { auto: true } : { value: control.value });

  // The remembered values (as read from storage: anything) that still fit the
  // camera as requests to apply, and the memory with the rest dropped.
  function restorable(stored, controls) {
    const requests = [];
    const kept = {};
    if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return { requests, kept };
    for (const name of NAMES) {
      // The point is where the last picture needed it, no setting to keep.
      if (name === 'point') continue;
      const entry = stored[name];
      if (!entry || typeof entry !== 'object') continue;
      const request = entry.auto === true ? { name, auto: true } : { name, value: entry.value };
      if (checkRequest(controls, request).refused) continue;
      requests.push(request);
      kept[name] = entry.auto === true ? { auto: true } : { value: entry.value };
    }
    return { requests, kept };
  }

  // --- on the page ------------------------------------------------------------

  const MEMORY_PREFIX = 'kestrova.camera-controls.';
  const REFUSED_BY_CAMERA = 'The camera refused the change.';

  function decimalsOf(step) {
    if (!step) return 2;
    const text = String(step);
    return text.includes('.') && !text.includes('e') ? Math.min(text.split('.')[1].length, 3) : 0;
  }

  // The controls of the camera the page streams. `send` posts a message to
  // the receiver; `live` says whether the video link is up.
  class CameraControls {
    constructor({ panel, send, live }) {
      this.panel = panel;
      this.send = send;
      this.live = live;
      this.track = null;
      this.controls = [];
      this.deviceId = '';
      // Per control: whether a request is being applied, and the next one.
      this.slots = new Map();
      this.held = new Set();
      this.generation = 0;
      // The last point the camera took, for a camera that does not report it.
      this.pointAsked = null;
    }

    // A new camera (or none): its controls, then the values last used on it.
    attach(track) {
      ++this.generation;
      for (const slot of this.slots.values()) {
        slot.waiting?.done(false);
        slot.waiting = null;
      }
      this.slots = new Map();
      this.pointAsked = null;
      this.track = track ?? null;
      this.read();
      // No camera is only a moment between two: the next one is announced.
      if (!this.track) return;
      this.announce();
      this.restore();
    }

    // A browser without getCapabilities (older Safari and Firefox) has no
    // controls; the stream goes on without them.
    read() {
      let capabilities = {};
      let settings = {};
      let supported = {};
      try {
        if (typeof this.track?.getCapabilities === 'function') {
          capabilities = this.track.getCapabilities() ?? {};
          settings = this.track.getSettings() ?? {};
        }
        supported = navigator.mediaDevices?.getSupportedConstraints?.() ?? {};
      } catch {
        capabilities = {};
      }
      const asked = this.pointAsked;
      this.controls = offeredControls(capabilities, settings, supported);
      // A camera that takes a point without reporting it back keeps the one asked.
      const point = this.controls.find(isPoint);
      if (point && asked && !firstPoint(settings.pointsOfInterest)) Object.assign(point, { x: asked.x, y: asked.y });
      this.deviceId = typeof settings.deviceId === 'string' ? settings.deviceId : '';
      this.render();
    }

    // The whole set, read again: some browsers fill capabilities in only
    // once the camera runs. An empty set is news too, after a camera switch.
    announce() {
      if (!this.live()) return;
      this.read();
      this.send({ type: 'camera_controls', controls: this.controls.map(describeControl) });
    }

    // A set_camera_control message from the receiver.
    request(message) {
      this.enqueue({ name: message.name, value: message.value, auto: message.auto, x: message.x, y: message.y },
        'receiver');
    }

    // Requests for one control are applied one at a time, in order; a newer
    // one replaces the one waiting, since only the newest matters. Resolves
    // true once this request changed the camera.
    enqueue(request, origin) {
      if (!NAMES.includes(request.name)) {
        this.answer(origin, request.name, checkRequest(this.controls, request).refused);
        return Promise.resolve(false);
      }
      let slot = this.slots.get(request.name);
      if (!slot) {
        slot = { busy: false, waiting: null };
        this.slots.set(request.name, slot);
      }
      return new Promise((done) => {
        slot.waiting?.done(false);
        slot.waiting = { request, origin, done };
        if (!slot.busy) this.drain(slot);
      });
    }

    async drain(slot) {
      slot.busy = true;
      while (slot.waiting) {
        const { request, origin, done } = slot.waiting;
        slot.waiting = null;
        done(await this.apply(request, origin));
      }
      slot.busy = false;
    }

    async apply(request, origin) {
      const { track, generation } = this;
      const decision = checkRequest(this.controls, request);
      if (decision.refused) {
        this.answer(origin, request.name, decision.refused);
        return false;
      }
      const { name } = decision.control;
      try {
        // Alone: Chrome refuses a camera setting asked together with a size
        // ("mixing ImageCapture and non-ImageCapture constraints"), and keeps
        // the size it streams at. Advanced, so a camera that cannot is no
        // failure of the stream.
        await track.applyConstraints({ advanced: [constraintFor(decision)] });
      } catch (e) {
        if (generation !== this.generation) return false;
        this.read();
        this.answer(origin, name, (e && e.message) || REFUSED_BY_CAMERA);
        return false;
      }
      // A request for a camera since closed: the new one has been announced.
      if (generation !== this.generation) return false;
      if (decision.point) this.pointAsked = decision.point;
      // What the camera took, which is not always what was asked.
      this.read();
      this.remember(name);
      if (origin === 'page') this.announce();
      else this.answer(origin, name, null);
      return true;
    }

    // The answer to a request from the receiver: the control as it is now.
    answer(origin, name, refused) {
      if (origin !== 'receiver') return;
      const control = this.controls.find((c) => c.name === name);
      const message = { type: 'camera_control', name: typeof name === 'string' ? name.slice(0, 40) : '',
        value: control && !isPoint(control) ? control.value : null };
      if (control && isPoint(control)) {
        delete message.value;
        message.x = control.x;
        message.y = control.y;
      }
      if (control && hasAuto(control)) message.auto = control.auto;
      if (refused) message.refused = refused;
      this.send(message);
    }

    // --- memory: these values only, per camera, in this browser -----------------

    memory() {
      if (!this.deviceId) return {};
      try {
        return JSON.parse(localStorage.getItem(MEMORY_PREFIX + this.deviceId) ?? '{}');
      } catch {
        return {};
      }
    }

    keep(memory) {
      if (!this.deviceId) return;
      try {
        localStorage.setItem(MEMORY_PREFIX + this.deviceId, JSON.stringify(memory));
      } catch {
        // Storage off (a private window): the values last this session only.
      }
    }

    remember(name) {
      const control = this.controls.find((c) => c.name === name);
      if (!control || isPoint(control)) return;
      const { kept } = restorable(this.memory(), this.controls);
      this.keep({ ...kept, [name]: memoryOf(control) });
    }

    async restore() {
      const generation = this.generation;
      const { requests, kept } = restorable(this.memory(), this.controls);
      this.keep(kept);
      if (requests.length === 0) return;
      const applied = await Promise.all(requests.map((r) => this.enqueue(r, 'restore')));
      if (generation === this.generation && applied.some(Boolean)) this.announce();
    }

    // --- the panel ---------------------------------------------------------------

    render() {
      const panel = this.panel;
      if (!panel) return;
      // The point is the receiver's, set by a tap on its picture: no row here.
      const shown = this.controls.filter((c) => !isPoint(c));
      panel.hidden = shown.length === 0;
      const names = shown.map((c) => c.name).join(' ');
      if (panel.dataset.names !== names) {
        panel.dataset.names = names;
        panel.replaceChildren(...shown.map((c) => this.row(c)));
        this.held.clear();
      }
      for (const control of shown) this.show(control);
    }

    show(control) {
      const row = this.panel.querySelector(`[data-control="${control.name}"]`);
      if (!row) return;
      if (isToggle(control)) {
        row.querySelector('input').checked = control.value;
        return;
      }
      // A slider under a finger is left where the finger puts it.
      const slider = row.querySelector('input[type="range"]');
      if (!this.held.has(control.name)) slider.value = String(control.value);
      row.querySelector('output').textContent = control.value.toFixed(decimalsOf(control.step));
      const auto = row.querySelector('input[type="checkbox"]');
      if (auto) auto.checked = control.auto;
    }

    row(control) {
      const { name } = control;
      const row = document.createElement('div');
      row.className = 'control-row';
      row.dataset.control = name;
      const toggle = (text, onChange) => {
        const label = document.createElement('label');
        label.className = 'switch';
        const input = document.createElement('input');
        input.type = 'checkbox';
        input.onchange = () => onChange(input.checked);
        label.append(input, ` ${text}`);
        return label;
      };
      if (isToggle(control)) {
        row.append(toggle(LABELS[name], (on) => this.enqueue({ name, value: on }, 'page')));
        return row;
      }
      const label = document.createElement('label');
      label.htmlFor = `control-${name}`;
      label.textContent = LABELS[name];
      const slider = document.createElement('input');
      slider.type = 'range';
      slider.id = `control-${name}`;
      slider.min = String(control.min);
      slider.max = String(control.max);
      slider.step = control.step ? String(control.step) : 'any';
      slider.oninput = () => this.enqueue({ name, value: Number(slider.value) }, 'page');
      slider.onpointerdown = () => this.held.add(name);
      slider.onpointerup = slider.onpointercancel = () => {
        this.held.delete(name);
        this.render();
      };
      const value = document.createElement('output');
      value.htmlFor = slider.id;
      row.append(label, slider, value);
      if (hasAuto(control)) row.append(toggle('Auto', (on) => this.enqueue({ name, auto: on }, 'page')));
      return row;
    }
  }

  root.KestrovaCameraControls = { NAMES, offeredControls, describeControl, checkRequest, constraintFor, restorable,
    CameraControls };
})(globalThis);
