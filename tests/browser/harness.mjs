// What the browser tests share: finding chromium, bounded waits, and a tovra-demo child whose
// output the test can wait on.
import { spawn } from 'node:child_process';
import { accessSync, constants, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, dirname, join } from 'node:path';
import { chromium } from 'playwright-core';

// Sanitizer builds start slower; every wait is bounded by these.
export const START_DEADLINE_MS = 60_000;
export const STEP_DEADLINE_MS = 30_000;

// The account screen binds its tabs half a second after start, and a tap before then does
// nothing (the layout already shows the store tab selected, so that is no sign). The first thing
// the bound screen does that a player sees is the store tab's help card: every test starts with a
// fresh data folder, where the card was never dismissed.
export async function appBound(page) {
  await page.waitForFunction((s) => document.querySelector(s)?.classList.contains('visible'),
    '[data-name="help-description-dialog"]', { timeout: STEP_DEADLINE_MS });
}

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
    // The page's address carries this run's secret; the stream and input are only for it.
    const match = await this.waitFor(/^Preview: (http:\/\/127\.0\.0\.1:\d+\/\?session=[0-9a-f]{32})$/m, START_DEADLINE_MS,
      'the Preview line');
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

// Runs one preview test: `node <script> <tovra-demo> <screenshot.png>`. Starts tovra-demo on a
// free port with a data folder of its own (never the user's) and `env` added, opens its page in
// headless chromium at `viewport` and hands `body` the page, the child, a screenshot function,
// the data folder, the tovra-demo binary (for a second run, as the desktop would start it) and
// the browser (for pages of other contexts). A page error, a
// thrown error or an unclean stop fails the test; `checkOutput(output)` may name one more
// failure once the child has stopped. Exits the process with the result.
export async function runPreviewTest(name, body, { checkOutput, env = {}, viewport = { width: 600, height: 1000 } } = {}) {
  const [demoBinary, screenshotPath] = process.argv.slice(2);
  if (!demoBinary || !screenshotPath) {
    console.error(`usage: node ${name} <tovra-demo> <screenshot.png>`);
    process.exit(2);
  }
  const dataFolder = mkdtempSync(join(tmpdir(), 'tovra-browser-'));
  const demo = new DemoChild(demoBinary, ['--no-browser', '--port', '0'],
    { XDG_CONFIG_HOME: dataFolder, TOVRA_SETTINGS_FILE: '', ...env });
  let browser;
  let failure;
  try {
    const url = await demo.previewUrl();
    browser = await chromium.launch({ executablePath: findChromium(), headless: true });
    const page = await browser.newPage({ viewport });
    page.on('pageerror', (e) => { failure = failure || new Error(`page error: ${e.message}`); });
    await page.goto(url);
    // screenshot() writes the test's picture; screenshot('step') one more beside it, named for the step.
    const screenshot = async (step) => {
      const path = step ? screenshotPath.replace(/\.png$/, `-${step}.png`) : screenshotPath;
      mkdirSync(dirname(path), { recursive: true });
      await page.screenshot({ path });
      return path;
    };
    const said = await body({ page, demo, screenshot, dataFolder, demoBinary, browser });
    if (failure) throw failure;
    if (said) console.log(said);
  } catch (e) {
    failure = failure || e;
  } finally {
    if (browser) await browser.close().catch(() => {});
    const stopped = await demo.stop();
    if (stopped && !failure) failure = new Error(stopped);
    rmSync(dataFolder, { recursive: true, force: true });
  }
  if (!failure && checkOutput) {
    const problem = checkOutput(demo.output);
    if (problem) failure = new Error(problem);
  }
  exitWith(failure);
}

// Ends a test program with its result: the failure's message, or a pass.
export function exitWith(failure) {
  if (failure) {
    console.error(`FAILED: ${failure.message}`);
    console.log('0 passed, 1 failed');
    process.exit(1);
  }
  console.log('1 passed, 0 failed');
  process.exit(0);
}
