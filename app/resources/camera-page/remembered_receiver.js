// SPDX-License-Identifier: MIT
// The receiver this phone is remembered by: the record kept for this page's
// origin, the key that proves the phone is the one it remembered, and the
// two requests that turn that proof into a one-time token.
//
// The private key is made non-extractable and lives only in IndexedDB, so no
// script (ours included) can ever read it out; the page signs only for the
// receiver whose certificate fingerprint it stored when it was remembered.
// A classic script loaded before camera.js; the parts at the top touch no
// browser API but WebCrypto, so Node's tests load this same file.
(function (root) {
  'use strict';

  const PROOF_LABEL = 'kestrova-remembered-camera-v1';
  const KEY_ALGORITHM = { name: 'ECDSA', namedCurve: 'P-256' };
  const SIGN_ALGORITHM = { name: 'ECDSA', hash: 'SHA-256' };
  const NAME_MAX = 64;
  const FIRST_DELAY_MS = 500;
  const MOST_DELAY_MS = 3000;
  // A receiver that asks for longer is waited for no more than this: the
  // phone keeps trying rather than sit idle for a number it was sent.
  const MOST_RETRY_AFTER_S = 60;
  const REQUEST_WAIT_MS = 8000;

  // --- base64url, without padding ----------------------------------------------

  const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';

  function toBase64url(bytes) {
    const data = bytes instanceof ArrayBuffer ? new Uint8Array(bytes) : new Uint8Array(bytes.buffer,
      bytes.byteOffset, bytes.byteLength);
    let text = '';
    for (let i = 0; i < data.length; i += 3) {
      const n = (data[i] << 16) | ((data[i + 1] ?? 0) << 8) | (data[i + 2] ?? 0);
      const chars = Math.min(4, Math.ceil(((data.length - i) * 8) / 6));
      for (let c = 0; c < chars; ++c) text += ALPHABET[(n >> (18 - 6 * c)) & 63];
    }
    return text;
  }

  // Null for text that is not canonical base64url (padding, other alphabets,
  // a length no byte string has, or stray bits in the last character).
  function fromBase64url(text) {
    if (typeof text !== 'string' || !/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) return null;
    const bytes = new Uint8Array(Math.floor((text.length * 6) / 8));
    let bits = 0;
    let value = 0;
    let at = 0;
    for (const char of text) {
      value = (value << 6) | ALPHABET.indexOf(char);
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        bytes[at++] = (value >> bits) & 255;
      }
    }
    if (value & ((1 << bits) - 1)) return null;
    return bytes;
  }

  // --- what is signed, and what the receiver sends -------------------------------

  function proofBytes(nonce, receiver, origin) {
    return new TextEncoder().encode(`${PROOF_LABEL}\n${nonce}\n${receiver}\n${origin}`);
  }

  // A camera id: 128 random bits, 22 characters of base64url.
  const isCameraId = (id) => typeof id === 'string' && id.length === 22 && fromBase64url(id)?.length === 16;
  // A SHA-256 fingerprint as the receiver shows it: 32 bytes, hex, colons.
  const isFingerprint = (text) => typeof text === 'string' && /^[0-9A-Fa-f]{2}(:[0-9A-Fa-f]{2}){31}$/.test(text);
  const sameReceiver = (a, b) => isFingerprint(a) && isFingerprint(b) && a.toUpperCase() === b.toUpperCase();

  // Text from the receiver shown on the page: no control characters, bounded.
  function printable(text, most) {
    if (typeof text !== 'string') return '';
    return text.replace(/[\u0000-\u001f\u007f-\u009f\u2028\u2029]/g, ' ').trim().slice(0, most);
  }

  // The receiver's offer to remember this phone, or null for one to ignore.
  function readOffer(message) {
    if (!isFingerprint(message?.receiver)) return null;
    return { receiver: message.receiver.toUpperCase(), name: printable(message.name, NAME_MAX) || 'the receiver' };
  }

  // The receiver's answer to remember_me: { camera } or { refused }.
  function readRemembered(message) {
    if (isCameraId(message?.camera)) return { camera: message.camera };
    if (typeof message?.refused === 'string') return { refused: printable(message.refused, 200) || 'refused' };
    return null;
  }

  // What this phone is called on the receiver's list: its model and browser,
  // as well as the browser will tell. `model` is Chrome's own (its user agent
  // string names every Android phone "K").
  function cameraName(userAgent, model = '') {
    const ua = String(userAgent ?? '');
    const browser = [[/EdgA?\//, 'Edge'], [/SamsungBrowser\//, 'Samsung Internet'], [/OPR\//, 'Opera'],
      [/CriOS\//, 'Chrome'], [/FxiOS\//, 'Firefox'], [/Firefox\//, 'Firefox'], [/Chrome\//, 'Chrome'],
      [/Safari\//, 'Safari']].find(([pattern]) => pattern.test(ua))?.[1] ?? 'Browser';
    let device = printable(model, NAME_MAX);
    if (!device) {
      const android = /Android [^;)]*;\s*([^;)]+?)(?:\s+Build\/[^;)]*)?[;)]/.exec(ua)?.[1]?.trim();
      if (/iPhone/.test(ua)) device = 'iPhone';
      else if (/iPad/.test(ua)) device = 'iPad';
      // Firefox puts "Mobile" where Chrome puts the model.
      else if (android && !['K', 'Mobile', 'Tablet', 'wv'].includes(android)) device = android;
      else if (/Android/.test(ua)) device = 'Android phone';
      else if (/Macintosh/.test(ua)) device = 'Mac';
      else if (/Windows/.test(ua)) device = 'Windows computer';
      else if (/Linux|X11/.test(ua)) device = 'Linux computer';
      else device = 'Phone';
    }
    return `${device.slice(0, NAME_MAX - browser.length - 3)} \u00b7 ${browser}`;
  }

  // The wait before try number `attempt` (0 first) after the link dropped:
  // doubling from half a second up to three, less a little at random so
  // phones that lost the same receiver do not come back in step.
  function retryDelay(attempt, random = Math.random()) {
    const full = Math.min(MOST_DELAY_MS, FIRST_DELAY_MS * 2 ** Math.max(0, attempt));
    return Math.round(full * (1 - 0.2 * random));
  }

  // Retry-After in whole seconds, as milliseconds within bounds; null if none.
  function retryAfterMs(header) {
    if (typeof header !== 'string' || !/^\s*\d+\s*$/.test(header)) return null;
    return Math.min(MOST_RETRY_AFTER_S, Math.max(1, Number(header))) * 1000;
  }

  const REFUSALS = { 401: 'refused', 404: 'forgotten', 409: 'busy', 429: 'tooMany', 503: 'notWaiting' };
  const ERRORS = { refused: 'refused', forgotten: 'forgotten', busy: 'busy', tooMany: 'too many attempts',
    notWaiting: 'not waiting' };

  // One answer from the receiver, read: the fields `fields` checks for a 200,
  // or { refusal } naming why not. A status and its error must agree: a 404
  // from a receiver that has no such path is no "forgotten".
  function readAnswer(status, body, retryAfter, fields) {
    if (status === 200) {
      const read = fields(body);
      return read ?? { refusal: 'unexpected', status };
    }
    const refusal = REFUSALS[status];
    if (!refusal || body?.error !== ERRORS[refusal]) return { refusal: 'unexpected', status };
    return refusal === 'tooMany' ? { refusal, retryAfterMs: retryAfterMs(retryAfter) } : { refusal };
  }

  const readChallenge = (status, body, retryAfter) => readAnswer(status, body, retryAfter, (b) => {
    const nonce = fromBase64url(b?.nonce);
    return nonce?.length === 32 && isFingerprint(b.receiver) ? { nonce: b.nonce, receiver: b.receiver } : null;
  });

  // The token goes into a socket's query and a header, so only the
  // characters a token is made of pass.
  const readAdmit = (status, body, retryAfter) => readAnswer(status, body, retryAfter,
    (b) => (typeof b?.token === 'string' && /^[A-Za-z0-9_.~-]{8,256}$/.test(b.token) ? { token: b.token } : null));

  // --- the browser's side: keys, storage and requests -------------------------------

  const available = () => !!(root.crypto?.subtle && root.indexedDB);

  function generateKeyPair() {
    return root.crypto.subtle.generateKey(KEY_ALGORITHM, false, ['sign', 'verify']);
  }

  async function publicKeyText(keyPair) {
    return toBase64url(await root.crypto.subtle.exportKey('spki', keyPair.publicKey));
  }

  async function sign(keyPair, bytes) {
    return toBase64url(await root.crypto.subtle.sign(SIGN_ALGORITHM, keyPair.privateKey, bytes));
  }

  const DATABASE = 'kestrova';
  const STORE = 'remembered-receivers';

  function withStore(mode, act) {
    return new Promise((resolve, reject) => {
      const opening = root.indexedDB.open(DATABASE, 1);
      opening.onupgradeneeded = () => opening.result.createObjectStore(STORE, { keyPath: 'origin' });
      opening.onerror = () => reject(opening.error);
      opening.onsuccess = () => {
        const db = opening.result;
        const transaction = db.transaction(STORE, mode);
        const request = act(transaction.objectStore(STORE));
        transaction.oncomplete = () => {
          db.close();
          resolve(request.result);
        };
        transaction.onerror = transaction.onabort = () => {
          db.close();
          reject(transaction.error ?? request.error);
        };
      };
    });
  }

  // Whatever is kept for `origin`: a key pair, and once remembered the
  // camera id and the receiver's fingerprint and name.
  const loadEntry = (origin) => withStore('readonly', (store) => store.get(origin));

  // The record to reconnect with, or null: only a remembered phone has one.
  async function loadRecord(origin) {
    const entry = await loadEntry(origin);
    return entry && isCameraId(entry.camera) && isFingerprint(entry.receiver) && entry.keyPair?.privateKey
      ? entry : null;
  }

  const saveRecord = (record) => withStore('readwrite', (store) => store.put(record));
  const forgetRecord = (origin) => withStore('readwrite', (store) => store.delete(origin));

  // The key pair for this origin: the one already kept, so a receiver that
  // asks again is sent the same public key, or a new one kept at once.
  async function keyPairFor(origin) {
    const entry = await loadEntry(origin);
    if (entry?.keyPair?.privateKey) return entry.keyPair;
    const keyPair = await generateKeyPair();
    await saveRecord({ origin, keyPair });
    return keyPair;
  }

  async function thisCameraName() {
    const hints = await root.navigator?.userAgentData?.getHighEntropyValues?.(['model']).catch(() => null);
    return cameraName(root.navigator?.userAgent, hints?.model);
  }

  // One POST to the receiver that served this page; the receiver's status,
  // its JSON body (null if none) and its Retry-After.
  async function post(path, body) {
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), REQUEST_WAIT_MS);
    try {
      const response = await fetch(path, { method: 'POST', cache: 'no-store', credentials: 'omit',
        headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body), signal: controller.signal });
      const answer = await response.json().catch(() => null);
      return { status: response.status, body: answer, retryAfter: response.headers.get('Retry-After') };
    } finally {
      clearTimeout(timer);
    }
  }

  // A one-time token for `record`'s camera, as { token }, or { refusal }.
  async function requestToken(record, origin) {
    const unreachable = () => null;
    const asked = await post('/signal/remembered/challenge', { camera: record.camera }).catch(unreachable);
    if (!asked) return { refusal: 'unreachable' };
    const challenge = readChallenge(asked.status, asked.body, asked.retryAfter);
    if (challenge.refusal) return challenge;
    // Another receiver on this address (a new computer, or one that made a
    // new certificate) gets no signature from this phone's key.
    if (!sameReceiver(challenge.receiver, record.receiver)) return { refusal: 'wrongReceiver' };
    // The fingerprint as the receiver wrote it: it signs nothing, it checks
    // the bytes it builds from its own text.
    const signature = await sign(record.keyPair, proofBytes(challenge.nonce, challenge.receiver, origin));
    const answered = await post('/signal/remembered/admit', { camera: record.camera, nonce: challenge.nonce,
      signature }).catch(unreachable);
    if (!answered) return { refusal: 'unreachable' };
    return readAdmit(answered.status, answered.body, answered.retryAfter);
  }

  root.KestrovaRemembered = { toBase64url, fromBase64url, proofBytes, isCameraId, isFingerprint, sameReceiver,
    readOffer, readRemembered, cameraName, retryDelay, readChallenge, readAdmit, available, generateKeyPair,
    publicKeyText, sign, loadRecord, saveRecord, forgetRecord, keyPairFor, thisCameraName, requestToken };
})(globalThis);
