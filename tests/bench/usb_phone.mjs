// SPDX-License-Identifier: MIT
// The stand-in phone on a USB cable (tests/e2e/usb/fake_phone.mjs), run in
// the camera's namespace for the benchmark's USB row. It prints JSON lines:
// "listening" once the stand-in adb can reach it, and "open" with the address
// each time the receiver's `am start` asks its browser to open one (the bench
// starts the camera page then). "carried ID" on stdin prints the bytes the
// phone's apps have sent down the cable so far, by the computer's port;
// "quit", SIGINT or SIGTERM take its reversed ports down and end it.
//   node usb_phone.mjs ADB_SOCKET CABLE_SOCKET
import { createInterface } from 'node:readline';
import { FakePhone } from '../e2e/usb/fake_phone.mjs';

const [socketPath, cablePath] = process.argv.slice(2);
const print = (event) => process.stdout.write(`${JSON.stringify(event)}\n`);

const phone = new FakePhone({ socketPath, cablePath, open: (url) => print({ event: 'open', url }) });
let ending = null;
const end = () => {
  ending ??= phone.stop().then(() => process.exit(0));
  return ending;
};
process.on('SIGINT', end);
process.on('SIGTERM', end);
createInterface({ input: process.stdin }).on('line', (line) => {
  const [command, id] = line.trim().split(' ');
  if (command === 'carried') print({ event: 'carried', id, ports: Object.fromEntries(phone.carried) });
  else if (command === 'quit') end();
});
await phone.start();
print({ event: 'listening' });
