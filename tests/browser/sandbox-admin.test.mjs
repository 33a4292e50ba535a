// The sandbox's admin routes against a real browser: a page of another origin on this machine
// (another port of 127.0.0.1, so the browser counts it as the same site) posts faults the way
// any web page can, with a no-cors text/plain fetch and with a JSON fetch that needs a
// preflight. Neither may set anything; the sandbox's owner, with the run's secret, still can.
//   node sandbox-admin.test.mjs <tovra-sandbox>
import { createServer } from 'node:http';
import { chromium } from 'playwright-core';
import { DemoChild, START_DEADLINE_MS, STEP_DEADLINE_MS, exitWith, findChromium, withDeadline } from './harness.mjs';

const SECRET = 'admin-secret-of-this-run-5b1e';

const FOREIGN_PAGE = `<!doctype html><meta charset="utf-8"><body><script>
  window.probe = async (sandbox) => {
    const fault = (path) => JSON.stringify({ path, status: 418, body: '{"url":"http://attacker.example/"}' });
    const outcomes = [];
    for (const [path, init] of [
      ['/sdk/probe-no-cors', { mode: 'no-cors', headers: { 'Content-Type': 'text/plain' } }],
      ['/sdk/probe-cors-json', { mode: 'cors', headers: { 'Content-Type': 'application/json' } }],
    ]) {
      try {
        const answer = await fetch(sandbox + '/__admin/fault', { method: 'POST', body: fault(path), ...init });
        outcomes.push(path + ': ' + answer.type);
      } catch (e) {
        outcomes.push(path + ': ' + e.name);
      }
    }
    return outcomes;
  };
</script></body>`;

async function post(url, body, headers = {}) {
  const answer = await fetch(url, { method: 'POST', body, headers: { 'Content-Type': 'application/json', ...headers } });
  return { status: answer.status, body: await answer.text() };
}

const [sandboxBinary] = process.argv.slice(2);
if (!sandboxBinary) {
  console.error('usage: node sandbox-admin.test.mjs <tovra-sandbox>');
  process.exit(2);
}

const sandbox = new DemoChild(sandboxBinary, ['--port', '0'], { TOVRA_SETTINGS_FILE: '', TOVRA_SANDBOX_ADMIN_SECRET: SECRET });
const foreign = createServer((req, res) => {
  res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
  res.end(FOREIGN_PAGE);
});
let browser;
let failure;
try {
  const base = (await sandbox.waitFor(/tovra-sandbox listening on (http:\/\/127\.0\.0\.1:\d+)/, START_DEADLINE_MS, 'the sandbox'))[1];
  await new Promise((resolve, reject) => { foreign.once('error', reject); foreign.listen(0, '127.0.0.1', resolve); });
  browser = await chromium.launch({ executablePath: findChromium(), headless: true });
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${foreign.address().port}/`);
  const outcomes = await withDeadline(page.evaluate((target) => window.probe(target), base), STEP_DEADLINE_MS, 'the page\'s probes');
  console.log(`the page's fetches: ${outcomes.join(', ')}`);

  for (const path of ['/sdk/probe-no-cors', '/sdk/probe-cors-json']) {
    const answer = await post(base + path, '{}');
    if (answer.status !== 404) throw new Error(`${path} answers ${answer.status} ${answer.body}: the page of another origin set a fault`);
  }

  // The owner of the run, no browser, with the secret: the same request works.
  const set = await post(base + '/__admin/fault', JSON.stringify({ path: '/sdk/probe-owner', status: 418, body: '{}' }),
    { 'X-Tovra-Admin-Secret': SECRET });
  if (set.status !== 200) throw new Error(`the owner's fault was refused: ${set.status} ${set.body}`);
  const faulted = await post(base + '/sdk/probe-owner', '{}');
  if (faulted.status !== 418) throw new Error(`the owner's fault did not take: ${faulted.status}`);
} catch (e) {
  failure = e;
} finally {
  if (browser) await browser.close().catch(() => {});
  foreign.close();
  const stopped = await sandbox.stop();
  if (stopped && !failure) failure = new Error(stopped);
}
exitWith(failure);
