// Browser test of a monitoring job: starts `art -c <job>` with the live
// display on a free port, opens the page in headless Chromium (driven by
// playwright-core), waits until every named canvas is listed and drawn by
// JSROOT with content (graphs or histograms, not just an empty frame), saves
// a screenshot of the whole page and one per named canvas into <outdir>, and
// ends the job with the page's Quit button (the job must hold the display
// open at its end: RootApplication with dont_quit: true).
// Usage:
//   node monitor_browser_test.mjs <art> <job.fcl> <outdir> <canvas>... [-- <art arguments>...]
// e.g. node monitor_browser_test.mjs build/bin/art jobs/wfviewer_nodb.fcl out wf0 wf1 "digital sum" -- -n 5
// Needs TARNDAQ_WEB_DIR (with node_modules/jsroot and playwright-core) and
// Chromium (/usr/bin/chromium or CHROMIUM); exits 77 (skipped) without them.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { browserOrSkip, checker, chromiumArgs } from '../../../../web/testing/browser.mjs';

const args = process.argv.slice(2);
const dash = args.indexOf('--');
const [artProgram, jobFile, outdir, ...canvasNames] = dash < 0 ? args : args.slice(0, dash);
const artArgs = dash < 0 ? [] : args.slice(dash + 1);
if (!artProgram || !jobFile || !outdir || canvasNames.length === 0) {
  console.log('usage: node monitor_browser_test.mjs <art> <job.fcl> <outdir> <canvas>... [-- <art arguments>...]');
  process.exit(2);
}
const { chromium, chromiumPath } = browserOrSkip({ jsroot: true });
const { check, failures } = checker();

// A file name from a canvas name: letters, digits, '-' and '_' only.
const fileName = name => name.replace(/[^A-Za-z0-9_-]+/g, '_') || 'canvas';

mkdirSync(outdir, { recursive: true });
const env = { ...process.env, TARNDAQ_DISPLAY_PORT: '0', TARNDAQ_DISPLAY_HOST: '127.0.0.1' };
delete env.TARNDAQ_BATCH;
const job = spawn(artProgram, ['-c', jobFile, ...artArgs], { env, cwd: outdir, stdio: ['ignore', 'pipe', 'pipe'] });
const exited = new Promise(resolve => job.on('exit', code => resolve(code)));
const lines = [];
const waiters = [];
readline.createInterface({ input: job.stdout }).on('line', line => {
  console.log(`art: ${line}`);
  lines.push(line);
  for (const w of waiters.splice(0)) w();
});
readline.createInterface({ input: job.stderr }).on('line', line => console.log(`art (stderr): ${line}`));

async function waitForLine(test, what, ms = 60000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const found = lines.find(test);
    if (found) return found;
    if (job.exitCode !== null) throw new Error(`art ended (status ${job.exitCode}) before ${what}`);
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise(resolve => { waiters.push(resolve); setTimeout(resolve, 200); });
  }
}

const profile = mkdtempSync(path.join(os.tmpdir(), 'tarndaq-chromium-'));
let context = null;
try {
  const address = (await waitForLine(l => l.startsWith('display: '), 'the display address')).slice(9);
  check(/^http:\/\/127\.0\.0\.1:\d+\/$/.test(address), `display listens on 127.0.0.1 (${address})`);

  context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    viewport: { width: 1500, height: 1100 },
    args: chromiumArgs,
  });
  const page = context.pages()[0] ?? await context.newPage();
  page.on('pageerror', err => console.log(`page error: ${err}`));
  await page.goto(address);

  // Every named canvas listed and drawn, with more than an empty frame: the
  // drawing holds paths beyond the pads' and axes' own.
  await page.waitForFunction(names => {
    const sections = [...document.querySelectorAll('section.canvas')];
    return names.every(n => sections.some(s => s.querySelector('h2 .name')?.textContent === n &&
      s.dataset.drawnVersion && s.querySelector('.drawing svg')));
  }, canvasNames, { timeout: 120000 });
  for (const name of canvasNames) {
    const index = await page.$$eval('section.canvas h2 .name', (els, n) => els.findIndex(e => e.textContent === n), name);
    const section = page.locator('section.canvas').nth(index);
    // What the canvas holds (objects other than pads, at any depth, in the
    // JSON the page draws), and what JSROOT drew of it (paths of many points).
    // The page may still show an earlier (empty) version: look again for a while.
    const look = () => section.evaluate(async (s, n) => {
      const list = await (await fetch('/api/canvases', { cache: 'no-store' })).json();
      const entry = list.canvases.find(c => c.name === n);
      const canvas = await (await fetch('/api/canvas/' + entry.id, { cache: 'no-store' })).json();
      const count = pad => (pad?.fPrimitives?.arr ?? []).reduce(
        (sum, obj) => sum + (obj && obj._typename === 'TPad' ? count(obj) : obj ? 1 : 0), 0);
      const svg = s.querySelector('.drawing svg');
      const long = [...svg.querySelectorAll('path')].filter(p => (p.getAttribute('d') ?? '').length > 200);
      return { objects: count(canvas), paths: long.length };
    }, name);
    let content = await look();
    for (const deadline = Date.now() + 60000; !(content.objects > 0 && content.paths > 0) && Date.now() < deadline;) {
      await new Promise(resolve => setTimeout(resolve, 500));
      content = await look();
    }
    check(content.objects > 0 && content.paths > 0,
      `canvas "${name}" is drawn with content (${content.objects} objects, ${content.paths} long paths)`);
    const shot = path.join(outdir, `canvas-${fileName(name)}.png`);
    await section.screenshot({ path: shot });
    check(existsSync(shot), `screenshot of "${name}" saved in ${shot}`);
  }
  const pageShot = path.join(outdir, 'page.png');
  await page.screenshot({ path: pageShot, fullPage: true });
  check(existsSync(pageShot), `screenshot of the page saved in ${pageShot}`);

  // Quit ends the job, which exits with status 0.
  await page.click('#quit');
  const code = await Promise.race([exited, new Promise(resolve => setTimeout(() => resolve('timeout'), 60000))]);
  check(code === 0, `art exits with status 0 after Quit (${code})`);
} catch (err) {
  check(false, String(err));
} finally {
  if (context) await context.close();
  rmSync(profile, { recursive: true, force: true });
  if (job.exitCode === null) job.kill('SIGTERM');
}

console.log(failures() === 0 ? 'all checks passed' : `${failures()} check(s) failed`);
process.exit(failures() === 0 ? 0 : 1);
