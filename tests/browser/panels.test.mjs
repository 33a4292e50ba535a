// The panels beside the phone and the help page, as a newcomer meets them: the log panel shows
// the app's lines as they come, with a secret that reached a line masked before it left the
// engine; a narrow window shows a panel by the bar's toggle, the phone making room for it; the
// help page plays its clip.
//   node panels.test.mjs <tovra-demo> <screenshot.png>
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { STEP_DEADLINE_MS, runPreviewTest, withDeadline } from './harness.mjs';

const VIEW = '[data-view="browser"]';
const byName = (name) => `[data-name="${name}"]`;
// A token-shaped text where the app logs what the sign-in's redirect said.
const JWT = 'eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJwYW5lbHMifQ.c2lnbmF0dXJlLXBhbmVscw';
// The demo's data folder, shared with the hand-over so that it finds the running demo.
const folder = mkdtempSync(join(tmpdir(), 'tovra-panels-'));
process.on('exit', () => rmSync(folder, { recursive: true, force: true }));

// Hands a link to the running demo the way the desktop does (a second tovra-demo).
function handOver(binary, url) {
  const child = spawn(binary, ['--deep-link', url], { stdio: 'ignore', env: { ...process.env, XDG_CONFIG_HOME: folder } });
  return withDeadline(new Promise((done) => child.once('exit', done)), STEP_DEADLINE_MS, 'the deep-link hand-over');
}

const overlap = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

await runPreviewTest('panels.test.mjs', async ({ page, screenshot }) => {
  // 1280 wide: both panels beside the phone, neither over it.
  await page.locator('#log-list .log-entry').first().waitFor({ state: 'visible', timeout: STEP_DEADLINE_MS });
  const wide = await page.evaluate(() => ['phone', 'network', 'log'].map((id) => document.getElementById(id).getBoundingClientRect().toJSON()));
  if (overlap(wide[0], wide[1]) || overlap(wide[0], wide[2])) throw new Error('a panel lies over the phone at 1280 wide');

  // A redirect whose error text carries a token: the line is in the panel, the token masked.
  const code = await handOver(process.argv[2], `tovrademo://callback?error=access_denied&error_description=${JWT}`);
  if (code !== 0) throw new Error(`the hand-over ended with ${code}`);
  const masked = page.locator('#log-list .log-entry[data-level="error"]', { hasText: '[Auth] OAuth error: access_denied - •••' });
  await masked.waitFor({ state: 'visible', timeout: STEP_DEADLINE_MS });
  const panelText = await page.locator('#log').textContent();
  if (panelText.includes('eyJ')) throw new Error('the token reached the log panel');
  const shot = await screenshot();

  // A narrow window: no panel until the bar's toggle asks for one; then the phone makes room.
  await page.setViewportSize({ width: 800, height: 800 });
  if (await page.locator('#network').isVisible()) throw new Error('a panel shows in a narrow window before it is asked for');
  await page.locator('#show-network').click();
  await page.locator('#network').waitFor({ state: 'visible', timeout: STEP_DEADLINE_MS });
  const narrow = await page.evaluate(() => ['phone', 'network'].map((id) => document.getElementById(id).getBoundingClientRect().toJSON()));
  if (overlap(narrow[0], narrow[1])) throw new Error('the network panel lies over the phone at 800 wide');
  await page.locator('#show-log').click();
  await page.locator('#log').waitFor({ state: 'visible', timeout: STEP_DEADLINE_MS });
  if (await page.locator('#network').isVisible()) throw new Error('both panels show in a narrow window');
  await screenshot('narrow');
  await page.locator('#show-log').click();
  await page.locator('#log').waitFor({ state: 'hidden', timeout: STEP_DEADLINE_MS });

  // The help page, from the store's help: its clip plays, and pauses when asked.
  await page.locator(byName('help-button')).click();
  await page.locator(byName('watch-video-button')).click({ timeout: STEP_DEADLINE_MS });
  await page.locator(`${VIEW} iframe`).waitFor({ state: 'attached', timeout: STEP_DEADLINE_MS });
  const help = await (await page.locator(`${VIEW} iframe`).elementHandle()).contentFrame();
  await help.waitForSelector('#clip', { timeout: STEP_DEADLINE_MS });
  const times = () => help.evaluate(() => document.getAnimations().filter((a) => a.playState === 'running').map((a) => a.currentTime));
  const before = await times();
  await page.waitForTimeout(300);
  const after = await times();
  if (!before.length || !after.some((t, i) => t > before[i])) throw new Error('the help clip does not play');
  await screenshot('help');
  await help.click('#clip-toggle');
  if ((await times()).length) throw new Error('the help clip plays on after Pause');
  await page.locator(`${VIEW} .frame-close`).click();
  await page.locator(VIEW).waitFor({ state: 'detached', timeout: STEP_DEADLINE_MS });
  return `log panel, toggles and help clip; screenshot ${shot}`;
}, { env: { XDG_CONFIG_HOME: folder }, viewport: { width: 1280, height: 800 } });
