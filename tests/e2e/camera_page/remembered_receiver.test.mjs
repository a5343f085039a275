// SPDX-License-Identifier: MIT
// A remembered phone's side, loaded from the page's own scripts: the bytes it
// signs and the signature Node checks on its own, base64url, how it reads the
// receiver's answers, the waits between tries, and the two requests against
// a small receiver made here. No browser.
//   node --test tests/e2e/camera_page/remembered_receiver.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createPublicKey, randomBytes, verify } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import vm from 'node:vm';

// This realm, so the scripts see Node's WebCrypto and TextEncoder.
for (const name of ['remembered_receiver.js', 'reconnect_loop.js']) {
  vm.runInThisContext(readFileSync(new URL(`../../../app/resources/camera-page/${name}`, import.meta.url), 'utf8'));
}
const R = globalThis.KestrovaRemembered;
const { nextStep, ReconnectLoop } = globalThis.KestrovaReconnect;

const FINGERPRINT = Array.from({ length: 32 }, (_, i) => (i * 7 + 16).toString(16).toUpperCase().padStart(2, '0'))
  .join(':');
const ORIGIN = 'https://192.168.1.20:8091';
const CAMERA = Buffer.from(randomBytes(16)).toString('base64url');

test('base64url matches Node\'s for every length, and anything not canonical is refused', () => {
  for (let length = 0; length <= 34; ++length) {
    const bytes = randomBytes(length);
    const text = R.toBase64url(new Uint8Array(bytes));
    assert.equal(text, bytes.toString('base64url'), `length ${length}`);
    assert.deepEqual(Buffer.from(R.fromBase64url(text)), bytes, `length ${length}`);
  }
  // An ArrayBuffer (what WebCrypto gives) and a view into a larger buffer.
  assert.equal(R.toBase64url(Uint8Array.of(1, 2, 3).buffer), 'AQID');
  assert.equal(R.toBase64url(new Uint8Array([9, 1, 2, 3, 9]).subarray(1, 4)), 'AQID');
  // Padding, the other alphabet, an impossible length, stray low bits.
  for (const bad of ['AQI=', 'A+/B', 'AQIDB', 'AR', 'AQJ', 42, null]) assert.equal(R.fromBase64url(bad), null, String(bad));
});

test('the phone signs exactly the bytes the receiver rebuilds, and Node verifies them with the sent key', async () => {
  const nonce = randomBytes(32).toString('base64url');
  const bytes = R.proofBytes(nonce, FINGERPRINT, ORIGIN);
  assert.equal(Buffer.from(bytes).toString('utf8'),
    `kestrova-remembered-camera-v1\n${nonce}\n${FINGERPRINT}\n${ORIGIN}`);

  const keyPair = await R.generateKeyPair();
  assert.equal(keyPair.privateKey.extractable, false);
  await assert.rejects(crypto.subtle.exportKey('pkcs8', keyPair.privateKey));
  const publicKey = createPublicKey({ key: Buffer.from(R.fromBase64url(await R.publicKeyText(keyPair))), format: 'der',
    type: 'spki' });
  assert.equal(publicKey.asymmetricKeyDetails.namedCurve, 'prime256v1');
  const signature = Buffer.from(R.fromBase64url(await R.sign(keyPair, bytes)));
  assert.equal(signature.length, 64, 'not the raw r‖s form');
  const checks = (data) => verify('sha256', data, { key: publicKey, dsaEncoding: 'ieee-p1363' }, signature);
  assert.equal(checks(bytes), true);
  // Signed for this origin and receiver only.
  assert.equal(checks(R.proofBytes(nonce, FINGERPRINT, 'http://localhost:8091')), false);
  assert.equal(checks(R.proofBytes(nonce, FINGERPRINT.replace(/^../, '00'), ORIGIN)), false);
});

test('the receiver\'s answers are read by status and error together', () => {
  const nonce = randomBytes(32).toString('base64url');
  const challenges = [
    [200, { nonce, receiver: FINGERPRINT }, null, { nonce, receiver: FINGERPRINT }],
    [200, { nonce: randomBytes(16).toString('base64url'), receiver: FINGERPRINT }, null, { refusal: 'unexpected', status: 200 }],
    [200, { nonce, receiver: 'AB:CD' }, null, { refusal: 'unexpected', status: 200 }],
    [404, { error: 'forgotten' }, null, { refusal: 'forgotten' }],
    // A receiver without the feature has no such path: not a forgetting.
    [404, null, null, { refusal: 'unexpected', status: 404 }],
    [429, { error: 'too many attempts' }, '7', { refusal: 'tooMany', retryAfterMs: 7000 }],
    [429, { error: 'too many attempts' }, '86400', { refusal: 'tooMany', retryAfterMs: 60000 }],
    [429, { error: 'too many attempts' }, 'soon', { refusal: 'tooMany', retryAfterMs: null }],
    [503, { error: 'not waiting' }, null, { refusal: 'notWaiting' }],
    [500, { error: 'forgotten' }, null, { refusal: 'unexpected', status: 500 }],
  ];
  for (const [status, body, retryAfter, expected] of challenges) {
    assert.deepEqual(R.readChallenge(status, body, retryAfter), expected, `${status} ${JSON.stringify(body)}`);
  }
  const admits = [
    [200, { token: 'Ab3_x-Yz09Ab3_x-Yz09Ab3_' }, { token: 'Ab3_x-Yz09Ab3_x-Yz09Ab3_' }],
    // The token goes into a socket's address and a header.
    [200, { token: 'abc&def=1\r\nX: y' }, { refusal: 'unexpected', status: 200 }],
    [401, { error: 'refused' }, { refusal: 'refused' }],
    [409, { error: 'busy' }, { refusal: 'busy' }],
    [404, { error: 'forgotten' }, { refusal: 'forgotten' }],
  ];
  for (const [status, body, expected] of admits) {
    assert.deepEqual(R.readAdmit(status, body, null), expected, `${status} ${JSON.stringify(body)}`);
  }
});

test('the receiver\'s offer and its answer are checked before anything is kept', () => {
  assert.deepEqual(R.readOffer({ receiver: FINGERPRINT.toLowerCase(), name: '  Desk\u0007top\n PC  ' }),
    { receiver: FINGERPRINT, name: 'Desk top  PC' });
  assert.equal(R.readOffer({ receiver: 'AB:CD:EF', name: 'x' }), null);
  assert.equal(R.readOffer({ name: 'x' }), null);
  assert.equal(R.readOffer({ receiver: FINGERPRINT, name: 'x'.repeat(500) }).name.length, 64);
  assert.deepEqual(R.readRemembered({ camera: CAMERA }), { camera: CAMERA });
  // 21 characters, and 22 whose last one carries bits past the 16 bytes.
  for (const camera of [CAMERA.slice(1), `${CAMERA.slice(0, 21)}B`, 42]) {
    assert.equal(R.readRemembered({ camera }), null, String(camera));
  }
  assert.deepEqual(R.readRemembered({ refused: 'Too many remembered cameras.' }), { refused: 'Too many remembered cameras.' });
});

test('the phone names itself by model and browser, within 64 characters', () => {
  const cases = [
    ['Mozilla/5.0 (Linux; Android 14; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0 Mobile Safari/537.36',
      '', 'Pixel 7 · Chrome'],
    // Chrome's reduced user agent names every phone "K"; its hints do not.
    ['Mozilla/5.0 (Linux; Android 10; K) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0 Mobile Safari/537.36',
      'SM-S918B', 'SM-S918B · Chrome'],
    ['Mozilla/5.0 (Linux; Android 10; K) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0 Mobile Safari/537.36',
      '', 'Android phone · Chrome'],
    ['Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.5 '
      + 'Mobile/15E148 Safari/604.1', '', 'iPhone · Safari'],
    ['Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) CriOS/126.0 '
      + 'Mobile/15E148 Safari/604.1', '', 'iPhone · Chrome'],
    ['Mozilla/5.0 (Android 14; Mobile; rv:128.0) Gecko/128.0 Firefox/128.0', '', 'Android phone · Firefox'],
    ['Mozilla/5.0 (Linux; Android 13; SM-A536B Build/TP1A) AppleWebKit/537.36 (KHTML, like Gecko) '
      + 'SamsungBrowser/25.0 Chrome/121.0 Mobile Safari/537.36', '', 'SM-A536B · Samsung Internet'],
  ];
  for (const [userAgent, model, expected] of cases) assert.equal(R.cameraName(userAgent, model), expected, userAgent);
  assert.ok(R.cameraName('Chrome/1', 'M'.repeat(200)).length <= 64);
});

test('the waits between tries double from half a second to three, less a little jitter', () => {
  assert.deepEqual([0, 1, 2, 3, 4, 20].map((n) => R.retryDelay(n, 0)), [500, 1000, 2000, 3000, 3000, 3000]);
  assert.deepEqual([0, 3].map((n) => R.retryDelay(n, 1)), [400, 2400]);
});

test('each answer leads to a join, a wait or a stop, and only a forgetting drops the record', () => {
  const fresh = { attempt: 0, refusedOnce: false };
  const step = (answer, state = fresh) => nextStep(answer, state, 0);
  assert.deepEqual(step({ token: 'Ab3_x-Yz09Ab3_x-Yz' }).action, 'join');
  const forgotten = step({ refusal: 'forgotten' });
  assert.deepEqual([forgotten.action, forgotten.forget], ['stop', true]);
  assert.match(forgotten.message, /no longer remembered by the receiver\. Scan its code again\./);
  const wrong = step({ refusal: 'wrongReceiver' });
  assert.deepEqual([wrong.action, wrong.forget], ['stop', false]);
  assert.match(wrong.message, /not the receiver this phone paired with/);
  // Refused: one fresh start at once, then a stop that keeps the record.
  const once = step({ refusal: 'refused' });
  assert.deepEqual([once.action, once.delayMs], ['wait', 0]);
  const twice = step({ refusal: 'refused' }, once.state);
  assert.deepEqual([twice.action, twice.forget], ['stop', false]);
  // Everything else waits, longer each time; a receiver's Retry-After is a floor.
  let state = fresh;
  const waits = [];
  for (const refusal of ['unreachable', 'notWaiting', 'busy', 'unexpected', 'unreachable']) {
    const next = step({ refusal }, state);
    assert.equal(next.action, 'wait');
    waits.push(next.delayMs);
    state = next.state;
  }
  assert.deepEqual(waits, [500, 1000, 2000, 3000, 3000]);
  assert.equal(step({ refusal: 'tooMany', retryAfterMs: 7000 }).delayMs, 7000);
  assert.equal(step({ refusal: 'tooMany', retryAfterMs: null }, state).delayMs, 3000);
});

test('the loop shows the receiver\'s name, tries until a token comes, and a cancelled try is not joined', async () => {
  const answers = [{ refusal: 'unreachable' }, { token: 'first-token-0123' }];
  const shown = [];
  const joined = [];
  const loop = new ReconnectLoop({ origin: ORIGIN, join: (token) => joined.push(token),
    show: (status) => shown.push(status), stop: () => assert.fail('stopped'),
    requestToken: async () => answers.shift() });
  loop.start({ receiverName: 'Studio PC' });
  while (joined.length === 0) await new Promise((resolve) => { setTimeout(resolve, 50); });
  assert.deepEqual(joined, ['first-token-0123']);
  assert.ok(shown.length >= 2 && shown.every((s) => s === 'Reconnecting to Studio PC\u2026'), JSON.stringify(shown));

  let release;
  const held = new Promise((resolve) => { release = resolve; });
  const late = new ReconnectLoop({ origin: ORIGIN, join: (token) => joined.push(token), show: () => {},
    stop: () => assert.fail('stopped'), requestToken: () => held });
  late.start({ receiverName: 'Studio PC' });
  await new Promise((resolve) => { setTimeout(resolve, 50); });
  late.cancel();
  release({ token: 'stale-token-01234' });
  await new Promise((resolve) => { setTimeout(resolve, 50); });
  assert.deepEqual(joined, ['first-token-0123']);
});

// A receiver's two remembered-camera paths, made here: it knows one camera
// and its public key, and checks the signature over the bytes it builds.
async function withReceiver(fingerprint, run) {
  const seen = [];
  let publicKey = null;
  const server = createServer((req, res) => {
    let body = '';
    req.on('data', (chunk) => { body += chunk; });
    req.on('end', () => {
      const json = JSON.parse(body);
      seen.push({ path: req.url, type: req.headers['content-type'], body: json });
      const answer = (status, value) => res.writeHead(status, { 'Content-Type': 'application/json' })
        .end(JSON.stringify(value));
      if (json.camera !== CAMERA) return answer(404, { error: 'forgotten' });
      if (req.url === '/signal/remembered/challenge') {
        return answer(200, { nonce: (seen.nonce = randomBytes(32).toString('base64url')), receiver: fingerprint });
      }
      const signed = Buffer.from(`kestrova-remembered-camera-v1\n${seen.nonce}\n${fingerprint}\n${ORIGIN}`);
      const good = json.nonce === seen.nonce && verify('sha256', signed, { key: publicKey, dsaEncoding: 'ieee-p1363' },
        Buffer.from(json.signature, 'base64url'));
      return good ? answer(200, { token: 'fresh-token-0123456789ab' }) : answer(401, { error: 'refused' });
    });
  });
  await new Promise((resolve) => { server.listen(0, '127.0.0.1', resolve); });
  const base = `http://127.0.0.1:${server.address().port}`;
  const realFetch = globalThis.fetch;
  // The page's paths are relative to its own origin.
  globalThis.fetch = (path, init) => {
    seen.push({ init });
    return realFetch(new URL(path, base), init);
  };
  try {
    const keyPair = await R.generateKeyPair();
    publicKey = createPublicKey({ key: Buffer.from(R.fromBase64url(await R.publicKeyText(keyPair))), format: 'der',
      type: 'spki' });
    return await run({ keyPair, seen });
  } finally {
    globalThis.fetch = realFetch;
    server.close();
  }
}

test('a remembered phone earns a token from its receiver, and signs nothing for another one', async () => {
  await withReceiver(FINGERPRINT, async ({ keyPair, seen }) => {
    const record = { camera: CAMERA, receiver: FINGERPRINT, receiverName: 'Studio PC', keyPair };
    assert.deepEqual(await R.requestToken(record, ORIGIN), { token: 'fresh-token-0123456789ab' });
    const posts = seen.filter((s) => s.path);
    assert.deepEqual(posts.map((s) => s.path), ['/signal/remembered/challenge', '/signal/remembered/admit']);
    assert.deepEqual(Object.keys(posts[1].body).sort(), ['camera', 'nonce', 'signature']);
    assert.ok(posts.every((s) => s.type === 'application/json'));
    assert.ok(seen.filter((s) => s.init).every(({ init }) => init.method === 'POST' && init.credentials === 'omit'
      && init.cache === 'no-store'));
    // Signed for another origin: the receiver's check fails.
    assert.deepEqual(await R.requestToken(record, 'https://10.0.0.9:8091'), { refusal: 'refused' });
    assert.deepEqual(await R.requestToken({ ...record, camera: CAMERA.replace(/^./, (c) => (c === 'A' ? 'B' : 'A')) },
      ORIGIN), { refusal: 'forgotten' });
  });
  const other = FINGERPRINT.replace(/^../, '00');
  await withReceiver(other, async ({ keyPair, seen }) => {
    const record = { camera: CAMERA, receiver: FINGERPRINT, receiverName: 'Studio PC', keyPair };
    assert.deepEqual(await R.requestToken(record, ORIGIN), { refusal: 'wrongReceiver' });
    assert.deepEqual(seen.filter((s) => s.path).map((s) => s.path), ['/signal/remembered/challenge']);
  });
  // Nothing listens: the phone keeps trying, it does not give up.
  const realFetch = globalThis.fetch;
  globalThis.fetch = (path, init) => realFetch(new URL(path, 'http://127.0.0.1:1'), init);
  try {
    assert.deepEqual(await R.requestToken({ camera: CAMERA, receiver: FINGERPRINT }, ORIGIN), { refusal: 'unreachable' });
  } finally {
    globalThis.fetch = realFetch;
  }
});
