// SPDX-License-Identifier: MIT
// A `kestrova` process for the end-to-end runs (the camera page, the meeting
// app): its --json events kept and waited for, its pairing tokens kept out of
// the test's output.
import { readFileSync } from 'node:fs';
import { spawn } from 'node:child_process';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { setTimeout as sleep } from 'node:timers/promises';

const PROGRAM = process.env.KESTROVA_PROGRAM;

// Tokens never reach the test's output.
const tokens = new Set();
export function mask(text) {
  let masked = String(text).replace(/token=[^&\s"'#]+/g, 'token=…');
  for (const token of tokens) masked = masked.split(token).join('…');
  return masked;
}

export function log(line) {
  process.stderr.write(`${mask(line)}\n`);
}

// A `kestrova` process whose --json events are kept and can be waited for.
export class Kestrova {
  constructor(name, args, { netns = null, home, env = [] }) {
    this.name = name;
    this.events = [];
    this.waiters = [];
    this.log = '';
    const vars = [`HOME=${home}`, `XDG_CONFIG_HOME=${join(home, 'config')}`, `XDG_DATA_HOME=${join(home, 'data')}`,
      'KESTROVA_STUN=', 'KESTROVA_AUDIO_SINK=fakeaudiosink', 'QT_QPA_PLATFORM=offscreen', ...env];
    // KESTROVA_MEETING_GDB=1 runs the receiver under gdb, which prints every
    // thread's stack into its log should it crash.
    const program = !netns && process.env.KESTROVA_MEETING_GDB === '1'
      ? ['gdb', '-q', '-batch', '-ex', 'set pagination off', '-ex', 'run', '-ex', 'thread apply all bt', '--args',
        PROGRAM] : [PROGRAM];
    const command = netns ? ['ip', ['netns', 'exec', netns, 'env', '-u', 'DBUS_SESSION_BUS_ADDRESS', ...vars, PROGRAM,
      ...args]] : ['env', ['-u', 'DBUS_SESSION_BUS_ADDRESS', ...vars, ...program, ...args]];
    this.gdb = program.length > 1;
    this.child = spawn(command[0], command[1], { stdio: ['pipe', 'pipe', 'pipe'] });
    createInterface({ input: this.child.stdout }).on('line', (line) => {
      let event;
      try {
        event = JSON.parse(line);
      } catch {
        this.log = `${this.log}${line}\n`.slice(-12000);
        return;
      }
      for (const link of [event.link, event.browserLink]) {
        if (!link) continue;
        const url = new URL(link);
        const token = url.searchParams.get('token') ?? new URLSearchParams(url.hash.slice(1)).get('token');
        if (token) tokens.add(token);
      }
      // Waiters get the kept event itself, so its index in `events` can be found.
      const kept = { ...event, at: Date.now() };
      this.events.push(kept);
      for (const waiter of this.waiters.slice()) waiter(kept);
    });
    createInterface({ input: this.child.stderr }).on('line', (line) => { this.log = `${this.log}${line}\n`.slice(-12000); });
    this.ended = null;
    this.exited = new Promise((resolve) => this.child.on('exit', (code, signal) => {
      this.ended = signal ? `killed by ${signal}` : `exited with ${code}`;
      resolve();
    }));
  }

  // The video sizes reported so far, for a failure that says what came instead.
  videoSizes() {
    const sizes = new Set(this.events.filter((e) => e.event === 'video' && e.frames > 0)
      .map((e) => `${e.width}×${e.height}`));
    return sizes.size ? [...sizes].join(', ') : 'none';
  }

  // The first event from `from` on that `match` accepts.
  waitFor(match, ms, what, { from = 0 } = {}) {
    const seen = this.events.slice(from).find(match);
    if (seen) return Promise.resolve(seen);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(async () => {
        this.waiters.splice(this.waiters.indexOf(waiter), 1);
        await this.stacks();
        reject(new Error(mask(`${this.name}${this.ended ? ` (${this.ended})` : ''}: no ${what} within ${ms} ms; `
          + `video sizes seen: ${this.videoSizes()}; last events ${JSON.stringify(this.events.slice(-4))}\n${this.log}`)));
      }, ms);
      const waiter = (event) => {
        if (!match(event)) return;
        clearTimeout(timer);
        this.waiters.splice(this.waiters.indexOf(waiter), 1);
        resolve(event);
      };
      this.waiters.push(waiter);
    });
  }

  command(line) {
    this.child.stdin.write(`${line}\n`);
  }

  // Under gdb, a receiver that stopped answering is interrupted: gdb then
  // prints every thread's stack into its log (and the receiver ends).
  async stacks() {
    if (!this.gdb || this.ended) return;
    try {
      const inferior = readFileSync(`/proc/${this.child.pid}/task/${this.child.pid}/children`, 'utf8').trim();
      if (!/^\d+$/.test(inferior)) return;
      process.kill(Number(inferior), 'SIGINT');
      await Promise.race([this.exited, sleep(15000)]);
    } catch {
      // No stacks, then: the failure still says what was missing.
    }
  }

  async terminate() {
    if (this.child.exitCode !== null || this.child.signalCode !== null) return;
    this.child.kill('SIGTERM');
    const timer = setTimeout(() => this.child.kill('SIGKILL'), 15000);
    await this.exited;
    clearTimeout(timer);
  }

  async quit() {
    if (this.child.exitCode !== null || this.child.signalCode !== null) return;
    this.command('quit');
    const timer = setTimeout(() => this.child.kill('SIGKILL'), 10000);
    await this.exited;
    clearTimeout(timer);
  }
}

