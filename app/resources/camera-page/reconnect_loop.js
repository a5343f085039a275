// SPDX-License-Identifier: MIT
// A remembered phone finding its receiver again, with no code and no tap:
// after a dropped link, a receiver restart or the page coming back, it asks
// for a token with its key until one comes, waiting longer after each
// failure, and it stops only where trying again cannot help.
// A classic script loaded after remembered_receiver.js and before camera.js;
// `nextStep` touches no page, so Node's tests load this same file.
(function (root) {
  'use strict';

  const reconnectingTo = (name) => `Reconnecting to ${name}\u2026`;

  // The detail line while the phone waits to try again.
  const WAITING = {
    unreachable: 'The receiver cannot be reached yet; trying again.',
    notWaiting: 'The receiver is not taking cameras right now; trying again.',
    busy: 'Another camera is live on the receiver; trying again.',
    tooMany: 'Too many tries in a row; waiting a moment.',
    refused: 'The receiver did not accept this phone\u2019s proof; starting over once.',
    unexpected: 'The receiver gave an answer this page does not know; trying again.',
  };
  // Where the phone stops: only a code from the receiver helps then.
  const STOPS = {
    forgotten: 'This phone is no longer remembered by the receiver. Scan its code again.',
    wrongReceiver: 'This is not the receiver this phone paired with. Scan its code again.',
    refused: 'The receiver did not accept this phone. Scan its code again.',
  };

  const freshState = () => ({ attempt: 0, refusedOnce: false });

  // What one try's answer leads to, and the state the next try starts from:
  // { action: 'join', token }, { action: 'stop', message, forget } or
  // { action: 'wait', delayMs, detail }.
  function nextStep(answer, state, random = Math.random()) {
    if (answer.token) return { action: 'join', token: answer.token, state };
    switch (answer.refusal) {
    case 'forgotten':
      return { action: 'stop', message: STOPS.forgotten, forget: true, state };
    case 'wrongReceiver':
      return { action: 'stop', message: STOPS.wrongReceiver, forget: false, state };
    case 'refused':
      if (state.refusedOnce) return { action: 'stop', message: STOPS.refused, forget: false, state };
      // A nonce that went stale on the way is refused as well: one fresh
      // start, at once, tells the two apart.
      return { action: 'wait', delayMs: 0, detail: WAITING.refused, state: { ...state, refusedOnce: true } };
    default: {
      const backoff = root.KestrovaRemembered.retryDelay(state.attempt, random);
      const delayMs = answer.refusal === 'tooMany' ? Math.max(backoff, answer.retryAfterMs ?? 0) : backoff;
      return { action: 'wait', delayMs, detail: WAITING[answer.refusal] ?? WAITING.unexpected,
        state: { ...state, attempt: state.attempt + 1 } };
    }
    }
  }

  class ReconnectLoop {
    // join(token) joins the receiver with a one-time token; show(status,
    // detail) tells the person; stop(message, forget) ends the loop for good.
    constructor({ origin, join, show, stop, requestToken = root.KestrovaRemembered.requestToken }) {
      Object.assign(this, { origin, join, show, stop, requestToken });
      this.record = null;
      this.state = freshState();
      this.timer = null;
      this.trying = false;
      this.run = 0;
    }

    get active() {
      return this.timer !== null || this.trying;
    }

    // Starts over at once: the page opened, came back, or was asked to.
    start(record) {
      this.cancel();
      this.record = record;
      this.state = freshState();
      this.schedule(0, null);
    }

    // The link dropped, or a join with a token failed: try again after a wait
    // that grows until the phone is live again. A phone that paired with a
    // code in this page has its record only now.
    dropped(detail = null, record = this.record) {
      if (!record) return;
      this.record = record;
      this.cancel();
      const delayMs = root.KestrovaRemembered.retryDelay(this.state.attempt);
      this.state = { ...this.state, attempt: this.state.attempt + 1 };
      this.schedule(delayMs, detail);
    }

    succeeded() {
      this.state = freshState();
    }

    cancel() {
      ++this.run;
      clearTimeout(this.timer);
      this.timer = null;
      this.trying = false;
    }

    schedule(delayMs, detail) {
      const run = this.run;
      this.show(reconnectingTo(this.record.receiverName), detail);
      this.timer = setTimeout(() => {
        this.timer = null;
        this.tryOnce(run);
      }, delayMs);
    }

    async tryOnce(run) {
      this.trying = true;
      const answer = await this.requestToken(this.record, this.origin).catch(() => ({ refusal: 'unexpected' }));
      if (run !== this.run) return;
      this.trying = false;
      const step = nextStep(answer, this.state);
      this.state = step.state;
      if (step.action === 'join') this.join(step.token);
      else if (step.action === 'stop') this.stop(step.message, step.forget);
      else this.schedule(step.delayMs, step.detail);
    }
  }

  root.KestrovaReconnect = { nextStep, reconnectingTo, ReconnectLoop };
})(globalThis);
