// The live preview end to end in a real browser: start tovra-demo, load its page in headless
// chromium, click the account tab and wait until the engine's answer shows in the DOM. Then a
// page of another origin on this machine tries to take every viewer slot, even knowing the
// page's secret, and the real page still opens; a link without this run's secret gets a notice.
//   node preview.test.mjs <tovra-demo> <screenshot.png>
import { createServer } from 'node:http';
import { STEP_DEADLINE_MS, appBound, runPreviewTest, withDeadline } from './harness.mjs';

const TAB = '[data-name="user-tab-button"]';
// More than the server's viewer slots, of each kind.
const STREAMS = 6;

// A page at another port of 127.0.0.1 (the same site, another origin) that opens the preview's
// stream as event sources and as frames, with and without the secret it is given.
const FOREIGN_PAGE = `<!doctype html><meta charset="utf-8"><body><script>
  const params = new URLSearchParams(location.search);
  const target = params.get('target');
  const secret = params.get('secret');
  window.sources = [];
  window.framesLoaded = 0;
  for (let i = 0; i < ${STREAMS}; ++i) {
    const source = new EventSource(target + '/events' + (i % 2 ? '' : '?session=' + secret));
    source.opened = false;
    source.onopen = () => { source.opened = true; };
    window.sources.push(source);
    const frame = document.createElement('iframe');
    frame.onload = () => { window.framesLoaded += 1; };
    frame.src = target + '/events?session=' + secret;
    document.body.append(frame);
  }
</script></body>`;

function startForeignServer() {
  const server = createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
    res.end(FOREIGN_PAGE);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

const live = (page) => page.waitForFunction(() => document.getElementById('status')?.dataset.state === 'live', null,
  { timeout: STEP_DEADLINE_MS });

async function noticeOf(page) {
  await page.locator('#notice').waitFor({ state: 'visible', timeout: STEP_DEADLINE_MS });
  return page.locator('#notice').textContent();
}

await runPreviewTest('preview.test.mjs', async ({ page, screenshot }) => {
  await appBound(page);
  const tab = page.locator(TAB);
  if (await tab.evaluate((el) => el.classList.contains('tab-selected'))) throw new Error('the account tab starts out selected');
  await tab.click();
  // The page never changes an element itself: this class can only come from the engine's journal.
  await page.waitForFunction((selector) => document.querySelector(selector)?.classList.contains('tab-selected'), TAB,
    { timeout: STEP_DEADLINE_MS });
  const shot = await screenshot();
  if (await page.locator('#notice').isVisible()) throw new Error('the real page shows a notice');

  const url = new URL(page.url());
  const secret = url.searchParams.get('session');
  const browser = page.context().browser();
  const foreignServer = await startForeignServer();
  try {
    const foreign = await browser.newPage();
    const foreignUrl = `http://127.0.0.1:${foreignServer.address().port}/?target=${encodeURIComponent(url.origin)}&secret=${secret}`;
    // Not until its load: a frame the server did stream to would never end loading.
    await foreign.goto(foreignUrl, { waitUntil: 'domcontentloaded' });
    await foreign.waitForFunction((count) => window.framesLoaded === count
      && window.sources.every((source) => source.readyState === EventSource.CLOSED), STREAMS, { timeout: STEP_DEADLINE_MS })
      .catch(() => { throw new Error('the foreign page\'s streams were not all refused'); });
    if (await foreign.evaluate(() => window.sources.some((source) => source.opened))) throw new Error('a foreign event source opened');

    // With the foreign page still open, more real viewers than it would have left room for.
    for (let i = 0; i < 3; ++i) {
      const viewer = await browser.newPage();
      await viewer.goto(page.url());
      await live(viewer).catch(async () => { throw new Error(`real viewer ${i + 2} is not live: ${await viewer.locator('#notice').textContent()}`); });
    }
    await live(page);
    // The slots are the real viewers' now, and one more is told so, not left with a dead phone.
    const extra = await browser.newPage();
    await extra.goto(page.url());
    const crowded = await noticeOf(extra);
    if (!/Too many preview pages/.test(crowded)) throw new Error(`a viewer past the limit shows the notice "${crowded}"`);
    await extra.close();
  } finally {
    await withDeadline(new Promise((done) => { foreignServer.close(done); foreignServer.closeAllConnections(); }),
      STEP_DEADLINE_MS, 'the foreign page\'s server to close');
  }

  // Without this run's secret the page still loads, and says which address to use.
  const notices = [];
  for (const stale of [`${url.origin}/`, `${url.origin}/?session=${'0'.repeat(32)}`]) {
    const old = await browser.newPage();
    await old.goto(stale);
    const text = await noticeOf(old);
    if (!/out of date/.test(text) || !/Preview:/.test(text)) throw new Error(`${stale} shows the notice "${text}"`);
    if (await old.locator('[data-id]').count()) throw new Error(`${stale} shows the app`);
    notices.push(text);
    await old.close();
  }
  return `clicked the account tab, the engine answered; a foreign page got no stream; a stale link says "${notices[0]}"; `
    + `screenshot ${shot}`;
});
