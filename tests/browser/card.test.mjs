// The store end to end in a real browser: a buy opens the checkout from the local backend in the
// card plugin's stand-in, the preview draws it as a frame over the phone, Pay is pressed inside
// that frame and the store celebrates at once, in sight over the card; the page then returns to
// the game by itself, the card closes, the order is verified and its summary is on top. Then the
// settings popup and the channel page.
//   node card.test.mjs <tovra-demo> <screenshot.png>
import { STEP_DEADLINE_MS, runPreviewTest } from './harness.mjs';
import { popupOnTop } from './sight.mjs';

const CARD = '[data-view="card"]';
const CARD_FRAME = `${CARD} iframe`;
const byName = (name) => `[data-name="${name}"]`;

// Only the engine writes labels: waits until one somewhere on the screen says `text`.
function shows(page, text) {
  return page.waitForFunction((wanted) => [...document.querySelectorAll('[data-name], [data-id]')]
    .some((node) => node.childElementCount === 0 && node.textContent === wanted), text, { timeout: STEP_DEADLINE_MS });
}

await runPreviewTest('card.test.mjs', async ({ page, demo, screenshot }) => {
  // The store tab's help card comes up first; the player reads it and dismisses it.
  await page.waitForFunction((s) => document.querySelector(s)?.classList.contains('visible'), byName('help-description-dialog'),
    { timeout: STEP_DEADLINE_MS });
  await page.locator(byName('help-description-close-button')).click();
  await page.waitForFunction((s) => !document.querySelector(s)?.classList.contains('visible'), byName('help-description-dialog'),
    { timeout: STEP_DEADLINE_MS });
  const buy = page.locator(byName('buy-button-2'));
  await buy.waitFor({ state: 'visible', timeout: STEP_DEADLINE_MS });
  if (await page.locator(CARD_FRAME).count()) throw new Error('a card shows before any checkout');
  await buy.click();

  // The card comes from the engine's feed: a bottom sheet over the full width by default.
  const frameElement = page.locator(CARD_FRAME);
  await frameElement.waitFor({ state: 'attached', timeout: STEP_DEADLINE_MS });
  const src = await frameElement.getAttribute('src');
  if (!/^http:\/\/127\.0\.0\.1:\d+\/checkout\/[^/]+$/.test(src)) throw new Error(`the card shows ${src}`);
  const geometry = await page.locator(CARD).evaluate((el) => {
    const stage = el.parentElement;
    return { left: el.offsetLeft, top: el.offsetTop, width: el.offsetWidth, height: el.offsetHeight,
      stageWidth: stage.offsetWidth, stageHeight: stage.offsetHeight };
  });
  const near = (a, b) => Math.abs(a - b) <= 1;
  if (!near(geometry.width, geometry.stageWidth) || !near(geometry.height, 0.6 * geometry.stageHeight)
      || !near(geometry.top + geometry.height, geometry.stageHeight) || !near(geometry.left, 0)) {
    throw new Error(`the card is not the default bottom sheet: ${JSON.stringify(geometry)}`);
  }

  // Pay: the report goes page -> preview -> plugin -> card -> store, which shows its popup.
  const checkout = page.frameLocator(CARD_FRAME);
  await checkout.getByRole('button', { name: 'Pay' }).click({ timeout: STEP_DEADLINE_MS });
  await checkout.getByText('Payment complete').first().waitFor({ timeout: STEP_DEADLINE_MS });
  await shows(page, 'You successfully purchased Barrel of Potions!');
  // The outcome is seen at once: the popup lies over the card, which is still open (it returns
  // to the game two seconds after the payment).
  if (!await page.locator(CARD).count()) throw new Error('the card closed before its outcome could be checked');
  const covered = await popupOnTop(page, 'Payment Successful!');
  if (covered) throw new Error(covered);
  await demo.waitFor(/\[Tovra\] Success popup shown with confetti/, STEP_DEADLINE_MS, 'the confetti popup line');
  // The confetti falls on the page too: its pieces' positions come in style tables.
  await page.waitForFunction(() => [...document.querySelectorAll('[data-id]')]
    .filter((node) => node.style.position === 'absolute' && parseFloat(node.style.top) > 20 && node.style.top.endsWith('%')).length >= 20,
  null, { timeout: STEP_DEADLINE_MS });
  const shot = await screenshot();

  // The result page returns to the game by itself: the card closes, the order is verified with
  // the backend and what was bought is shown on top.
  await page.locator(CARD).waitFor({ state: 'detached', timeout: STEP_DEADLINE_MS });
  await shows(page, 'Purchase Successful');
  const hidden = await popupOnTop(page, 'Purchase Successful');
  if (hidden) throw new Error(hidden);
  await demo.waitFor(/\[StoreExample\] Granted: Barrel of Potions/, STEP_DEADLINE_MS, 'the grant line');
  // The log panel shows the grant as it happened: in this narrow window the bar's toggle brings it
  // beside the phone, and takes it away again.
  await page.locator('#show-log').click();
  await page.locator('#log-list .log-entry[data-level="info"]', { hasText: '[StoreExample] Granted: Barrel of Potions' })
    .waitFor({ state: 'visible', timeout: STEP_DEADLINE_MS });
  await page.locator('#show-log').click();
  await page.locator('#log').waitFor({ state: 'hidden', timeout: STEP_DEADLINE_MS });
  // The popups and the confetti go by themselves.
  await page.waitForFunction(() => ![...document.querySelectorAll('[data-id]')]
    .some((node) => node.childElementCount === 0 && node.textContent === 'Purchase Successful'), null, { timeout: STEP_DEADLINE_MS });

  // Locked to portrait (the first run's setting), the phone does not turn.
  const phoneIsLandscape = () => page.evaluate(() => {
    const phone = document.getElementById('phone');
    return phone.offsetWidth > phone.offsetHeight;
  });
  await page.locator('#rotate').click();
  await demo.waitFor(/the app keeps the phone upright/, STEP_DEADLINE_MS, 'the refused turn');
  if (await phoneIsLandscape()) throw new Error('a locked app turned on its side');

  // The settings popup: the portrait lock switched off is said and kept.
  await page.locator(byName('settings-button')).click();
  await page.waitForFunction((s) => document.querySelector(s)?.classList.contains('visible'), byName('settings-popup'),
    { timeout: STEP_DEADLINE_MS });
  await page.locator(byName('orientation-lock-toggle')).click();
  await demo.waitFor(/\[StoreUI\] Orientation lock changed to: Unlocked \(All Orientations\)/, STEP_DEADLINE_MS, 'the lock line');
  await page.locator(byName('settings-popup-close-button')).click();
  await page.locator(byName('settings-popup')).waitFor({ state: 'hidden', timeout: STEP_DEADLINE_MS });

  // Free to turn: the phone lies on its side and the screen lays out anew; then upright again.
  await page.locator('#rotate').click();
  await page.waitForFunction(() => {
    const phone = document.getElementById('phone');
    return phone.offsetWidth > phone.offsetHeight;
  }, null, { timeout: STEP_DEADLINE_MS });
  await page.screenshot({ path: process.argv[3].replace(/\.png$/, '-landscape.png') });
  await page.locator('#rotate').click();
  await page.waitForFunction(() => {
    const phone = document.getElementById('phone');
    return phone.offsetWidth < phone.offsetHeight;
  }, null, { timeout: STEP_DEADLINE_MS });

  // The channel page in the card's popup: the choice reaches the store.
  await page.locator(byName('open-channel-selection-button')).click({ timeout: STEP_DEADLINE_MS });
  await page.locator(CARD_FRAME).waitFor({ state: 'attached', timeout: STEP_DEADLINE_MS });
  await page.frameLocator(CARD_FRAME).locator('[data-tovra-optin="TOVRA_PAY"]').click({ timeout: STEP_DEADLINE_MS });
  await demo.waitFor(/\[StoreUI\] User chose Tovra Pay/, STEP_DEADLINE_MS, 'the channel line');
  await page.locator(`${CARD} .frame-close`).click();
  await page.locator(CARD).waitFor({ state: 'detached', timeout: STEP_DEADLINE_MS });
  if (/X-Tovra-Api-Key: |eyJ/.test(demo.output)) throw new Error('a secret reached the output');
  return `bought, paid, verified, set, chose a channel; screenshot ${shot}`;
});
