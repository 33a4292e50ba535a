// What the browser tests share: finding chromium, bounded waits, and a tovra-demo child whose
// output the test can wait on.
import { spawn } from 'node:child_process';
import { accessSync, constants } from 'node:fs';
import { delimiter, join } from 'node:path';

// Sanitizer builds start slower; every wait is bounded by these.
export const START_DEADLINE_MS = 60_000;
export const STEP_DEADLINE_MS = 30_000;

export function findChromium() {
  for (const folder of (process.env.PATH || '').split(delimiter)) {
    const candidate = join(folder, 'chromium');
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch { /* not here */ }
  }
  return '/usr/bin/chromium';
}

export function withDeadline(promise, ms, what) {
  let timer;
  const deadline = new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`timed out: ${what}`)), ms); });
  return Promise.race([promise, deadline]).finally(() => clearTimeout(timer));
}

// A tovra-demo child: its stdout and stderr are collected, and waitFor(pattern) resolves once
// either has shown a match. Stop() sends SIGTERM to this child only and waits for it.
export class DemoChild {
  constructor(binary, args, env = {}) {
    this.output = '';
    this.waiters = [];
    this.child = spawn(binary, args, { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, ...env } });
    for (const stream of [this.child.stdout, this.child.stderr]) {
      stream.setEncoding('utf8');
      stream.on('data', (chunk) => {
        process.stderr.write(chunk);
        this.output += chunk;
        this.check();
      });
    }
    this.child.once('exit', (code, signal) => {
      for (const w of this.waiters) w.reject(new Error(`tovra-demo ended (code ${code}, signal ${signal}) before: ${w.pattern}`));
      this.waiters = [];
    });
  }

  check() {
    this.waiters = this.waiters.filter((w) => {
      const match = w.pattern.exec(this.output);
      if (match) w.resolve(match);
      return !match;
    });
  }

  waitFor(pattern, ms, what) {
    const found = new Promise((resolve, reject) => {
      if (this.child.exitCode !== null || this.child.signalCode !== null) reject(new Error(`tovra-demo already ended before: ${pattern}`));
      this.waiters.push({ pattern, resolve, reject });
      this.check();
    });
    return withDeadline(found, ms, what);
  }

  async previewUrl() {
    const match = await this.waitFor(/^Preview: (http:\/\/127\.0\.0\.1:\d+\/)$/m, START_DEADLINE_MS, 'the Preview line');
    return match[1];
  }

  exited() {
    const c = this.child;
    if (c.exitCode !== null || c.signalCode !== null) return Promise.resolve({ code: c.exitCode, signal: c.signalCode });
    return new Promise((resolve) => c.once('exit', (code, signal) => resolve({ code, signal })));
  }

  // Resolves with a failure message, or null when the child ended cleanly.
  async stop() {
    const c = this.child;
    if (c.exitCode === null && c.signalCode === null) c.kill('SIGTERM');
    try {
      const { code, signal } = await withDeadline(this.exited(), STEP_DEADLINE_MS, 'tovra-demo to stop after SIGTERM');
      return code === 0 ? null : `tovra-demo ended with code ${code}, signal ${signal}`;
    } catch (e) {
      c.kill('SIGKILL');
      return e.message;
    }
  }
}
