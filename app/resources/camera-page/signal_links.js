// SPDX-License-Identifier: MIT
// The two ways the camera page's signalling reaches the receiver: a WebSocket
// on the page's own origin, and plain same-origin requests where a browser
// will not open that socket (Safari applies a user's certificate exception to
// the page but not to wss://). Both hand each message, and the link's end, to
// the page's callbacks, which decide whether the link is still the page's own.
// A classic script loaded before camera.js.
'use strict';

// How long the secure socket may take to open before the page tries requests.
const SOCKET_WAIT_MS = 5000;

// The receiver's socket on the page's own origin. Over a USB cable the page
// is the phone's own http://localhost, and its socket is ws:// there.
class SocketLink {
  // onOpened: the token is spent; onEnded: an open socket closed;
  // onOpenFailed: it never opened (or took too long), which a browser does
  // not explain.
  constructor(token, { onMessage, onOpened, onEnded, onOpenFailed }) {
    this.opened = false;
    this.closed = false;
    const scheme = location.protocol === 'http:' ? 'ws' : 'wss';
    this.ws = new WebSocket(`${scheme}://${location.host}/ws?token=${encodeURIComponent(token)}`);
    const giveUp = () => {
      if (this.opened || this.closed) return;
      this.close();
      onOpenFailed(this);
    };
    // A socket that neither opens nor fails is given up on, too.
    const timer = setTimeout(giveUp, SOCKET_WAIT_MS);
    this.ws.onopen = () => {
      this.opened = true;
      clearTimeout(timer);
      onOpened(this);
    };
    this.ws.onmessage = (e) => {
      let message;
      try {
        message = JSON.parse(e.data);
      } catch {
        return;
      }
      onMessage(message, this);
    };
    this.ws.onclose = () => {
      clearTimeout(timer);
      if (this.closed) return;
      if (!this.opened) {
        giveUp();
        return;
      }
      this.closed = true;
      onEnded(this);
    };
  }

  send(message) {
    if (this.ws.readyState === WebSocket.OPEN) this.ws.send(JSON.stringify(message));
  }

  close() {
    this.closed = true;
    this.ws.onclose = null;
    this.ws.close();
  }
}

// The same messages over plain requests: each batch of ours in one POST, one
// at a time so they keep their order, and one long poll open for the
// receiver's. The session from the join is the proof on every request.
class RequestLink {
  constructor(session, { onMessage, onEnded }) {
    this.session = session;
    this.onMessage = onMessage;
    this.onEnded = onEnded;
    this.outbox = [];
    this.sending = false;
    this.closed = false;
  }

  request(path, options = {}) {
    return fetch(path, { method: 'POST', cache: 'no-store', credentials: 'omit', ...options,
      headers: { 'X-Kestrova-Session': this.session, ...(options.headers ?? {}) } });
  }

  send(message) {
    if (this.closed) return;
    this.outbox.push(JSON.stringify(message));
    this.flush();
  }

  async flush() {
    if (this.sending || this.closed || this.outbox.length === 0) return;
    this.sending = true;
    const body = this.outbox.splice(0).join('\n');
    try {
      const response = await this.request('/signal/send', { body, headers: { 'Content-Type': 'text/plain' } });
      if (!response.ok) this.end();
    } catch {
      this.end();
    }
    this.sending = false;
    this.flush();
  }

  async poll() {
    let failures = 0;
    while (!this.closed) {
      let response;
      try {
        response = await this.request('/signal/poll');
      } catch {
        // One lost poll is a blip of the network; two in a row, the link.
        if (++failures > 1) {
          this.end();
          return;
        }
        await new Promise((resolve) => { setTimeout(resolve, 1000); });
        continue;
      }
      if (this.closed) return;
      // 410: the receiver ended the session; 401: it no longer knows it.
      if (!response.ok) {
        this.end();
        return;
      }
      failures = 0;
      const messages = await response.json().catch(() => []);
      if (this.closed) return;
      if (Array.isArray(messages)) messages.forEach((message) => this.onMessage(message, this));
    }
  }

  close() {
    if (this.closed) return;
    this.closed = true;
    // Outlives the page, so the receiver frees itself at once.
    this.request('/signal/leave', { keepalive: true }).catch(() => {});
  }

  end() {
    if (this.closed) return;
    this.closed = true;
    this.onEnded(this);
  }
}
