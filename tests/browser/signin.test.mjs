// Sign-in in the demo in a real browser: the account tab's Login opens the hosted login in the
// browser view, the player signs in inside that frame, and the hosted login's 303 to the app's
// scheme reaches the engine's sign-in as a deep link, through the view's network layer; then the web shop, opened for the signed-in player, links the account
// and the engine approves it. Nothing secret may show in the demo's output.
//   node signin.test.mjs <tovra-demo> <screenshot.png>
import { STEP_DEADLINE_MS, appBound, runPreviewTest } from './harness.mjs';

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

// Codes travel in "code=" and tokens are JWTs ("eyJ..."): neither may reach the output.
function checkOutput(output) {
  if (output.includes('code=')) return 'the output holds "code="';
  if (output.includes('eyJ')) return 'the output holds a JWT-looking text';
  if (output.includes('[Auth] Tovra login failed')) return 'the account link failed';
  return null;
}

const selected = (page, name) => page.waitForFunction((s) => document.querySelector(s)?.classList.contains('tab-selected'),
  byName(name), { timeout: STEP_DEADLINE_MS });

await runPreviewTest('signin.test.mjs', async ({ page, demo, screenshot }) => {
  await appBound(page);
  await page.locator(byName('user-tab-button')).click({ timeout: STEP_DEADLINE_MS });
  const login = page.locator(byName('login-button'));
  await login.waitFor({ state: 'visible', timeout: STEP_DEADLINE_MS });
  await labelSays(page, 'login-button', 'LOGIN / SIGN UP');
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

  // The redirect became a deep link, the code was exchanged and the account screen filled in.
  await view.waitFor({ state: 'detached', timeout: STEP_DEADLINE_MS });
  await labelSays(page, 'profile-name', NAME);
  await labelSays(page, 'profile-status', 'Logged in');
  await labelSays(page, 'email-value', EMAIL);
  await labelSays(page, 'login-button', 'LOGOUT');
  const expiry = await page.locator(byName('token-expiry-value')).textContent();
  if (!/^(\d+h )?\d+m \d+s$/.test(expiry)) throw new Error(`the token expiry shows ${expiry}`);
  const userId = await page.locator(byName('user-id-value')).textContent();
  if (!userId || userId === '--') throw new Error('no user id after the sign-in');

  // The network panel lists the code exchange, and nothing secret reached the page with it.
  await page.waitForFunction(() => document.getElementById('net-list')?.textContent.includes('/oauth2/token'), null,
    { timeout: STEP_DEADLINE_MS });
  const pageText = await page.evaluate(() => document.body.textContent);
  if (/eyJ/.test(pageText)) throw new Error('a JWT reached the page');
  if (/(^|[?&\s])code=(?!•••)/.test(pageText)) throw new Error('an authorization code reached the page');
  if (/"(access|id|refresh)_token":"(?!•••)/.test(pageText)) throw new Error('a token reached the page');

  // The web shop for the signed-in player, in the browser view, and its "Link account".
  await page.locator(byName('webshop-tab-button')).click();
  await selected(page, 'webshop-tab-button');
  const webshop = page.locator(byName('open-webshop-button'));
  await labelSays(page, 'open-webshop-button', 'Open Webshop');
  await webshop.click({ timeout: STEP_DEADLINE_MS });
  await view.waitFor({ state: 'visible', timeout: STEP_DEADLINE_MS });
  const shopFrame = page.frameLocator(`${VIEW} iframe`);
  const shopUser = await shopFrame.locator('#user').textContent({ timeout: STEP_DEADLINE_MS });
  if (shopUser !== userId) throw new Error(`the web shop is for ${shopUser}, not ${userId}`);
  await shopFrame.locator('#link-account').click();

  // The link's code went to the backend with the player and the key and was approved: the
  // approval is told as a sign-in success, which brings the account tab back.
  await view.waitFor({ state: 'detached', timeout: STEP_DEADLINE_MS });
  await demo.waitFor(/\[Demo\] deep link received/, STEP_DEADLINE_MS, 'the link reaching the app');
  await selected(page, 'user-tab-button');
  const shot = await screenshot();

  // Logout from the account tab ends the sign-in in the engine.
  await login.click();
  await labelSays(page, 'profile-status', 'Not logged in');
  await labelSays(page, 'login-button', 'LOGIN / SIGN UP');
  await labelSays(page, 'open-webshop-button', 'Please Login First');

  // The next login asks for the credentials again: the hosted login remembers this browser,
  // but the app asked it to (the frame shows the form, not the app signed in at once).
  await login.click();
  await view.waitFor({ state: 'visible', timeout: STEP_DEADLINE_MS });
  await page.frameLocator(`${VIEW} iframe`).locator('#email').waitFor({ timeout: STEP_DEADLINE_MS });
  if (!(await view.locator('.frame-url').textContent()).endsWith('&prompt=login')) throw new Error('the login after LOGOUT does not ask again');
  return `signed in through the hosted login, linked the account from the web shop; screenshot ${shot}`;
}, { checkOutput });
