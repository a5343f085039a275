// SPDX-License-Identifier: MIT
// A private desktop sound session for the A/V rows, as a Linux desktop has
// one: a PipeWire daemon, its session manager (WirePlumber) and its
// PulseAudio server (pipewire-pulse, which Chromium and GStreamer's default
// sink play through), with one virtual speaker as the default sink whose
// monitor is what the listener hears. Its sockets live in its own runtime
// directory; a process given that directory as XDG_RUNTIME_DIR joins it from
// any network namespace. No configuration or stored state of the machine's
// own session is read or written.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';

export const SPEAKERS = 'kbench-speakers';

export class SoundSession {
  // `Peer`: peer_process.mjs's class, so the bench's exit ends the session too.
  constructor(Peer, ns, home) {
    this.runtime = join(home, 'sound-runtime');
    mkdirSync(this.runtime, { recursive: true, mode: 0o700 });
    this.env = { XDG_RUNTIME_DIR: this.runtime, XDG_CONFIG_HOME: join(home, 'sound-config'),
      XDG_STATE_HOME: join(home, 'sound-state') };
    this.process = new Peer('sound session', ns, 'dbus-run-session', ['--', 'sh', '-c',
      'pipewire & sleep 0.3; wireplumber & pipewire-pulse & wait'],
    ['-u', 'DBUS_SESSION_BUS_ADDRESS', '-u', 'PIPEWIRE_REMOTE', '-u', 'PIPEWIRE_RUNTIME_DIR', '-u', 'PULSE_SERVER',
      ...Object.entries(this.env).map(([k, v]) => `${k}=${v}`)]);
  }

  // What a client of the session needs in its environment, as `env`
  // arguments: they go before any other variable (env takes -u first).
  clientEnv() {
    return ['-u', 'PIPEWIRE_REMOTE', '-u', 'PIPEWIRE_RUNTIME_DIR', '-u', 'PULSE_SERVER', `XDG_RUNTIME_DIR=${this.runtime}`];
  }

  cli(...args) {
    const env = { ...process.env, ...this.env };
    for (const name of ['PIPEWIRE_REMOTE', 'PIPEWIRE_RUNTIME_DIR', 'PULSE_SERVER']) delete env[name];
    return spawnSync(args[0], args.slice(1), { encoding: 'utf8', timeout: 10000, env });
  }

  nodes() {
    const r = this.cli('pw-cli', 'ls', 'Node');
    return r.status === 0 ? r.stdout : '';
  }

  hasNode(name) {
    return this.nodes().includes(`node.name = "${name}"`);
  }

  // Every node's name, class and state: what played and read what.
  describe() {
    const r = this.cli('pw-dump');
    if (r.status !== 0) return [];
    try {
      return JSON.parse(r.stdout).filter((o) => o.type === 'PipeWire:Interface:Node').map((o) => ({
        name: o.info?.props?.['node.name'], class: o.info?.props?.['media.class'] ?? null,
        latency: o.info?.props?.['node.latency'] ?? null, state: o.info?.state }));
    } catch {
      return [];
    }
  }

  async start(sleep) {
    const deadline = Date.now() + 15000;
    // The session manager announces itself with the daemon's dummy driver;
    // the PulseAudio server by its socket.
    while (!(this.nodes().includes('Dummy-Driver') && existsSync(join(this.runtime, 'pulse', 'native')))) {
      if (Date.now() > deadline) throw new Error(`the sound session did not start${this.process.lastError()}`);
      await sleep(100);
    }
    // The speaker: a sink that plays to nowhere on its own timer and keeps
    // a monitor of what it played; preferred over any other, so it is the default.
    const r = this.cli('pw-cli', 'create-node', 'adapter', `{ factory.name=support.null-audio-sink node.name=${SPEAKERS} `
      + 'node.description="Bench speakers" media.class=Audio/Sink object.linger=true audio.position=[FL FR] '
      + 'priority.session=2000 priority.driver=2000 monitor.channel-volumes=false }');
    if (r.status !== 0) throw new Error(`pw-cli create-node: ${r.stderr.trim()}`);
    while (!this.defaultSinkIsSpeakers()) {
      if (Date.now() > deadline) throw new Error('the bench speakers did not become the default sink');
      await sleep(100);
    }
  }

  defaultSinkIsSpeakers() {
    const r = this.cli('pw-metadata', '0', 'default.audio.sink');
    return r.status === 0 && r.stdout.includes(`"name":"${SPEAKERS}"`);
  }

  async stop() {
    this.process.kill('SIGTERM');
    await this.process.stop();
  }
}
