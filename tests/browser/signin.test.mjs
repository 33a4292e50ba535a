// Sign-in in the demo in a real browser: the account tab's Login opens the hosted login in the
// browser view, the player signs in inside that frame, and the redirect reaches the engine's
// sign-in as a deep link; then the web shop, opened for the signed-in player, links the account
// and the engine approves it. Nothing secret may show in the demo's output.
//   node signin.test.mjs <tovra-demo> <screenshot.png>
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { chromium } from 'playwright-core';
import { DemoChild, STEP_DEADLINE_MS, findChromium } from './harness.mjs';

const [demoBinary, screenshotPath] = process.argv.slice(2);
if (!demoBinary || !screenshotPath) {
  console.error('usage: node signin.test.mjs <tovra-demo> <screenshot.png>');
  process.exit(2);
}

const VIEW = '[data-view="browser"]';
const byName = (name) => `[data-name="${name}"]`;
const EMAIL = 'ada@example.com';
const NAME = 'Ada Player';

// Until the label the engine writes says `text` (the page never writes labels itself).
function labelSays(page, name, text) {
  return page.waitForFunction(([selector, wanted]) => {
    const node = document.querySelector(selector);
    return node && node.textContent === wanted;
  }, [byName(name), text], { timeout: STEP_DEADLINE_MS });
}

// The demo keeps its sign-in under a data folder of its own, never the user's.
const dataFolder = mkdtempSync(join(tmpdir(), 'tovra-signin-'));
const demo = new DemoChild(demoBinary, ['--no-browser', '--port', '0'], { XDG_CONFIG_HOME: dataFolder, TOVRA_SETTINGS_FILE: '' });
let browser;
let failure;
try {
  const url = await demo.previewUrl();
  browser = await chromium.launch({ executablePath: findChromium(), headless: true });
  const page = await browser.newPage({ viewport: { width: 600, height: 1000 } });
  page.on('pageerror', (e) => { failure = failure || new Error(`page error: ${e.message}`); });
  await page.goto(url);

  await page.locator(byName('user-tab-button')).click({ timeout: STEP_DEADLINE_MS });
  const login = page.locator(byName('login-button'));
  await login.waitFor({ state: 'visible', timeout: STEP_DEADLINE_MS });
  await labelSays(page, 'login-button', 'Login');
  await login.click();

  // The hosted login, in the browser view the engine's URL opener draws.
  const view = page.locator(VIEW);
  await view.waitFor({ state: 'visible', timeout: STEP_DEADLINE_MS });
  const shown = await view.locator('.frame-url').textContent();
  if (!/^http:\/\/127\.0\.0\.1:\d+\/login\?/.test(shown)) throw new Error(`the browser view shows ${shown}`);
  const loginFrame = page.frameLocator(`${VIEW} iframe`);
  await loginFrame.locator('#email').fill(EMAIL, { timeout: STEP_DEADLINE_MS });
  await loginFrame.locator('#name').fill(NAME);
  await loginFrame.locator('#sign-in').click();

  // The redirect became a deep link, the code was exchanged and the engine filled the profile.
  await view.waitFor({ state: 'detached', timeout: STEP_DEADLINE_MS });
  await demo.waitFor(/\[Demo\] signed in/, STEP_DEADLINE_MS, 'the "[Demo] signed in" line');
  await labelSays(page, 'profile-name', NAME);
  await labelSays(page, 'profile-status', 'Signed in');
  await labelSays(page, 'email-value', EMAIL);
  await labelSays(page, 'login-button', 'Logout');
  const expiry = await page.locator(byName('token-expiry-value')).textContent();
  if (!/^\d+m \d\ds$/.test(expiry)) throw new Error(`the token expiry shows ${expiry}`);
  const userId = await page.locator(byName('user-id-value')).textContent();
  if (!userId || userId === '--') throw new Error('no user id after the sign-in');

  // The web shop for the signed-in player, in the browser view, and its "Link account".
  await page.locator(byName('webshop-tab-button')).click();
  const webshop = page.locator(byName('open-webshop-button'));
  await labelSays(page, 'open-webshop-button', 'Open Web Shop');
  await webshop.click({ timeout: STEP_DEADLINE_MS });
  await view.waitFor({ state: 'visible', timeout: STEP_DEADLINE_MS });
  const shopFrame = page.frameLocator(`${VIEW} iframe`);
  const shopUser = await shopFrame.locator('#user').textContent({ timeout: STEP_DEADLINE_MS });
  if (shopUser !== userId) throw new Error(`the web shop is for ${shopUser}, not ${userId}`);
  await shopFrame.locator('#link-account').click();

  // The link's code went to the backend with the player and the key, and was approved.
  await view.waitFor({ state: 'detached', timeout: STEP_DEADLINE_MS });
  await demo.waitFor(/\[Demo\] account linked/, STEP_DEADLINE_MS, 'the "[Demo] account linked" line');
  await labelSays(page, 'profile-status', 'Account linked');
  mkdirSync(dirname(screenshotPath), { recursive: true });
  await page.screenshot({ path: screenshotPath });

  // Logout from the account tab ends the sign-in in the engine.
  await page.locator(byName('user-tab-button')).click();
  await login.click();
  await demo.waitFor(/\[Demo\] signed out/, STEP_DEADLINE_MS, 'the "[Demo] signed out" line');
  await labelSays(page, 'profile-status', 'Signed out');
  await labelSays(page, 'login-button', 'Login');
  console.log(`signed in through the hosted login, linked the account from the web shop; screenshot ${screenshotPath}`);
  if (failure) throw failure;
} catch (e) {
  failure = e;
} finally {
  if (browser) await browser.close().catch(() => {});
  const stopped = await demo.stop();
  if (stopped && !failure) failure = new Error(stopped);
  rmSync(dataFolder, { recursive: true, force: true });
}

// Codes travel in "code=" and tokens are JWTs ("eyJ..."): neither may reach the output.
if (!failure) {
  if (demo.output.includes('code=')) failure = new Error('the output holds "code="');
  else if (demo.output.includes('eyJ')) failure = new Error('the output holds a JWT-looking text');
  else if (demo.output.includes('[Demo] sign-in failed')) failure = new Error('a sign-in step failed');
}

if (failure) {
  console.error(`FAILED: ${failure.message}`);
  console.log('0 passed, 1 failed');
  process.exit(1);
}
console.log('1 passed, 0 failed');
