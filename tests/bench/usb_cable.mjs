// SPDX-License-Identifier: MIT
// The stand-in USB cable of one benchmark row (the pieces of tests/e2e/usb):
// the phone (usb_phone.mjs) in the camera's namespace, the cable's relay in
// the receiver's, and the stand-in `adb` the receiver finds first on its PATH.
// The receiver reverses its page and media ports through it and opens the
// camera page with `am start`; the bench then starts the page at that
// address. The cable counts what crossed it, by port.
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Peer } from './peer_process.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const usbDir = join(here, '..', 'e2e', 'usb');

export class UsbCable {
  // nets: the row's NamespacePair; dir: a private folder for the sockets.
  constructor(nets, dir) {
    this.nets = nets;
    this.phoneSocket = join(dir, 'phone.sock');
    this.cableSocket = join(dir, 'cable.sock');
    this.asked = 0;
  }

  async start() {
    this.relay = new Peer('USB cable relay', this.nets.rx, process.execPath,
      [join(usbDir, 'tunnel_relay.mjs'), this.cableSocket], []);
    await this.relay.waitFor((e) => e.event === 'listening', 30000, 'listening socket');
    this.phone = new Peer('stand-in phone', this.nets.cam, process.execPath,
      [join(here, 'usb_phone.mjs'), this.phoneSocket, this.cableSocket], []);
    await this.phone.waitFor((e) => e.event === 'listening', 30000, 'listening socket');
  }

  // What the receiver needs to find the stand-in phone, and no real adb or SDK.
  receiverEnv() {
    return [`PATH=${usbDir}:${dirname(process.execPath)}:/usr/bin:/bin`, 'ANDROID_HOME=', 'ANDROID_SDK_ROOT=',
      `KESTROVA_FAKE_PHONE_SOCKET=${this.phoneSocket}`];
  }

  // The address the receiver's `am start` had the phone's browser open.
  async opened(timeoutMs) {
    return (await this.phone.waitFor((e) => e.event === 'open', timeoutMs, 'am start')).url;
  }

  // Bytes the phone has sent down the cable so far, by the computer's port.
  async carried() {
    const id = String(++this.asked);
    this.phone.command(`carried ${id}`);
    const answer = await this.phone.waitFor((e) => e.event === 'carried' && e.id === id, 5000, 'byte counts');
    return answer.ports;
  }

  // Ends the phone and the relay once the row's peers have ended; the bytes
  // each connection carried, summed by port and direction (the relay counts
  // a connection when it closes).
  async stop() {
    await this.phone?.stop();
    // The relay reads no commands: a signal ends it at once.
    this.relay?.kill('SIGTERM');
    await this.relay?.exited;
    const ports = {};
    for (const e of this.relay?.events.filter((ev) => ev.event === 'close') ?? []) {
      const p = (ports[e.port] ??= { connections: 0, fromPhone: 0, toPhone: 0 });
      p.connections += 1;
      p.fromPhone += e.fromPhone;
      p.toPhone += e.toPhone;
    }
    return ports;
  }
}
