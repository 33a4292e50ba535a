// The live preview end to end in a real browser: start tovra-demo, load its page in headless
// chromium, click the account tab and wait until the engine's answer shows in the DOM.
//   node preview.test.mjs <tovra-demo> <screenshot.png>
import { STEP_DEADLINE_MS, runPreviewTest } from './harness.mjs';

const TAB = '[data-name="user-tab-button"]';

await runPreviewTest('preview.test.mjs', async ({ page, screenshot }) => {
  // The account screen binds half a second after start and selects the store tab.
  await page.waitForFunction(() => document.querySelector('[data-name="store-tab-button"]')?.classList.contains('tab-selected'),
    null, { timeout: STEP_DEADLINE_MS });
  const tab = page.locator(TAB);
  if (await tab.evaluate((el) => el.classList.contains('tab-selected'))) throw new Error('the account tab starts out selected');
  await tab.click();
  // The page never changes an element itself: this class can only come from the engine's journal.
  await page.waitForFunction((selector) => document.querySelector(selector)?.classList.contains('tab-selected'), TAB,
    { timeout: STEP_DEADLINE_MS });
  return `clicked the account tab, the engine answered; screenshot ${await screenshot()}`;
});
