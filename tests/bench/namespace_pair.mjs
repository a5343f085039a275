// SPDX-License-Identifier: MIT
// The benchmark's two hosts: a receiver's and a camera's network namespace
// joined by a veth pair (the "Wi-Fi"), or through a third namespace whose
// relay can delay every frame. Needs root.
import { spawn, spawnSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
export const RX_ADDRESS = '10.77.60.1';
export const CAM_ADDRESS = '10.77.60.2';

function ip(...args) {
  const r = spawnSync('ip', args, { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`ip ${args.join(' ')}: ${r.stderr.trim()}`);
}

export class NamespacePair {
  // `relay`: the two ends meet through a third namespace where a user-space
  // relay (delay_relay.py) copies every frame across and can hold it back,
  // since this kernel has no netem to add delay.
  constructor({ relay = false } = {}) {
    const suffix = relay ? `${process.pid}-d` : `${process.pid}`;
    this.rx = `kbench-rx-${suffix}`;
    this.cam = `kbench-cam-${suffix}`;
    this.relay = relay ? `kbench-relay-${suffix}` : null;
    this.relayProcess = null;
  }

  create() {
    ip('netns', 'add', this.rx);
    ip('netns', 'add', this.cam);
    // Interface names as on real hosts, so the receiver's discovery offers
    // wlan0; a default route over the veth, without which Chromium gathers
    // no candidates.
    if (this.relay) {
      ip('netns', 'add', this.relay);
      ip('-n', this.relay, 'link', 'add', 'r0', 'type', 'veth', 'peer', 'name', 'wlan0', 'netns', this.rx);
      ip('-n', this.relay, 'link', 'add', 'r1', 'type', 'veth', 'peer', 'name', 'eth0', 'netns', this.cam);
      for (const dev of ['r0', 'r1']) ip('-n', this.relay, 'link', 'set', dev, 'up');
    } else {
      ip('-n', this.rx, 'link', 'add', 'wlan0', 'type', 'veth', 'peer', 'name', 'eth0', 'netns', this.cam);
    }
    for (const [ns, dev, addr] of [[this.rx, 'wlan0', RX_ADDRESS], [this.cam, 'eth0', CAM_ADDRESS]]) {
      ip('-n', ns, 'link', 'set', 'lo', 'up');
      ip('-n', ns, 'addr', 'add', `${addr}/24`, 'dev', dev);
      ip('-n', ns, 'link', 'set', dev, 'up');
      ip('-n', ns, 'route', 'add', 'default', 'dev', dev);
      if (this.relay) {
        const r = spawnSync('ip', ['netns', 'exec', ns, 'python3', join(here, 'delay_relay.py'), 'plain', dev], { encoding: 'utf8' });
        if (r.status !== 0) throw new Error(`delay_relay.py plain ${dev}: ${r.stderr.trim()}`);
      }
    }
    if (this.relay) {
      this.relayProcess = spawn('ip', ['netns', 'exec', this.relay, 'python3', '-u', join(here, 'delay_relay.py'), 'relay', 'r0', 'r1'],
        { stdio: ['pipe', 'pipe', 'inherit'] });
      this.relayLines = createInterface({ input: this.relayProcess.stdout });
    }
  }

  // One-way delay in each direction, from the next frame on.
  setDelay(ms) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('the delay relay did not answer')), 5000);
      const onLine = (line) => {
        if (line.trim() !== `ok ${ms}`) return;
        clearTimeout(timer);
        this.relayLines.off('line', onLine);
        resolve();
      };
      this.relayLines.on('line', onLine);
      this.relayProcess.stdin.write(`delay ${ms}\n`);
    });
  }

  remove() {
    this.relayProcess?.kill('SIGKILL');
    for (const ns of [this.rx, this.cam, this.relay].filter(Boolean)) spawnSync('ip', ['netns', 'del', ns]);
  }

  // A weak link at the camera's end, as a phone on poor Wi-Fi has: random
  // loss of UDP both ways (nftables; this kernel has no netem) and a rate
  // cap on what the camera sends (tbf, with a queue of 100 ms as a Wi-Fi
  // access point holds).
  degrade({ lossPercent = 0, capMbit = 0 }) {
    if (lossPercent > 0) {
      const perMille = Math.round(lossPercent * 10);
      const rules = ['add table inet kbench'];
      for (const hook of ['input', 'output']) {
        rules.push(`add chain inet kbench ${hook} { type filter hook ${hook} priority 0 ; }`);
        rules.push(`add rule inet kbench ${hook} meta l4proto udp numgen random mod 1000 < ${perMille} drop`);
      }
      const r = spawnSync('ip', ['netns', 'exec', this.cam, 'nft', '-f', '-'], { input: rules.join('\n'), encoding: 'utf8' });
      if (r.status !== 0) throw new Error(`nft: ${r.stderr.trim()}`);
    }
    if (capMbit > 0) {
      const r = spawnSync('tc', ['-n', this.cam, 'qdisc', 'add', 'dev', 'eth0', 'root', 'tbf', 'rate', `${capMbit}mbit`,
        'burst', '32kbit', 'latency', '100ms'], { encoding: 'utf8' });
      if (r.status !== 0) throw new Error(`tc: ${r.stderr.trim()}`);
    }
  }

  // Bytes through the camera's end of the veth so far, each way: what a row
  // sent over the "Wi-Fi" rather than another way.
  cameraLinkBytes() {
    const r = spawnSync('ip', ['-n', this.cam, '-s', '-j', 'link', 'show', 'eth0'], { encoding: 'utf8' });
    if (r.status !== 0) throw new Error(`ip link show: ${r.stderr.trim()}`);
    const { rx, tx } = JSON.parse(r.stdout)[0].stats64;
    return { sent: tx.bytes, received: rx.bytes };
  }

  restore() {
    spawnSync('ip', ['netns', 'exec', this.cam, 'nft', 'delete', 'table', 'inet', 'kbench']);
    spawnSync('tc', ['-n', this.cam, 'qdisc', 'del', 'dev', 'eth0', 'root']);
  }
}
