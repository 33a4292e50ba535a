// The live preview end to end in a real browser: start tovra-demo, load its page in headless
// chromium, click the demo button and wait until the engine's answer shows in the DOM.
//   node preview.test.mjs <tovra-demo> <screenshot.png>
import { STEP_DEADLINE_MS, runPreviewTest } from './harness.mjs';

const BUTTON = '[data-name="demo-button"], [data-name="store-tab-button"]';

await runPreviewTest('preview.test.mjs', async ({ page, screenshot }) => {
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
  return `clicked ${name}, the engine answered; screenshot ${await screenshot()}`;
});
