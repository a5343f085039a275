// SPDX-License-Identifier: MIT
// A process tree's CPU time and peak memory over a row's window, from /proc.
import { readFileSync, readdirSync } from 'node:fs';

const TICKS_PER_SECOND = 100; // USER_HZ on Linux

function readStat(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
    return { ppid: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) };
  } catch {
    return null;
  }
}

// The process and all its descendants, or only the descendants (the Chromium
// peers: their Node part just relays signalling).
function tree(root, includeRoot) {
  const children = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const st = readStat(name);
    if (!st) continue;
    if (!children.has(st.ppid)) children.set(st.ppid, []);
    children.get(st.ppid).push(Number(name));
  }
  const out = includeRoot ? [root] : [];
  const todo = [...(children.get(root) ?? [])];
  while (todo.length) {
    const pid = todo.pop();
    out.push(pid);
    todo.push(...(children.get(pid) ?? []));
  }
  return out;
}

function cpuTicks(pids) {
  const m = new Map();
  for (const pid of pids) {
    const st = readStat(pid);
    if (st) m.set(pid, st.ticks);
  }
  return m;
}

function kbField(text, name) {
  const m = new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(text);
  return m ? Number(m[1]) : 0;
}

// Proportional set size, so pages shared among Chromium's processes count once.
function memoryKb(pids) {
  let sum = 0;
  for (const pid of pids) {
    try {
      sum += kbField(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'), 'Pss');
    } catch {
      // exited meanwhile
    }
  }
  return sum;
}

export class CostMeter {
  constructor(peer, includeRoot) {
    this.peer = peer;
    this.includeRoot = includeRoot;
    this.peakKb = 0;
  }

  start() {
    this.t0 = Date.now();
    this.ticks0 = cpuTicks(tree(this.peer.pid, this.includeRoot));
    this.sample();
    this.timer = setInterval(() => this.sample(), 1000);
  }

  sample() {
    this.peakKb = Math.max(this.peakKb, memoryKb(tree(this.peer.pid, this.includeRoot)));
  }

  finish() {
    clearInterval(this.timer);
    this.sample();
    const ticks1 = cpuTicks(tree(this.peer.pid, this.includeRoot));
    let used = 0;
    for (const [pid, t] of ticks1) used += t - (this.ticks0.get(pid) ?? t);
    const seconds = (Date.now() - this.t0) / 1000;
    return { cpuPercent: (100 * used) / TICKS_PER_SECOND / seconds, peakMb: this.peakKb / 1024 };
  }
}
