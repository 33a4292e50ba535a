// The card end to end in a real browser: tovra-demo opens a checkout from the local backend in
// the card plugin's stand-in, the preview draws it as a frame over the phone, Pay is pressed
// inside that frame, and the page's report travels back to the engine's listener.
//   node card.test.mjs <tovra-demo> <screenshot.png>
import { STEP_DEADLINE_MS, runPreviewTest } from './harness.mjs';

const STATUS = '[data-name="demo-card-status"]';
const CARD_FRAME = '[data-view="card"] iframe';

await runPreviewTest('card.test.mjs', async ({ page, demo, screenshot }) => {
  // The checkout button is the host's own, added once the screen is there.
  const button = page.locator('[data-name="demo-checkout-button"]');
  await button.waitFor({ state: 'visible', timeout: STEP_DEADLINE_MS });
  if (await page.locator(CARD_FRAME).count()) throw new Error('a card shows before any checkout');
  await button.click();

  // The card comes from the engine's feed: a bottom sheet over the full width by default.
  const frameElement = page.locator(CARD_FRAME);
  await frameElement.waitFor({ state: 'attached', timeout: STEP_DEADLINE_MS });
  const src = await frameElement.getAttribute('src');
  if (!/^http:\/\/127\.0\.0\.1:\d+\/checkout\/[^/]+$/.test(src)) throw new Error(`the card shows ${src}`);
  const geometry = await page.locator('[data-view="card"]').evaluate((el) => {
    const stage = el.parentElement;
    return { left: el.offsetLeft, top: el.offsetTop, width: el.offsetWidth, height: el.offsetHeight,
      stageWidth: stage.offsetWidth, stageHeight: stage.offsetHeight };
  });
  const near = (a, b) => Math.abs(a - b) <= 1;
  if (!near(geometry.width, geometry.stageWidth) || !near(geometry.height, 0.6 * geometry.stageHeight)
      || !near(geometry.top + geometry.height, geometry.stageHeight) || !near(geometry.left, 0)) {
    throw new Error(`the card is not the default bottom sheet: ${JSON.stringify(geometry)}`);
  }

  const checkout = page.frameLocator(CARD_FRAME);
  await checkout.getByRole('button', { name: 'Pay' }).click({ timeout: STEP_DEADLINE_MS });
  await checkout.getByText('Payment complete').first().waitFor({ timeout: STEP_DEADLINE_MS });

  // Only the engine writes this label: the report went page -> preview -> plugin -> card -> listener.
  await page.waitForFunction((selector) => {
    const label = document.querySelector(selector);
    return label && label.textContent === 'Payment success' && label.classList.contains('demo-card-paid');
  }, STATUS, { timeout: STEP_DEADLINE_MS });
  await demo.waitFor(/\[Demo\] payment success/, STEP_DEADLINE_MS, 'the "[Demo] payment success" line');
  const shot = await screenshot();

  // The card's own close control dismisses it through the engine.
  await page.locator('[data-view="card"] .frame-close').click();
  await page.locator('[data-view="card"]').waitFor({ state: 'detached', timeout: STEP_DEADLINE_MS });
  await demo.waitFor(/\[Demo\] card closed/, STEP_DEADLINE_MS, 'the "[Demo] card closed" line');
  return `paid in the card, the engine heard it; screenshot ${shot}`;
});
