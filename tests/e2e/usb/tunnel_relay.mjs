// SPDX-License-Identifier: MIT
// The computer's end of the stand-in USB cable: the phone's namespace has no
// route here, so each connection a phone app makes to a reversed port arrives
// on this unix socket instead (a filesystem socket reaches across network
// namespaces), as ADB's USB transport carries it. A connection starts with one
// line, "tcp:PORT", then carries raw bytes both ways to 127.0.0.1:PORT on this
// side. Prints a JSON line when it listens and one per connection opened and
// closed, so a test can see what crossed the cable.
//   node tunnel_relay.mjs SOCKET_PATH
import net from 'node:net';
import { rmSync } from 'node:fs';
import { joinSockets } from './tunnel_join.mjs';

const path = process.argv[2];
// "tcp:65535\n" and a little slack: a longer first line is no header of ours.
const HEADER_MAX = 16;

const report = (event) => process.stdout.write(`${JSON.stringify(event)}\n`);

function accept(phone) {
  let header = Buffer.alloc(0);
  phone.on('error', () => phone.destroy());
  // Half-open sockets are allowed for the bytes after the header; one that
  // ends before it would otherwise stay open for good.
  const early = () => phone.destroy();
  phone.once('end', early);
  const onHeader = (chunk) => {
    header = Buffer.concat([header, chunk]);
    const end = header.indexOf('\n');
    if (end < 0) {
      if (header.length > HEADER_MAX) phone.destroy();
      return;
    }
    phone.off('data', onHeader);
    phone.off('end', early);
    phone.pause();
    const match = /^tcp:(\d{1,5})$/.exec(header.subarray(0, end).toString('latin1'));
    const port = match ? Number(match[1]) : 0;
    if (port < 1 || port > 65535) {
      phone.destroy();
      return;
    }
    const rest = header.subarray(end + 1);
    // adb turns Nagle's algorithm off on the connections it makes; left on,
    // small media packets wait for the previous one's acknowledgement.
    const computer = net.connect({ host: '127.0.0.1', port, allowHalfOpen: true, noDelay: true });
    report({ event: 'open', port });
    if (rest.length) computer.write(rest);
    joinSockets(phone, computer, (counts) => report({ event: 'close', port, fromPhone: counts.out, toPhone: counts.in }));
    phone.resume();
  };
  phone.on('data', onHeader);
}

rmSync(path, { force: true });
const server = net.createServer({ allowHalfOpen: true }, accept);
server.on('error', (e) => {
  process.stderr.write(`tunnel_relay: ${e.message}\n`);
  process.exit(1);
});
server.listen(path, () => report({ event: 'listening', path }));
process.on('SIGTERM', () => process.exit(0));
