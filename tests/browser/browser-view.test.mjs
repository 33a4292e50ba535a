// The system browser of the demo in a real browser: the hosted login, opened through the
// engine's URL opener, shows as a browser view over the phone; a deep link the framed page hands
// the app closes the view and reaches the engine, though the page never has the instance token;
// the view's close control closes it too, and with no view open the page's links are dropped.
//   node browser-view.test.mjs <tovra-demo> <screenshot.png>
import { STEP_DEADLINE_MS, appBound, runPreviewTest } from './harness.mjs';

const VIEW = '[data-view="browser"]';
const LINK = 'tovrademo://elsewhere?code=view-secret-5f2a';
const byName = (name) => `[data-name="${name}"]`;

async function openLogin(page) {
  await page.locator(byName('user-tab-button')).click({ timeout: STEP_DEADLINE_MS });
  await page.locator(byName('login-button')).click({ timeout: STEP_DEADLINE_MS });
  const view = page.locator(VIEW);
  await view.waitFor({ state: 'visible', timeout: STEP_DEADLINE_MS });
  return view;
}

await runPreviewTest('browser-view.test.mjs', async ({ page, demo, screenshot }) => {
  await appBound(page);
  const view = await openLogin(page);
  const shown = await view.locator('.frame-url').textContent();
  if (!/^http:\/\/127\.0\.0\.1:\d+\/login\?/.test(shown)) throw new Error(`the address bar shows ${shown}`);
  const box = await view.evaluate((el) => [el.offsetWidth, el.offsetHeight, el.parentElement.offsetWidth, el.parentElement.offsetHeight]);
  if (box[0] !== box[2] || box[1] !== box[3]) throw new Error(`the view does not cover the screen: ${box}`);
  await page.frameLocator(`${VIEW} iframe`).locator('#email').waitFor({ timeout: STEP_DEADLINE_MS });
  const shot = await screenshot();

  // The framed page hands the app a link, as a sign-in page does when it is done.
  // The frame loads the page through the host's browser view, under its own origin.
  const framed = page.frames().find((f) => f !== page.mainFrame() && new URL(f.url()).search === new URL(shown).search);
  if (!framed) throw new Error('the framed page is not there');
  await framed.evaluate((link) => window.parent.postMessage({ source: 'tovra-card', type: 'deeplink', value: link }, '*'), LINK);
  await demo.waitFor(/\[Demo\] deep link received/, STEP_DEADLINE_MS, 'the "[Demo] deep link received" line');
  await view.waitFor({ state: 'detached', timeout: STEP_DEADLINE_MS });

  // A page that is not one of our frames cannot hand over links.
  await page.evaluate((link) => window.postMessage({ source: 'tovra-card', type: 'deeplink', value: link }, '*'), LINK);

  await openLogin(page);
  await view.locator('.frame-close').click();
  await view.waitFor({ state: 'detached', timeout: STEP_DEADLINE_MS });

  // A viewer holds the page's session but no instance token: with no browser view open, a link
  // it makes up is taken by the server and dropped by the app.
  const status = await page.evaluate((link) => fetch('/input', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Tovra-Session': new URLSearchParams(location.search).get('session') },
    body: JSON.stringify({ type: 'deeplink', url: link }),
  }).then((answer) => answer.status), LINK);
  if (status !== 204) throw new Error(`the page's own input was answered ${status}`);
  await demo.waitFor(/a deep link from the page was dropped: no browser view is open/, STEP_DEADLINE_MS, 'the dropped link');
  const received = demo.output.match(/\[Demo\] deep link received/g) || [];
  if (received.length !== 1) throw new Error(`${received.length} deep links reached the engine, expected 1`);
  if (demo.output.includes('view-secret')) throw new Error('the deep link was printed');
  return `browser view opened, handed a deep link, closed; screenshot ${shot}`;
});
