// The live preview end to end in a real browser: start tovra-demo, load its page in headless
// chromium, click the demo button and wait until the engine's answer shows in the DOM.
//   node preview.test.mjs <tovra-demo> <screenshot.png>
import { spawn } from 'node:child_process';
import { accessSync, constants, mkdirSync } from 'node:fs';
import { delimiter, dirname, join } from 'node:path';
import { chromium } from 'playwright-core';

const [demoBinary, screenshotPath] = process.argv.slice(2);
if (!demoBinary || !screenshotPath) {
  console.error('usage: node preview.test.mjs <tovra-demo> <screenshot.png>');
  process.exit(2);
}

// Sanitizer builds start slower; every wait below is bounded by these.
const START_DEADLINE_MS = 60_000;
const STEP_DEADLINE_MS = 30_000;
const BUTTON = '[data-name="demo-button"], [data-name="store-tab-button"]';

function findChromium() {
  for (const folder of (process.env.PATH || '').split(delimiter)) {
    const candidate = join(folder, 'chromium');
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch { /* not here */ }
  }
  return '/usr/bin/chromium';
}

function withDeadline(promise, ms, what) {
  let timer;
  const deadline = new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`timed out: ${what}`)), ms); });
  return Promise.race([promise, deadline]).finally(() => clearTimeout(timer));
}

// Resolves with the preview URL from the child's "Preview: URL" line.
function previewUrl(child) {
  return new Promise((resolve, reject) => {
    let seen = '';
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (chunk) => {
      seen += chunk;
      const match = /^Preview: (http:\/\/127\.0\.0\.1:\d+\/)$/m.exec(seen);
      if (match) resolve(match[1]);
    });
    child.once('exit', (code, signal) => reject(new Error(`tovra-demo ended before its Preview line (code ${code}, signal ${signal})`)));
    child.once('error', reject);
  });
}

function exited(child) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve({ code: child.exitCode, signal: child.signalCode });
  return new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
}

const child = spawn(demoBinary, ['--no-browser', '--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
let browser;
let failure;
try {
  const url = await withDeadline(previewUrl(child), START_DEADLINE_MS, 'the Preview line');
  console.log(`preview at ${url}`);
  browser = await chromium.launch({ executablePath: findChromium(), headless: true });
  const page = await browser.newPage({ viewport: { width: 600, height: 1000 } });
  page.on('pageerror', (e) => { failure = failure || new Error(`page error: ${e.message}`); });
  await page.goto(url);

  const button = page.locator(BUTTON).first();
  await button.waitFor({ state: 'visible', timeout: STEP_DEADLINE_MS });
  const name = await button.getAttribute('data-name');
  if (await button.evaluate((el) => el.classList.contains('demo-clicked'))) throw new Error('the button starts out clicked');
  await button.click();
  // The page never changes an element itself: this class can only come from the engine's journal.
  await page.waitForFunction((selector) => document.querySelector(selector)?.classList.contains('demo-clicked'),
    `[data-name="${name}"]`, { timeout: STEP_DEADLINE_MS });
  const status = page.locator('[data-name="demo-status"]');
  if (await status.count()) {
    await page.waitForFunction(() => document.querySelector('[data-name="demo-status"]').textContent === 'Clicked 1 time',
      null, { timeout: STEP_DEADLINE_MS });
  }
  mkdirSync(dirname(screenshotPath), { recursive: true });
  await page.screenshot({ path: screenshotPath });
  console.log(`clicked ${name}, the engine answered; screenshot ${screenshotPath}`);
  if (failure) throw failure;
} catch (e) {
  failure = e;
} finally {
  if (browser) await browser.close().catch(() => {});
  if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
  try {
    const { code, signal } = await withDeadline(exited(child), STEP_DEADLINE_MS, 'tovra-demo to stop after SIGTERM');
    if (code !== 0 && !failure) failure = new Error(`tovra-demo ended with code ${code}, signal ${signal}`);
  } catch (e) {
    child.kill('SIGKILL');
    failure = failure || e;
  }
}

if (failure) {
  console.error(`FAILED: ${failure.message}`);
  console.log('0 passed, 1 failed');
  process.exit(1);
}
console.log('1 passed, 0 failed');
