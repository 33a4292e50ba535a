// The whole sample app toured in the preview as a player would: the store's help card, signing
// in through the hosted login, the account tab, a forced refresh, the web shop and its account
// link, a signed-in purchase with both outcome popups, the settings popup, and signing out. A
// screenshot is saved at each step beside the test's picture. Nothing secret may reach the
// console or the page (the network panel included).
//   node tour.test.mjs <tovra-demo> <screenshot.png>
import { randomBytes } from 'node:crypto';
import { STEP_DEADLINE_MS, runPreviewTest } from './harness.mjs';
import { guiBoxSeen, guiTexts, popupOnTop, smallestFrameTextPx, smallestPhoneTextPx } from './sight.mjs';

const VIEW = '[data-view="browser"]';
const CARD = '[data-view="card"]';
const byName = (name) => `[data-name="${name}"]`;
const EMAIL = 'tour@example.com';
const NAME = 'Tour Player';
// The shop's key for this run: known here only so the test can look for it.
const API_KEY = `tour-${randomBytes(24).toString('hex')}`;

const wait = (page, fn, arg) => page.waitForFunction(fn, arg, { timeout: STEP_DEADLINE_MS });
const has = (page, name, cls) => wait(page, ([s, c]) => document.querySelector(s)?.classList.contains(c), [byName(name), cls]);
const says = (page, name, text) => wait(page, ([s, t]) => document.querySelector(s)?.textContent === t, [byName(name), text]);
const shows = (page, text) => wait(page, (t) => [...document.querySelectorAll('[data-id]')]
  .some((n) => n.childElementCount === 0 && n.textContent === t), text);

// In a laptop window every text in the phone reads at this size or more.
const MIN_TEXT_PX = 11;

async function readable(page, step, frame) {
  const own = await smallestPhoneTextPx(page);
  if (own.smallest < MIN_TEXT_PX) throw new Error(`${step}: "${own.where}" renders at ${own.smallest.toFixed(1)} px`);
  if (frame) {
    const framed = await smallestFrameTextPx(page, frame);
    if (framed.smallest < MIN_TEXT_PX) throw new Error(`${step}: "${framed.where}" in the page renders at ${framed.smallest.toFixed(1)} px`);
  }
}

function secretsIn(text) {
  if (text.includes(API_KEY)) return 'the API key';
  if (/eyJ[A-Za-z0-9_-]{8,}/.test(text)) return 'a JWT';
  if (/(^|[?&\s"])code=(?!•••)[A-Za-z0-9_-]/.test(text)) return 'an authorization or link code';
  if (/code_verifier=(?!•••)/.test(text)) return 'the PKCE verifier';
  if (/"(access|id|refresh)_token":"(?!•••)/.test(text)) return 'a token';
  return null;
}

await runPreviewTest('tour.test.mjs', async ({ page, demo, screenshot }) => {
  // 1. The first screen: the store with its help card, which the player dismisses.
  await has(page, 'store-tab-button', 'tab-selected');
  await has(page, 'help-description-dialog', 'visible');
  await says(page, 'buy-button-1', '$0.99');
  await page.waitForTimeout(400); // the card's fade-in
  await screenshot('1-store-help');
  await readable(page, 'the store');
  await page.locator(byName('help-description-close-button')).click();
  await page.waitForTimeout(400);
  await screenshot('1-store');

  // 2. Sign-in through the hosted login in the browser view.
  await page.locator(byName('user-tab-button')).click();
  await page.locator(byName('login-button')).click();
  const view = page.locator(VIEW);
  await view.waitFor({ state: 'visible', timeout: STEP_DEADLINE_MS });
  const login = page.frameLocator(`${VIEW} iframe`);
  await login.locator('#email').fill(EMAIL, { timeout: STEP_DEADLINE_MS });
  await login.locator('#name').fill(NAME);
  await screenshot('2-login');
  await readable(page, 'the login page', VIEW);
  await login.locator('#sign-in').click();
  await view.waitFor({ state: 'detached', timeout: STEP_DEADLINE_MS });

  // 3. The account tab: name, id, e-mail, time left and the ID token's claims.
  await says(page, 'profile-name', NAME);
  await says(page, 'profile-status', 'Logged in');
  await says(page, 'email-value', EMAIL);
  const userId = await page.locator(byName('user-id-value')).textContent();
  if (!userId || userId === '--') throw new Error('no user id');
  const left = await page.locator(byName('token-expiry-value')).textContent();
  if (!/^(\d+h )?\d+m \d+s$/.test(left)) throw new Error(`time left reads ${left}`);
  await wait(page, (s) => document.querySelector(s)?.querySelectorAll('.attribute-row').length >= 5, byName('attributes-container'));
  await screenshot('3-account');

  // 4. A forced refresh.
  await page.locator(byName('refresh-token-button')).click();
  await says(page, 'refresh-token-button', 'Refreshing...');
  await says(page, 'refresh-token-button', 'Force Refresh');
  await screenshot('4-refreshed');

  // 5. The web shop for the player, and its account link approved (popup and confetti).
  await page.locator(byName('webshop-tab-button')).click();
  await says(page, 'open-webshop-button', 'Open Webshop');
  await page.locator(byName('open-webshop-button')).click();
  await view.waitFor({ state: 'visible', timeout: STEP_DEADLINE_MS });
  const shop = page.frameLocator(`${VIEW} iframe`);
  const shopUser = await shop.locator('#user').textContent({ timeout: STEP_DEADLINE_MS });
  if (shopUser !== userId) throw new Error(`the web shop is for ${shopUser}`);
  await shop.locator('#link-account').click();
  await view.waitFor({ state: 'detached', timeout: STEP_DEADLINE_MS });
  await has(page, 'user-tab-button', 'tab-selected'); // the approval is told as a sign-in success
  await wait(page, () => (document.getElementById('overlay').getAttribute('aria-label') || '').includes('Account Linked'));
  await page.waitForTimeout(400); // the confetti under way
  await screenshot('5-account-linked');
  // The sign-in popup is in sight, over everything, and as readable as the store's text.
  const seen = await guiBoxSeen(page);
  if (seen) throw new Error(seen);
  for (const { text, px } of await guiTexts(page)) {
    if (!(px >= MIN_TEXT_PX)) throw new Error(`the sign-in popup's "${text}" renders at ${px} px`);
  }

  // 6. A purchase as the signed-in player, paid in the card: both outcome popups.
  await page.locator(byName('store-tab-button')).click();
  await page.locator(byName('buy-button-3')).click();
  const card = page.locator(`${CARD} iframe`);
  await card.waitFor({ state: 'attached', timeout: STEP_DEADLINE_MS });
  const checkout = page.frameLocator(`${CARD} iframe`);
  await readable(page, 'the checkout', CARD);
  await checkout.getByRole('button', { name: 'Pay' }).click({ timeout: STEP_DEADLINE_MS });
  await shows(page, 'You successfully purchased Battle Pass!');
  const covered = await popupOnTop(page, 'Payment Successful!');
  if (covered) throw new Error(covered);
  await screenshot('6-paid');
  if (!demo.output.includes(`"id":"${userId}"`)) throw new Error('the checkout was not for the signed-in player');
  // The result page returns to the game by itself, as a hosted checkout does.
  await page.locator(CARD).waitFor({ state: 'detached', timeout: STEP_DEADLINE_MS });
  await shows(page, 'Purchase Successful');
  const hidden = await popupOnTop(page, 'Purchase Successful');
  if (hidden) throw new Error(hidden);
  await screenshot('7-verified');
  await demo.waitFor(/\[StoreExample\] Granted: Battle Pass/, STEP_DEADLINE_MS, 'the grant');
  await wait(page, () => ![...document.querySelectorAll('[data-id]')]
    .some((n) => n.childElementCount === 0 && n.textContent === 'Purchase Successful'));

  // 7. The settings popup.
  await page.locator(byName('settings-button')).click();
  await has(page, 'settings-popup', 'visible');
  const deviceId = await page.locator(byName('device-id-label')).textContent();
  if (!deviceId || deviceId === '--') throw new Error('no device id in the settings');
  await page.waitForTimeout(350);
  await screenshot('8-settings');
  await readable(page, 'the settings popup');
  // The popup dims the whole screen: the tab bar under it is covered too.
  const dimmed = await page.evaluate(() => {
    const bar = document.querySelector('[data-name="tab-bar"]').getBoundingClientRect();
    const hit = document.elementFromPoint(bar.left + bar.width / 2, bar.top + bar.height / 2);
    return hit?.closest('[data-name="settings-popup"]') !== null;
  });
  if (!dimmed) throw new Error('the settings popup does not cover the tab bar');
  await page.locator(byName('settings-popup-close-button')).click();
  await page.locator(byName('settings-popup')).waitFor({ state: 'hidden', timeout: STEP_DEADLINE_MS });

  // 8. Sign-out: the web shop button is disabled again.
  await page.locator(byName('user-tab-button')).click();
  await page.locator(byName('login-button')).click();
  await says(page, 'profile-status', 'Not logged in');
  await page.locator(byName('webshop-tab-button')).click();
  await says(page, 'open-webshop-button', 'Please Login First');
  await wait(page, (s) => document.querySelector(s)?.getAttribute('aria-disabled') === 'true', byName('open-webshop-button'));
  await screenshot('9-signed-out');

  // The page, network panel included, holds nothing secret.
  const pageText = await page.evaluate(() => document.body.textContent);
  const leak = secretsIn(pageText);
  if (leak) throw new Error(`${leak} reached the page`);
  // Flags, code exchange, refresh, web shop, link approval, checkout link, order: all listed.
  const listed = await page.locator('.net-entry').count();
  const net = await page.locator('#net-list').textContent();
  for (const path of ['/api/v1/identities/', '/oauth2/token', '/sdk/server/generate_url', '/sdk/custom_login/approve',
    '/sdk/server/checkout_links/generate_quick_pay_url', '/sdk/checkout_links/order/']) {
    if (!net.includes(path)) throw new Error(`the network panel does not list ${path}`);
  }
  return `toured the app: ${listed} exchanges listed, nothing secret shown; screenshots ${await screenshot()}`;
}, {
  env: { TOVRA_API_KEY: API_KEY },
  viewport: { width: 1280, height: 800 },
  checkOutput: (output) => {
    const leak = secretsIn(output);
    return leak ? `${leak} reached the console` : null;
  },
});
