// SPDX-License-Identifier: MIT
// Writes the measured part of docs/PERFORMANCE.md: the table, the machine and
// the date go between two markers, so notes written around them stay (a
// document without them gets them at its end). The screen rows have markers
// of their own.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { cpus, loadavg, totalmem, release } from 'node:os';

// `part`: null for the main table, or the name of another (e.g. "screen").
function markers(part) {
  const name = part ? `bench:${part}` : 'bench';
  return { BEGIN: `<!-- ${name}:begin (written by scripts/bench) -->`, END: `<!-- ${name}:end -->` };
}

function version(command, args) {
  try {
    return execFileSync(command, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim().split('\n')[0];
  } catch {
    return 'not found';
  }
}

// `loads`: the 1-minute load average sampled through the run.
export function machine(loads) {
  const [one, five, fifteen] = loadavg().map((l) => l.toFixed(1));
  const mean = loads.reduce((a, b) => a + b, 0) / Math.max(1, loads.length);
  return [
    `- Date: ${new Date().toISOString().replace('T', ' ').slice(0, 16)} UTC`,
    `- CPU: ${cpus()[0]?.model ?? 'unknown'}, ${cpus().length} cores, no GPU in use; ${Math.round(totalmem() / 2 ** 30)} GiB memory; Linux ${release()}`,
    `- Load average (1 min) through the run: ${Math.min(...loads).toFixed(1)} to ${Math.max(...loads).toFixed(1)}, mean ${mean.toFixed(1)} (${loads.length} samples); at the end 1 / 5 / 15 min: ${one} / ${five} / ${fifteen}. The machine is shared: other developers' builds run beside the benchmark on its ${cpus().length} cores.`,
    `- ${version('chromium', ['--version'])}; GStreamer ${version('gst-launch-1.0', ['--gst-version']).replace(/^GStreamer Core Library version /, '')}; Node.js ${process.version}`,
  ].join('\n');
}

export function writeDocument(path, table, machineText, seconds, part = null, warmup = null) {
  const { BEGIN, END } = markers(part);
  const measured = [
    BEGIN,
    '',
    machineText,
    { screen: `- Each row: ${seconds} s read off the screen, from 2 s after the first frame.`,
      av: `- Each row: ${seconds} s of flashes and beeps (one a second), read from ${warmup} s after the first frame.` }[part]
      ?? `- Each row: ${seconds} s measured from the first frame at the receiver.`,
    '',
    table,
    '',
    END,
  ].join('\n');
  let text;
  if (existsSync(path) && readFileSync(path, 'utf8').includes(BEGIN)) {
    const old = readFileSync(path, 'utf8');
    text = old.slice(0, old.indexOf(BEGIN)) + measured + old.slice(old.indexOf(END) + END.length);
  } else if (existsSync(path)) {
    text = `${readFileSync(path, 'utf8').trimEnd()}\n\n${measured}\n`;
  } else {
    text = `# Performance\n\n${measured}\n`;
  }
  writeFileSync(path, text);
}
