// Measures the event rate of an art job from its progress lines ("...; N
// events in ..."), optionally with the job's live page open in headless
// Chromium (driven by playwright-core) while it runs. The rate is taken
// between the first progress line after the start of the measurement (the
// first line, or the first one after the page has drawn its canvases) and the
// last one, by the clock of this script. Prints one line:
//   events/s <rate> over <events> events (<seconds> s)
// Usage: node monitoring_rate.mjs page|nopage <art> <art arguments>...
// Needs TARNDAQ_WEB_DIR (node_modules/playwright-core) and Chromium
// (/usr/bin/chromium or CHROMIUM) for "page".
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

const [mode, artProgram, ...artArgs] = process.argv.slice(2);
if (!['page', 'nopage'].includes(mode) || !artProgram) {
  console.log('usage: node monitoring_rate.mjs page|nopage <art> <art arguments>...');
  process.exit(2);
}

let measuring = mode === 'nopage';
let first = null;
let last = null;
let address = null;
const job = spawn(artProgram, artArgs, { stdio: ['ignore', 'pipe', 'pipe'] });
const exited = new Promise(resolve => job.on('exit', code => resolve(code)));
readline.createInterface({ input: job.stdout }).on('line', line => {
  if (line.startsWith('display: ')) address = line.slice(9);
});
readline.createInterface({ input: job.stderr }).on('line', line => {
  const m = /; (\d+) events? in /.exec(line);
  if (!m || !measuring) return;
  const point = { events: Number(m[1]), t: performance.now() };
  if (first === null) first = point;
  else last = point;
});

let context = null;
const profile = mkdtempSync(path.join(os.tmpdir(), 'tarndaq-bench-chromium-'));
try {
  if (mode === 'page') {
    const webDir = process.env.TARNDAQ_WEB_DIR ?? '';
    const { chromium } = createRequire(path.join(webDir, 'package.json'))('playwright-core');
    context = await chromium.launchPersistentContext(profile, {
      executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
      headless: true,
      viewport: { width: 1500, height: 1100 },
      args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
    });
    let ended = false;
    exited.then(() => { ended = true; });
    while (address === null && !ended) await new Promise(resolve => setTimeout(resolve, 50));
    if (address === null) throw new Error('the job ended without serving its page');
    const page = context.pages()[0] ?? await context.newPage();
    await page.goto(address);
    // The page has drawn something: JSROOT put an svg into a canvas box.
    await page.waitForFunction(() => document.querySelectorAll('svg').length > 0, null, { timeout: 60000 });
    measuring = true;
  }
  const code = await exited;
  if (code !== 0) throw new Error(`art exited with status ${code}`);
  if (first === null || last === null) throw new Error('fewer than two progress lines while measuring');
  const seconds = (last.t - first.t) / 1000;
  const events = last.events - first.events;
  console.log(`events/s ${(events / seconds).toFixed(1)} over ${events} events (${seconds.toFixed(1)} s)`);
} catch (err) {
  console.log(`FAIL ${err.message}`);
  job.kill('SIGKILL');
  process.exitCode = 1;
} finally {
  if (context) await context.close();
  rmSync(profile, { recursive: true, force: true });
}
