// SPDX-License-Identifier: MIT
// The camera page's control rules, loaded from the page's own script: which
// controls a track offers, what a request from the receiver may set, and
// which remembered values still fit a camera. No browser.
//   node --test tests/e2e/camera_page/camera_controls_rules.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

const source = readFileSync(new URL('../../../app/resources/camera-page/camera_controls.js', import.meta.url), 'utf8');
const context = {};
vm.runInNewContext(source, context);
const { offeredControls, describeControl, checkRequest, constraintFor, restorable } = context.KestrovaCameraControls;
// Objects from the script's own realm fail deepEqual's prototype check.
const plain = (value) => JSON.parse(JSON.stringify(value));

// A phone's back camera as Chrome on Android describes it.
const PHONE = {
  capabilities: {
    zoom: { min: 1, max: 10, step: 0.1 },
    torch: true,
    focusMode: ['manual', 'single-shot', 'continuous'],
    focusDistance: { min: 0, max: 1, step: 0.01 },
    exposureMode: ['manual', 'continuous'],
    exposureCompensation: { min: -2, max: 2, step: 1 / 3 },
    exposureTime: { min: 1, max: 1000, step: 1 },
    whiteBalanceMode: ['manual', 'continuous'],
    colorTemperature: { min: 2850, max: 7000, step: 50 },
  },
  settings: { deviceId: 'back', zoom: 1, torch: false, focusMode: 'continuous', focusDistance: 0.3,
    exposureMode: 'continuous', exposureCompensation: 0, whiteBalanceMode: 'manual', colorTemperature: 5000 },
};
const phone = offeredControls(PHONE.capabilities, PHONE.settings);

test('a track\'s capabilities become the controls the receiver is told of', () => {
  assert.deepEqual(plain(phone.map(describeControl)), [
    { name: 'zoom', min: 1, max: 10, step: 0.1, value: 1 },
    { name: 'torch', value: false },
    { name: 'focus', auto: true, min: 0, max: 1, step: 0.01, value: 0.3 },
    // Compensation, not the exposure time, when the camera has both.
    { name: 'exposure', auto: true, min: -2, max: 2, step: 1 / 3, value: 0 },
    { name: 'white_balance', auto: false, min: 2850, max: 7000, step: 50, value: 5000 },
  ]);
});

test('only what a track really offers is a control', () => {
  const cases = [
    { why: 'no capabilities at all (older Safari and Firefox)', capabilities: {}, settings: {}, names: [] },
    { why: 'an empty or reversed range', capabilities: { zoom: { min: 1, max: 1, step: 0.1 },
      focusDistance: { min: 1, max: 0 }, colorTemperature: { min: 2850 } }, settings: {}, names: [] },
    { why: 'a range that is no number', capabilities: { zoom: { min: '1', max: '10' }, focusDistance: { min: NaN, max: 1 } },
      settings: {}, names: [] },
    { why: 'a mode with no range to hold', capabilities: { focusMode: ['manual', 'continuous'], torch: false },
      settings: {}, names: [] },
    // Chromium's fake camera: exposure time only, modes, and a focus distance.
    { why: 'the exposure time where compensation is missing', capabilities: {
      exposureMode: ['manual', 'continuous'], exposureTime: { min: 10, max: 100, step: 5 } },
    settings: { exposureMode: 'manual', exposureTime: 50 },
    names: ['exposure'], described: [{ name: 'exposure', auto: false, min: 10, max: 100, step: 5, value: 50 }] },
    { why: 'no automatic mode offered: no auto field', capabilities: { focusMode: ['manual'],
      focusDistance: { min: 0, max: 1 } }, settings: {},
    names: ['focus'], described: [{ name: 'focus', min: 0, max: 1, step: 0, value: 0 }] },
    { why: 'a setting outside the range is shown inside it', capabilities: { zoom: { min: 1, max: 4, step: 1 } },
      settings: { zoom: 9 }, names: ['zoom'], described: [{ name: 'zoom', min: 1, max: 4, step: 1, value: 4 }] },
  ];
  for (const c of cases) {
    const controls = offeredControls(c.capabilities, c.settings);
    assert.deepEqual(plain(controls.map((control) => control.name)), c.names, c.why);
    if (c.described) assert.deepEqual(plain(controls.map(describeControl)), c.described, c.why);
  }
});

test('a request is set, clamped, snapped or refused as the rules say', () => {
  const cases = [
    { why: 'a value on a step', request: { name: 'zoom', value: 2 }, set: { value: 2 } },
    { why: 'above the range: clamped', request: { name: 'zoom', value: 25 }, set: { value: 10 } },
    { why: 'below the range: clamped', request: { name: 'white_balance', value: 1000 }, set: { value: 2850, auto: false } },
    { why: 'between steps: the nearest', request: { name: 'zoom', value: 2.04 }, set: { value: 2 } },
    { why: 'between steps, counted from the minimum', request: { name: 'white_balance', value: 5030 },
      set: { value: 5050, auto: false } },
    { why: 'a step that leaves binary remainders (1 + 7 × 0.1)', request: { name: 'zoom', value: 1.71 }, set: { value: 1.7 } },
    { why: 'a value turns an automatic mode off', request: { name: 'focus', value: 0.5 }, set: { value: 0.5, auto: false } },
    { why: 'steps of a third land on the maximum', request: { name: 'exposure', value: 2 }, set: { value: 2, auto: false } },
    { why: 'auto on', request: { name: 'focus', auto: true }, set: { auto: true } },
    { why: 'auto off holds the current value', request: { name: 'focus', auto: false }, set: { value: 0.3, auto: false } },
    { why: 'the torch on', request: { name: 'torch', value: true }, set: { value: true } },
    { why: 'an unknown control', request: { name: 'iso', value: 100 }, refused: /no camera control by that name/ },
    { why: 'a name that is no string', request: { name: ['zoom'], value: 2 }, refused: /no camera control/ },
    { why: 'an inherited property is no control', request: { name: 'constructor', value: 2 }, refused: /no camera control/ },
    { why: 'a value as text', request: { name: 'zoom', value: '2' }, refused: /takes a number/ },
    { why: 'NaN', request: { name: 'zoom', value: NaN }, refused: /takes a number/ },
    { why: 'infinity', request: { name: 'exposure', value: Infinity }, refused: /takes a number/ },
    { why: 'null', request: { name: 'zoom', value: null }, refused: /takes a number/ },
    { why: 'no value and no auto', request: { name: 'zoom' }, refused: /gives no value/ },
    { why: 'the torch with a number', request: { name: 'torch', value: 1 }, refused: /true or false/ },
    { why: 'the torch with text', request: { name: 'torch', value: 'on' }, refused: /true or false/ },
    { why: 'auto on a control without one', request: { name: 'zoom', auto: true }, refused: /no automatic mode/ },
    { why: 'auto on the torch', request: { name: 'torch', auto: true }, refused: /no automatic mode/ },
    { why: 'auto as text', request: { name: 'focus', auto: 'true' }, refused: /Auto must be true or false/ },
    { why: 'auto and a value at once', request: { name: 'focus', auto: true, value: 0.5 }, refused: /either a value or auto/ },
  ];
  for (const c of cases) {
    const decision = checkRequest(phone, c.request);
    if (c.refused) {
      assert.match(decision.refused ?? '', c.refused, c.why);
      assert.equal(decision.control, undefined, c.why);
      continue;
    }
    assert.equal(decision.refused, undefined, c.why);
    assert.equal(decision.control.name, c.request.name, c.why);
    assert.deepEqual({ value: decision.value, auto: decision.auto }, { value: undefined, auto: undefined, ...c.set }, c.why);
  }
  // A maximum off the steps: the step nearest to it lies outside, and is clamped back.
  const coarse = offeredControls({ zoom: { min: 0, max: 1, step: 0.4 } }, {});
  assert.equal(checkRequest(coarse, { name: 'zoom', value: 1 }).value, 1);
  assert.equal(checkRequest(coarse, { name: 'zoom', value: 0.5 }).value, 0.4);
});

test('a control the camera does not offer is refused, whatever the request', () => {
  const front = offeredControls({ zoom: { min: 1, max: 2, step: 0.5 } }, { zoom: 1 });
  for (const request of [{ name: 'torch', value: true }, { name: 'focus', auto: true }, { name: 'white_balance', value: 5000 }]) {
    assert.match(checkRequest(front, request).refused ?? '', /This camera has no/, request.name);
  }
  assert.match(checkRequest([], { name: 'zoom', value: 1 }).refused ?? '', /This camera has no zoom/);
});

test('a checked request becomes the constraint that sets it, mode and all', () => {
  const constraint = (request) => plain(constraintFor(checkRequest(phone, request)));
  assert.deepEqual(constraint({ name: 'zoom', value: 3 }), { zoom: 3 });
  assert.deepEqual(constraint({ name: 'torch', value: true }), { torch: true });
  assert.deepEqual(constraint({ name: 'focus', value: 0.5 }), { focusDistance: 0.5, focusMode: 'manual' });
  assert.deepEqual(constraint({ name: 'focus', auto: true }), { focusMode: 'continuous' });
  assert.deepEqual(constraint({ name: 'exposure', value: 1 }), { exposureCompensation: 1, exposureMode: 'manual' });
  assert.deepEqual(constraint({ name: 'white_balance', auto: true }), { whiteBalanceMode: 'continuous' });
  // Chromium's fake camera moves its exposure time.
  const fake = offeredControls({ exposureMode: ['manual', 'continuous'], exposureTime: { min: 10, max: 100, step: 5 } }, {});
  assert.deepEqual(plain(constraintFor(checkRequest(fake, { name: 'exposure', value: 42 }))),
    { exposureTime: 40, exposureMode: 'manual' });
});

test('remembered values are applied again only where they still fit the camera', () => {
  const stored = {
    zoom: { value: 30 },
    torch: { value: 'on' },
    focus: { auto: true },
    exposure: { value: 0.5 },
    white_balance: 'warm',
    iso: { value: 100 },
  };
  const { requests, kept } = restorable(stored, phone);
  assert.deepEqual(plain(requests), [
    // Clamped and snapped when applied, as any request.
    { name: 'zoom', value: 30 },
    { name: 'focus', auto: true },
    { name: 'exposure', value: 0.5 },
  ]);
  assert.deepEqual(plain(kept), { zoom: { value: 30 }, focus: { auto: true }, exposure: { value: 0.5 } });
  // A camera without those controls keeps none of them.
  assert.deepEqual(plain(restorable(stored, [])), { requests: [], kept: {} });
  for (const junk of [null, 'zoom', [], 42]) assert.deepEqual(plain(restorable(junk, phone)), { requests: [], kept: {} });
});

test('a point is offered where the track can take one, and brought into the picture', () => {
  const cases = [
    { why: 'listed in the capabilities', capabilities: { pointsOfInterest: [] }, settings: {}, supported: {},
      point: { name: 'point', kind: 'point', x: 0.5, y: 0.5 } },
    { why: 'supported, with a point in the settings', capabilities: {},
      settings: { pointsOfInterest: [{ x: 0.2, y: 1.4 }] }, supported: { pointsOfInterest: true },
      point: { name: 'point', kind: 'point', x: 0.2, y: 1 } },
    // Chrome supports the constraint for every camera, its fake one included.
    { why: 'supported by the browser only', capabilities: {}, settings: {}, supported: { pointsOfInterest: true },
      point: undefined },
  ];
  for (const { why, capabilities, settings, supported, point } of cases) {
    const described = plain(offeredControls(capabilities, settings, supported).map(describeControl));
    assert.deepEqual(described.find((c) => c.name === 'point'), point, why);
  }
  const controls = offeredControls({ pointsOfInterest: [] }, {});
  const checked = checkRequest(controls, { name: 'point', x: -0.5, y: 0.25 });
  assert.deepEqual(plain(checked.point), { x: 0, y: 0.25 });
  assert.deepEqual(plain(constraintFor(checked)), { pointsOfInterest: [{ x: 0, y: 0.25 }] });
  assert.ok(checkRequest(controls, { name: 'point', x: NaN, y: 0 }).refused);
  assert.ok(checkRequest(controls, { name: 'point', value: 1 }).refused);
  // Never remembered: it belongs to the picture of the moment.
  assert.deepEqual(plain(restorable({ point: { value: 1 } }, controls).requests), []);
});
