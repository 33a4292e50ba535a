// A sign-in finished in the desktop's own browser: the login page the app opened is taken to a
// second page (as the system browser would show it), the provider's 303 to the app's scheme goes
// to the desktop's scheme handler, `tovra-demo --deep-link URL`, which hands it to the running
// demo, and the account screen shows the player.
//   node system-browser.test.mjs <tovra-demo> <screenshot.png>
import { spawn } from 'node:child_process';
import { STEP_DEADLINE_MS, appBound, runPreviewTest, withDeadline } from './harness.mjs';

const VIEW = '[data-view="browser"]';
const byName = (name) => `[data-name="${name}"]`;
const EMAIL = 'grace@example.com';

function labelSays(page, name, text) {
  return page.waitForFunction(([selector, wanted]) => document.querySelector(selector)?.textContent === wanted,
    [byName(name), text], { timeout: STEP_DEADLINE_MS });
}

// The scheme handler the desktop file registers, run as the desktop runs it.
function openWithTheDesktop(demoBinary, dataFolder, url) {
  const child = spawn(demoBinary, ['--deep-link', url], {
    stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, XDG_CONFIG_HOME: dataFolder, TOVRA_SETTINGS_FILE: '' },
  });
  let output = '';
  for (const stream of [child.stdout, child.stderr]) stream.on('data', (chunk) => { output += chunk; });
  const ended = new Promise((resolve) => child.once('exit', (code) => resolve({ code, output })));
  return withDeadline(ended, STEP_DEADLINE_MS, 'tovra-demo --deep-link to end');
}

await runPreviewTest('system-browser.test.mjs', async ({ page, screenshot, dataFolder, demoBinary, browser }) => {
  await appBound(page);
  await page.locator(byName('user-tab-button')).click({ timeout: STEP_DEADLINE_MS });
  await labelSays(page, 'login-button', 'LOGIN / SIGN UP');
  await page.locator(byName('login-button')).click();
  const view = page.locator(VIEW);
  await view.waitFor({ state: 'visible', timeout: STEP_DEADLINE_MS });
  const loginUrl = await view.locator('.frame-url').textContent();
  await view.locator('.frame-close').click();
  await view.waitFor({ state: 'detached', timeout: STEP_DEADLINE_MS });

  // The system browser: a page of its own on the provider's address, which answers by 303.
  const system = await browser.newPage();
  let appLink = null;
  system.on('response', (answer) => {
    const location = answer.headers().location;
    if (answer.status() === 303 && location?.startsWith('tovrademo://')) appLink = location;
  });
  await system.goto(loginUrl);
  await system.locator('#email').fill(EMAIL, { timeout: STEP_DEADLINE_MS });
  await system.locator('#name').fill('Grace Player');
  await system.locator('#sign-in').click();
  await withDeadline((async () => { while (!appLink) await new Promise((r) => setTimeout(r, 50)); })(), STEP_DEADLINE_MS,
    'the redirect to the app');
  if (!appLink.startsWith('tovrademo://callback?code=')) throw new Error('the redirect is not a sign-in code');

  const handOver = await openWithTheDesktop(demoBinary, dataFolder, appLink);
  if (handOver.code !== 0 || !handOver.output.includes('Deep link handed to the running tovra-demo'))
    throw new Error(`the scheme handler ended with ${handOver.code}: ${handOver.output}`);
  if (handOver.output.includes('code=')) throw new Error('the scheme handler printed the code');
  await labelSays(page, 'profile-status', 'Logged in');
  await labelSays(page, 'email-value', EMAIL);
  const shot = await screenshot();
  return `signed in through a second browser page and the desktop's scheme handler; screenshot ${shot}`;
}, { checkOutput: (output) => (output.includes('code=') ? 'the output holds "code="' : null) });
