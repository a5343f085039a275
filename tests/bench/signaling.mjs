// SPDX-License-Identifier: MIT
// Kestrova's signalling protocol from Node: hosting the receiver's side (one
// camera, one-time token) and joining a receiver as a camera. Browser pages
// cannot join (they always send Origin), so the benchmark's Chromium peers
// talk through this.
import { randomBytes } from 'node:crypto';
import { createServer } from 'node:http';
import { WebSocket, WebSocketServer } from 'ws';

export const SIGNALING_PORT = 8090;

// 18 random bytes as base64url: 24 characters, all of them link-safe.
export function newToken() {
  return randomBytes(18).toString('base64url');
}

export function pairingLink({ host, port, token, quality }) {
  const q = new URLSearchParams({ host, port: String(port), token, transport: 'wifi' });
  if (quality) q.set('quality', quality);
  return `kestrova://connect?${q}`;
}

export function parseLink(link) {
  const url = new URL(link);
  if (url.protocol !== 'kestrova:') throw new Error('not a pairing link');
  const q = url.searchParams;
  return { host: q.get('host'), port: Number(q.get('port')), token: q.get('token'), quality: q.get('quality') };
}

// The admission rule: path "/ws", the header token (the query only when the
// header is absent) equal to the armed one, no camera attached, no Origin,
// and a WebSocket upgrade.
export function admits(request, armedToken, attached) {
  const url = new URL(request.url, 'http://receiver');
  const header = request.headers['x-kestrova-token'];
  const presented = header !== undefined ? header : url.searchParams.get('token');
  const upgrade = (request.headers.upgrade ?? '').toLowerCase() === 'websocket';
  return url.pathname === '/ws' && armedToken !== null && presented === armedToken && !attached
    && !request.headers.origin && upgrade;
}

function refuse(socket) {
  socket.end('HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n');
}

function decode(data, isBinary) {
  if (isBinary) return null;
  try {
    const msg = JSON.parse(data.toString('utf8'));
    return msg && typeof msg === 'object' && !Array.isArray(msg) ? msg : null;
  } catch {
    return null;
  }
}

// Hosts the receiver's side. onPeer(send) runs once a camera is admitted;
// onMessage(msg) for each JSON object it sends.
export async function host({ token, onPeer, onMessage, onDisconnect, port = SIGNALING_PORT, address = '0.0.0.0' }) {
  let armed = token;
  let socket = null;
  const wss = new WebSocketServer({ noServer: true });
  const server = createServer((req, res) => {
    res.writeHead(401, { 'Content-Length': 0, Connection: 'close' });
    res.end();
  });
  server.on('upgrade', (req, sock, head) => {
    if (!admits(req, armed, socket !== null)) return refuse(sock);
    armed = null; // one camera per token
    wss.handleUpgrade(req, sock, head, (ws) => {
      socket = ws;
      ws.on('message', (data, isBinary) => {
        const msg = decode(data, isBinary);
        if (msg) onMessage(msg);
      });
      ws.on('close', () => {
        socket = null;
        onDisconnect?.();
      });
      onPeer?.();
    });
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, address, resolve);
  });
  return {
    port: server.address().port,
    send(msg) {
      if (socket && socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(msg));
    },
    async close() {
      socket?.terminate();
      wss.close();
      server.closeAllConnections?.();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

// Joins a receiver as a camera, with the token in the header and the query.
export async function join({ link, onMessage, onDisconnect, timeoutMs = 8000 }) {
  const { host: address, port, token } = parseLink(link);
  const url = `ws://${address}:${port}/ws?token=${encodeURIComponent(token)}`;
  const ws = new WebSocket(url, { headers: { 'X-Kestrova-Token': token }, handshakeTimeout: timeoutMs });
  await new Promise((resolve, reject) => {
    ws.once('open', resolve);
    ws.once('error', reject);
  });
  ws.on('message', (data, isBinary) => {
    const msg = decode(data, isBinary);
    if (msg) onMessage(msg);
  });
  ws.on('close', () => onDisconnect?.());
  return {
    send(msg) {
      if (ws.readyState === WebSocket.OPEN) ws.send(JSON.stringify(msg));
    },
    async close() {
      ws.terminate();
    },
  };
}
