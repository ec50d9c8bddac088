// Browser test of the display's file browser: writes a small histogram file
// with root_browse_sample, starts `art --browse` on it (display on a free
// port), opens the printed page in headless Chromium (playwright-core) and
// checks that JSROOT's own hierarchy browser lists the file and its keys and
// draws a histogram from it, then ends art with the page's Quit. Also runs art's refusals (a missing file,
// --browse with -c) as a user would meet them.
// Usage: node file_browser_test.mjs <art> <root_browse_sample> <outdir>
// Needs TARNDAQ_WEB_DIR (with node_modules/jsroot and playwright-core) and
// Chromium; exits 77 (skipped) without them. The sample must be in ROOT's
// file format (it starts with "root"), or the test fails.
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, openSync, readSync, closeSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { browserOrSkip, checker, chromiumArgs } from '../../../web/testing/browser.mjs';

const [art, sample, outdir] = process.argv.slice(2);
const { chromium, chromiumPath } = browserOrSkip({ jsroot: true });
const { check, failures } = checker();

mkdirSync(outdir, { recursive: true });
const file = path.join(outdir, 'browse.root');
const made = spawnSync(sample, [file], { encoding: 'utf8' });
check(made.status === 0, `root_browse_sample writes ${file} (${made.error ?? made.stderr.trim()})`);
if (made.status !== 0) process.exit(1);
const magic = Buffer.alloc(4);
const fd = openSync(file, 'r');
readSync(fd, magic, 0, 4, 0);
closeSync(fd);
check(magic.toString('latin1') === 'root', `${file} is in ROOT's file format`);

const env = { ...process.env, TARNDAQ_DISPLAY_PORT: '0', TARNDAQ_DISPLAY_HOST: '127.0.0.1' };
delete env.TARNDAQ_BATCH;

// Refusals, before anything is served.
const missing = spawnSync(art, ['--browse', path.join(outdir, 'missing.root')], { env, encoding: 'utf8', timeout: 20000 });
check(missing.status === 1 && missing.stderr.includes('missing.root'), `a missing file: status 1 naming it (${missing.stderr.trim()})`);
const withJob = spawnSync(art, ['--browse', file, '-c', 'job.fcl'], { env, encoding: 'utf8', timeout: 20000 });
check(withJob.status === 2 && withJob.stderr.includes('--browse'), '--browse with -c: status 2');
const batch = spawnSync(art, ['--browse', file], { env: { ...env, TARNDAQ_BATCH: '1' }, encoding: 'utf8', timeout: 20000 });
check(batch.status === 1 && batch.stderr.includes('batch'), 'batch mode: status 1 saying why');

const proc = spawn(art, ['--browse', file], { env, stdio: ['ignore', 'pipe', 'pipe'] });
const exited = new Promise(resolve => proc.on('exit', code => resolve(code)));
const lines = [];
const waiters = [];
for (const stream of [proc.stdout, proc.stderr]) {
  readline.createInterface({ input: stream }).on('line', line => {
    console.log(`art: ${line}`);
    lines.push(line);
    for (const w of waiters.splice(0)) w();
  });
}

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
  const address = (await waitForLine(l => l.startsWith('browse: '), 'the browser address')).slice(8);
  check(/^http:\/\/127\.0\.0\.1:\d+\/browse$/.test(address), `file browser on 127.0.0.1 (${address})`);

  context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath, headless: true, viewport: { width: 1200, height: 800 }, args: chromiumArgs,
  });
  const page = context.pages()[0] ?? await context.newPage();
  page.on('pageerror', err => console.log(`page error: ${err}`));
  page.on('console', msg => console.log(`page: ${msg.text()}`));
  await page.goto(address);
  await page.waitForFunction(() => document.body.dataset.state === 'ready', null, { timeout: 60000 });
  const status = await page.textContent('#status');
  check(await page.evaluate(() => document.body.dataset.opened) === '1', `the file is open (${status})`);
  // The file's top folder is open: its keys are listed by JSROOT's browser.
  await page.waitForFunction(() => document.querySelector('#gui')?.innerText.includes('gerr'), null, { timeout: 30000 });
  const tree = await page.evaluate(() => document.querySelector('#gui').innerText);
  check(tree.includes('browse.root'), 'the browser lists the file');
  for (const key of ['hpx', 'map', 'gerr']) check(tree.includes(key), `the browser lists the key "${key}"`);
  // Drawing from the browser reads the object itself with range requests.
  await page.dblclick('text=hpx;1');
  await page.waitForFunction(() => [...document.querySelectorAll('#gui svg text')].some(t => t.textContent.includes('Pulse height')),
    null, { timeout: 30000 });
  check(true, 'double-clicking "hpx" draws the histogram with its title');
  await page.screenshot({ path: path.join(outdir, 'file_browser.png') });

  await page.click('#quit');
  const code = await Promise.race([exited, new Promise(resolve => setTimeout(() => resolve('timeout'), 15000))]);
  check(code === 0, `art exits with status 0 after Quit (${code})`);
} catch (err) {
  check(false, String(err));
} finally {
  if (context) await context.close();
  rmSync(profile, { recursive: true, force: true });
  if (proc.exitCode === null) proc.kill('SIGTERM');
}

console.log(failures() === 0 ? 'all checks passed' : `${failures()} check(s) failed`);
process.exit(failures() === 0 ? 0 : 1);
