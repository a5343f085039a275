// SPDX-License-Identifier: MIT
// One peer process (kestrova, a Chromium peer, or a helper of a row) inside a
// network namespace, its stdout read as JSON lines.
import { spawn } from 'node:child_process';
import { appendFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

// Every peer still running, for ending them all on the way out.
export const running = new Set();

const LOG_MOMENTS = [
  ['Kestrova signalling: camera admitted', 'admitted'],
  ['Kestrova video: first frame of the stream', 'first-frame'],
  ['Kestrova receiver listens on', 'listening'],
];

// One peer process (kestrova or the Chromium peer) inside a namespace; its
// stdout is the CLI's JSON lines.
export class Peer {
  constructor(name, ns, command, args, env) {
    this.name = name;
    this.events = [];
    this.waiters = [];
    this.stderr = '';
    // Its own process group, so everything it started can be ended with it.
    this.child = spawn('ip', ['netns', 'exec', ns, 'env', ...env, command, ...args],
      { stdio: ['pipe', 'pipe', 'pipe'], detached: true });
    this.pid = this.child.pid; // ip netns exec execs the command: same pid
    // A "quit" written to a peer that already ended is no error.
    this.child.stdin.on('error', () => {});
    running.add(this);
    createInterface({ input: this.child.stdout }).on('line', (line) => {
      let ev;
      try {
        ev = JSON.parse(line);
      } catch {
        return;
      }
      this.record(ev);
    });
    // The log marks two moments to the millisecond that the once-a-second
    // video lines cannot: the camera's admission and the first frame shown.
    createInterface({ input: this.child.stderr }).on('line', (line) => {
      this.stderr = `${this.stderr}${line}\n`.slice(-4000);
      // KBENCH_LOG_DIR keeps each peer's whole log, for a row that fails rarely.
      if (process.env.KBENCH_LOG_DIR) {
        mkdirSync(process.env.KBENCH_LOG_DIR, { recursive: true });
        appendFileSync(join(process.env.KBENCH_LOG_DIR, `${this.name.replaceAll(' ', '_')}.log`), `${Date.now()} ${line}\n`);
      }
      for (const [marker, event] of LOG_MOMENTS) {
        if (line.includes(marker)) this.record({ event, at: Date.now(), fromLog: true });
      }
    });
    this.exited = new Promise((resolve) => this.child.on('exit', (code) => {
      running.delete(this);
      resolve(code);
    }));
  }

  record(ev) {
    ev.t = Date.now();
    this.events.push(ev);
    for (const w of this.waiters.slice()) w(ev);
  }

  waitFor(predicate, timeoutMs, what) {
    const found = this.events.find(predicate);
    if (found) return Promise.resolve(found);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.waiters = this.waiters.filter((w) => w !== check);
        reject(new Error(`${this.name}: no ${what} within ${timeoutMs} ms${this.lastError()}`));
      }, timeoutMs);
      const check = (ev) => {
        if (!predicate(ev)) return;
        clearTimeout(timer);
        this.waiters = this.waiters.filter((w) => w !== check);
        resolve(ev);
      };
      this.waiters.push(check);
      this.exited.then(() => {
        clearTimeout(timer);
        reject(new Error(`${this.name} exited before ${what}${this.lastError()}`));
      });
    });
  }

  lastError() {
    const errors = this.events.filter((e) => e.event === 'status' && e.error);
    const tail = this.stderr.trim().split('\n').slice(-3).join(' | ');
    return (errors.length ? ` (last error: ${errors.at(-1).error})` : '') + (tail ? ` [stderr: ${tail}]` : '');
  }

  command(line) {
    if (this.child.stdin.writable) this.child.stdin.write(`${line}\n`);
  }

  async stop() {
    this.command('quit');
    const timer = setTimeout(() => this.kill('SIGTERM'), 3000);
    const hard = setTimeout(() => this.kill('SIGKILL'), 8000);
    await this.exited;
    clearTimeout(timer);
    clearTimeout(hard);
    this.kill('SIGKILL'); // whatever of its group is left (Chromium helpers)
  }

  kill(signal) {
    try {
      process.kill(-this.pid, signal);
    } catch {
      // already gone
    }
  }
}
