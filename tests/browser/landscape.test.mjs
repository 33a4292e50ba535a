// The phone on its side, as a player sees it in three windows (1280 x 800, 1920 x 1080 and a
// 390 x 844 phone): every screen lays out in landscape, no store card lies under the tab bar,
// the phone never overlaps a side panel or a preview control, and on the small window the Rotate
// control stays clear of the card's close control.
//   node landscape.test.mjs <tovra-demo> <screenshot.png>
import { STEP_DEADLINE_MS, runPreviewTest } from './harness.mjs';

const CARD = '[data-view="card"]';
const byName = (name) => `[data-name="${name}"]`;
const wait = (page, fn, arg) => page.waitForFunction(fn, arg, { timeout: STEP_DEADLINE_MS });

// Every fault a person would see in the window as it is now, or an empty list.
function faults() {
  const found = [];
  const rect = (node) => node.getBoundingClientRect();
  const shown = (node) => node && node.getClientRects().length > 0 && getComputedStyle(node).visibility === 'visible';
  const overlap = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
  const phone = rect(document.getElementById('phone'));
  if (phone.width <= phone.height) found.push('the phone is not on its side');
  if (phone.left < -0.5 || phone.top < -0.5 || phone.right > innerWidth + 0.5 || phone.bottom > innerHeight + 0.5) {
    found.push(`the phone leaves the window: ${[phone.left, phone.top, phone.right, phone.bottom].map(Math.round)}`);
  }
  for (const panel of document.querySelectorAll('.panel')) {
    if (shown(panel) && overlap(phone, rect(panel))) found.push(`the phone overlaps the ${panel.id} panel`);
  }
  for (const control of document.querySelectorAll('.bar button, .bar #status')) {
    if (shown(control) && overlap(phone, rect(control))) found.push(`the phone lies under the control "${control.textContent.trim()}"`);
  }
  // What the store's panel shows ends where the tab bar starts: no card runs under it.
  const bar = rect(document.querySelector('[data-name="tab-bar"]'));
  const panels = rect(document.querySelector('[data-name="tab-panels"]'));
  for (const item of document.querySelectorAll('.store-item')) {
    const box = rect(item);
    const visible = { left: box.left, right: box.right, top: Math.max(box.top, panels.top), bottom: Math.min(box.bottom, panels.bottom) };
    if (visible.bottom > visible.top && overlap(visible, bar)) found.push(`a store card lies under the tab bar: ${item.textContent.trim()}`);
  }
  const hit = document.elementFromPoint(bar.left + bar.width / 2, bar.top + bar.height / 2);
  if (!hit?.closest('[data-name="tab-bar"]')) found.push('something covers the tab bar');
  if (![...document.querySelectorAll('.store-item')].some((item) => {
    const box = rect(item);
    return box.top >= panels.top - 0.5 && box.bottom <= panels.bottom + 0.5;
  })) found.push('no store card is wholly in view');
  return found;
}

await runPreviewTest('landscape.test.mjs', async ({ page, screenshot }) => {
  await wait(page, (s) => document.querySelector(s)?.classList.contains('visible'), byName('help-description-dialog'));
  await page.locator(byName('help-description-close-button')).click();
  // The first run locks the app to portrait: the settings popup frees it.
  await page.locator(byName('settings-button')).click();
  await wait(page, (s) => document.querySelector(s)?.classList.contains('visible'), byName('settings-popup'));
  await page.locator(byName('orientation-lock-toggle')).click();
  await wait(page, (s) => document.querySelector(s)?.querySelector('input')?.checked === false, byName('orientation-lock-toggle'));
  await page.locator(byName('settings-popup-close-button')).click();
  await page.locator(byName('settings-popup')).waitFor({ state: 'hidden', timeout: STEP_DEADLINE_MS });
  await page.locator('#rotate').click();
  await wait(page, () => { const p = document.getElementById('phone'); return p.offsetWidth > p.offsetHeight; });

  const shots = [];
  for (const [width, height] of [[1280, 800], [1920, 1080], [390, 844]]) {
    await page.setViewportSize({ width, height });
    // Laid out anew for the window, and the sheets' container rules applied.
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    const found = await page.evaluate(faults);
    shots.push(await screenshot(`${width}`));
    if (found.length) throw new Error(`at ${width} x ${height}: ${found.join('; ')}`);
  }

  // On the phone-sized window a checkout in the card: Rotate lies clear of the card's close
  // control, which takes the click and closes the card.
  await page.locator(byName('buy-button-1')).click();
  await page.locator(`${CARD} .frame-close`).waitFor({ state: 'visible', timeout: STEP_DEADLINE_MS });
  const clash = await page.evaluate(() => {
    const close = document.querySelector('[data-view="card"] .frame-close').getBoundingClientRect();
    const rotate = document.getElementById('rotate').getBoundingClientRect();
    const x = close.left + close.width / 2;
    const y = close.top + close.height / 2;
    const hit = document.elementFromPoint(x, y);
    if (!hit?.closest('.frame-close')) return `the close control is covered by ${hit?.outerHTML.slice(0, 60)}`;
    return rotate.right > close.left && close.right > rotate.left && rotate.bottom > close.top && close.bottom > rotate.top
      ? 'Rotate lies over the close control' : null;
  });
  if (clash) throw new Error(clash);
  shots.push(await screenshot('390-card'));
  await page.locator(`${CARD} .frame-close`).click();
  await page.locator(CARD).waitFor({ state: 'detached', timeout: STEP_DEADLINE_MS });
  return `landscape at 1280, 1920 and 390 wide; screenshots ${shots.join(', ')}`;
}, { viewport: { width: 1280, height: 800 } });
