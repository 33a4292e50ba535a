// The preview is readable: in a laptop-sized window (1280 x 800, device scale 1) the whole phone
// is visible and the app's body text renders at 11 CSS pixels or more; in a phone-sized mobile
// viewport (390 x 844) the phone fills the window below the preview's bar, which never lies over it.
//   node layout.test.mjs <tovra-demo> <screenshot.png>
import { STEP_DEADLINE_MS, runPreviewTest } from './harness.mjs';

const MIN_BODY_TEXT_PX = 11;

// What a player sees: the phone's box in the window, and the app's body text as rendered.
function measure() {
  const phone = document.getElementById('phone').getBoundingClientRect();
  const app = document.querySelector('[data-name="app"]');
  const box = app.getBoundingClientRect();
  const scale = box.width / app.offsetWidth;
  return {
    window: [window.innerWidth, window.innerHeight],
    barBottom: document.querySelector('.bar').getBoundingClientRect().bottom,
    phone: [phone.left, phone.top, phone.right, phone.bottom],
    bodyTextPx: parseFloat(getComputedStyle(app).fontSize) * scale,
  };
}

async function live(page) {
  await page.locator('[data-name="app"]').waitFor({ state: 'visible', timeout: STEP_DEADLINE_MS });
  await page.waitForFunction(() => document.getElementById('status').dataset.state === 'live', null, { timeout: STEP_DEADLINE_MS });
}

await runPreviewTest('layout.test.mjs', async ({ page, screenshot }) => {
  await page.setViewportSize({ width: 1280, height: 800 });
  await live(page);
  const laptop = await page.evaluate(measure);
  const [left, top, right, bottom] = laptop.phone;
  if (left < 0 || top < 0 || right > 1280 || bottom > 800) throw new Error(`the phone does not fit 1280 x 800: ${laptop.phone}`);
  if (laptop.bodyTextPx < MIN_BODY_TEXT_PX) throw new Error(`body text renders at ${laptop.bodyTextPx.toFixed(1)} px in 1280 x 800`);
  const shot = await screenshot();

  const mobile = await page.context().browser().newPage({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  try {
    await mobile.goto(page.url());
    await live(mobile);
    const phone = await mobile.evaluate(measure);
    const [l, t, r, b] = phone.phone;
    const [w, fullHeight] = phone.window;
    const top = phone.barBottom;
    const h = fullHeight - top;
    const inside = l >= -0.5 && t >= top - 0.5 && r <= w + 0.5 && b <= fullHeight + 0.5;
    // Filled: edge to edge one way, and at the screen's proportions nearly so the other.
    const fills = (r - l) >= 0.94 * w && (b - t) >= 0.95 * h && ((r - l) >= w - 1 || (b - t) >= h - 1);
    if (!inside || !fills) throw new Error(`the phone does not fill the ${w} x ${h} window below the bar: ${phone.phone}`);
  } finally {
    await mobile.close();
  }
  return `phone ${laptop.phone.map(Math.round)} in 1280 x 800, body text ${laptop.bodyTextPx.toFixed(1)} px; fills 390 x 844; screenshot ${shot}`;
});
