// Browser test of the live display: starts root_display_demo on a free port,
// opens its page in headless Chromium (driven by playwright-core), waits until
// JSROOT has drawn both canvases, checks what is on the page (names shown as
// text, no injected HTML, the histogram and graph drawn), lets the program
// update its histogram and checks that the page follows, saves a screenshot,
// and ends the program with the page's Quit button.
// Usage: node browser_test.mjs <root_display_demo> <outdir>
// Needs TARNDAQ_WEB_DIR (with node_modules/jsroot and playwright-core) and
// Chromium (/usr/bin/chromium or CHROMIUM); exits 77 (skipped) without them.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { browserOrSkip, checker, chromiumArgs } from '../../../web/testing/browser.mjs';

const [program, outdir] = process.argv.slice(2);
const { chromium, chromiumPath } = browserOrSkip({ jsroot: true });
const { check, failures } = checker();

mkdirSync(outdir, { recursive: true });
const env = { ...process.env, TARNDAQ_DISPLAY_PORT: '0', TARNDAQ_DISPLAY_HOST: '127.0.0.1' };
delete env.TARNDAQ_BATCH;
const demo = spawn(program, [], { env, stdio: ['pipe', 'pipe', 'inherit'] });
const exited = new Promise(resolve => demo.on('exit', code => resolve(code)));
const lines = [];
const waiters = [];
readline.createInterface({ input: demo.stdout }).on('line', line => {
  console.log(`demo: ${line}`);
  lines.push(line);
  for (const w of waiters.splice(0)) w();
});

async function waitForLine(test, what, ms = 30000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const found = lines.find(test);
    if (found) return found;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise(resolve => { waiters.push(resolve); setTimeout(resolve, 200); });
  }
}

const profile = mkdtempSync(path.join(os.tmpdir(), 'tarndaq-chromium-'));
let context = null;
try {
  const address = (await waitForLine(l => l.startsWith('display: '), 'the display address')).slice(9);
  check(/^http:\/\/127\.0\.0\.1:\d+\/$/.test(address), `display listens on 127.0.0.1 (${address})`);
  await waitForLine(l => l === 'running', '"running"');

  context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    viewport: { width: 1500, height: 1100 },
    args: chromiumArgs,
  });
  const page = context.pages()[0] ?? await context.newPage();
  let dialogs = 0;
  page.on('dialog', dialog => { dialogs++; dialog.dismiss(); });
  page.on('pageerror', err => console.log(`page error: ${err}`));
  await page.goto(address);

  // Both canvases listed and drawn by JSROOT.
  await page.waitForFunction(() => {
    const sections = [...document.querySelectorAll('section.canvas')];
    return sections.length === 2 && sections.every(s => s.dataset.drawnVersion && s.querySelector('svg'));
  }, null, { timeout: 60000 });
  const names = await page.$$eval('section.canvas h2 .name', els => els.map(e => e.textContent));
  check(names.includes('monitor'), 'canvas "monitor" is listed');
  check(names.includes('<img src=x onerror=alert(1)>'), 'a canvas name with HTML is shown as text');
  check(await page.$$eval('header img, nav img, section h2 img', els => els.length) === 0, 'no element injected from a name');
  check(await page.evaluate(() => window.injected === undefined), 'no script injected from a title');

  const monitorText = () => page.$eval('section.canvas:first-of-type .drawing', el => el.textContent);
  const firstText = await monitorText();
  check(firstText.includes('Charge spectrum') && firstText.includes('Ch 3'), 'histogram and graph drawn on the monitor canvas');
  check(await page.$eval('section.canvas:first-of-type .drawing', el => el.querySelectorAll('path').length) > 10,
    'the monitor canvas has drawn paths');
  const firstVersion = Number(await page.$eval('section.canvas:first-of-type', el => el.dataset.drawnVersion));

  // The program updates its histogram: the page follows.
  demo.stdin.write('go\n');
  await waitForLine(l => l === 'updated', '"updated"');
  await page.waitForFunction(v => {
    const section = document.querySelector('section.canvas');
    return Number(section.dataset.drawnVersion) > v && section.textContent.includes('1000');
  }, firstVersion, { timeout: 30000 });
  check(true, 'the page followed the updates (1000 entries drawn)');

  await page.screenshot({ path: path.join(outdir, 'display.png'), fullPage: true });
  check(existsSync(path.join(outdir, 'display.png')), `screenshot saved in ${path.join(outdir, 'display.png')}`);
  check(dialogs === 0, 'no dialog opened by the page');

  // Quit ends Run(true): the program finishes and exits 0.
  await page.click('#quit');
  await waitForLine(l => l === 'finished', '"finished"', 15000);
  const code = await Promise.race([exited, new Promise(resolve => setTimeout(() => resolve('timeout'), 15000))]);
  check(code === 0, `the program exits with status 0 after Quit (${code})`);
  await page.waitForFunction(() => document.body.dataset.state === 'disconnected', null, { timeout: 15000 });
  check(true, 'the page notices that the process has ended');
} catch (err) {
  check(false, String(err));
} finally {
  if (context) await context.close();
  rmSync(profile, { recursive: true, force: true });
  if (demo.exitCode === null) demo.kill('SIGTERM');
}

console.log(failures() === 0 ? 'all checks passed' : `${failures()} check(s) failed`);
process.exit(failures() === 0 ? 0 : 1);
