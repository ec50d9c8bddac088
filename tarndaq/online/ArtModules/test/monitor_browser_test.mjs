// Browser test of a monitoring job: starts `art -c <job>` with the live
// display on a free port, opens the page in headless Chromium (driven by
// playwright-core), waits until every named canvas is listed and drawn by
// JSROOT with content (graphs or histograms, not just an empty frame), saves
// a screenshot of the whole page and one per named canvas into <outdir>, and
// ends the job with the page's Quit button (the job must hold the display
// open at its end: RootApplication with dont_quit: true).
//
// Options (among the canvas names):
//   --readable      checks what makes the page readable on shift: the axis
//                   titles, legends and channel labels of the known canvases
//                   (table `readable` below), and, after the last event, the
//                   status line (run, last event, mean rate) and the "job
//                   ended" state with its banner
//   --zoom=<name>   while the job runs: checks the status line is live
//                   (running, an event rate), zooms canvas <name>'s x axis and
//                   sets its y axis logarithmic as a user would (through
//                   JSROOT), checks both survive two refreshes, then ends the
//                   job with an interrupt (exit status 130) instead of Quit
// Usage:
//   node monitor_browser_test.mjs <art> <job.fcl> <outdir> [--readable] [--zoom=<canvas>] <canvas>... [-- <art arguments>...]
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
const [artProgram, jobFile, outdir, ...named] = dash < 0 ? args : args.slice(0, dash);
const canvasNames = named.filter(n => !n.startsWith('--'));
const readableChecks = named.includes('--readable');
const zoomCanvas = named.find(n => n.startsWith('--zoom='))?.slice(7);
const artArgs = dash < 0 ? [] : args.slice(dash + 1);
if (!artProgram || !jobFile || !outdir || canvasNames.length === 0) {
  console.log('usage: node monitor_browser_test.mjs <art> <job.fcl> <outdir> <canvas>... [-- <art arguments>...]');
  process.exit(2);
}
const { chromium, chromiumPath } = browserOrSkip({ jsroot: true });
const { check, failures } = checker();

// Texts each known canvas must show: axis titles with units, the legend of
// the trigger types, channel labels.
const readable = {
  wf0: ['Ch 0', 'Ch 5', 'Ch 19'],
  wf1: ['Ch 20', 'Ch 39'],
  'digital sum': ['time [ns]', 'sum of normal channels [ADC counts]'],
  Baseline: ['mean [ADC counts]', 'sigma [ADC counts]', 'global channel'],
  ps0: ['frequency [MHz]', 'noise power density [dBm/Hz]'],
  ch0: ['Ch 0', 'Ch 19'],
  ch1: ['Ch 20', 'Ch 39'],
  'laser occupancy': ['global channel', 'events in the trigger'],
  Spectrum: ['total charge [ADC counts', 'events'],
  TriggerRate: ['rate [Hz]', "time since the run's first trigger [s]", 'trigger type', 'tpc', 'pulser',
                'random', 'laser', 'external', 'TPC triggers'],
};

// The section of canvas `name` on the page, evaluated in the page.
const sectionOf = (page, name, fn, arg) => page.evaluate(async ([n, body, a]) => {
  const s = [...document.querySelectorAll('section.canvas')].find(e => e.querySelector('h2 .name')?.textContent === n);
  return (new Function('s', 'a', `return (async () => { ${body} })();`))(s, a);
}, [name, fn, arg]);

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
  if (zoomCanvas) await checkZoom(page, zoomCanvas);
  if (readableChecks) await checkEnded(page);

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
    if (readableChecks && readable[name]) {
      const text = await section.evaluate(s => s.querySelector('.drawing svg').textContent);
      const missing = readable[name].filter(t => !text.includes(t));
      check(missing.length === 0, `canvas "${name}" shows ${JSON.stringify(readable[name])}` +
        (missing.length ? ` (missing ${JSON.stringify(missing)})` : ''));
    }
    const shot = path.join(outdir, `canvas-${fileName(name)}.png`);
    await section.screenshot({ path: shot });
    check(existsSync(shot), `screenshot of "${name}" saved in ${shot}`);
  }
  const pageShot = path.join(outdir, 'page.png');
  await page.screenshot({ path: pageShot, fullPage: true });
  check(existsSync(pageShot), `screenshot of the page saved in ${pageShot}`);

  if (zoomCanvas) {
    // The job is still running: an interrupt ends it, closing its files.
    job.kill('SIGINT');
    const code = await Promise.race([exited, new Promise(resolve => setTimeout(() => resolve('timeout'), 60000))]);
    check(code === 130, `art exits with status 130 after the interrupt (${code})`);
  } else {
    // Quit ends the job, which exits with status 0.
    await page.click('#quit');
    const code = await Promise.race([exited, new Promise(resolve => setTimeout(() => resolve('timeout'), 60000))]);
    check(code === 0, `art exits with status 0 after Quit (${code})`);
  }
} catch (err) {
  check(false, String(err));
} finally {
  if (context) await context.close();
  rmSync(profile, { recursive: true, force: true });
  if (job.exitCode === null) job.kill('SIGTERM');
}

// While the job runs: the status line is live, and a user's zoom and log
// scale on canvas `name` survive two refreshes of its snapshot.
async function checkZoom(page, name) {
  await page.waitForFunction(() => document.body.dataset.runState, null, { timeout: 60000 });
  const live = await page.evaluate(() => ({ state: document.body.dataset.runState,
    text: document.getElementById('run').textContent }));
  const rate = Number((/([0-9.]+) events\/s/.exec(live.text) ?? [])[1]);
  check(live.state === 'running' && rate > 0 && /run 1\b/.test(live.text) && /last event \d+/.test(live.text),
    `the status line follows the running job (${live.state}: "${live.text}")`);
  const before = await sectionOf(page, name, `
    const { getElementCanvPainter } = await import('/jsroot/modules/base/ObjectPainter.mjs');
    // The first pad with a frame: the canvas itself, or its first sub-pad.
    let fp = null, pad = '';
    getElementCanvPainter(s.querySelector('.drawing')).forEachPainterInPad(pp => {
      if (fp || !pp.getFramePainter()) return;
      fp = pp.getFramePainter();
      pad = pp.getRootPad().fName;
    }, 'pads');
    const lo = fp.xmin + 0.1 * (fp.xmax - fp.xmin), hi = fp.xmin + 0.4 * (fp.xmax - fp.xmin);
    await fp.zoom('x', lo, hi, true);
    await fp.toggleAxisLog('y');
    return { lo, hi, pad, version: Number(s.dataset.drawnVersion) };`);
  let version = before.version;
  for (let refresh = 1; refresh <= 2; ++refresh) {
    await page.waitForFunction(([n, v]) => {
      const s = [...document.querySelectorAll('section.canvas')].find(e => e.querySelector('h2 .name')?.textContent === n);
      return Number(s.dataset.drawnVersion) > v;
    }, [name, version], { timeout: 60000 });
    version = await sectionOf(page, name, 'return Number(s.dataset.drawnVersion);');
  }
  const after = await sectionOf(page, name, `
    const { getElementCanvPainter } = await import('/jsroot/modules/base/ObjectPainter.mjs');
    let pp = null;
    getElementCanvPainter(s.querySelector('.drawing')).forEachPainterInPad(p => {
      if (p.getRootPad()?.fName === a.pad) pp = p;
    }, 'pads');
    const fp = pp.getFramePainter();
    const list = await (await fetch('/api/canvases', { cache: 'no-store' })).json();
    const id = list.canvases.find(c => c.name === a.name).id;
    const canvas = await (await fetch('/api/canvas/' + id, { cache: 'no-store' })).json();
    const sent = canvas.fName === a.pad ? canvas : canvas.fPrimitives.arr.find(o => o?.fName === a.pad);
    return { lo: fp.zoom_xmin, hi: fp.zoom_xmax, logy: pp.getRootPad().fLogy, sentLogy: sent.fLogy };`,
    { name, pad: before.pad });
  const near = (x, y) => Math.abs(x - y) <= 1e-6 * Math.max(1, Math.abs(y));
  check(near(after.lo, before.lo) && near(after.hi, before.hi),
    `the zoom of "${name}" (pad ${before.pad}) survives two refreshes (${before.lo}..${before.hi} -> ${after.lo}..${after.hi}, ` +
    `version ${before.version} -> ${version})`);
  check(after.logy === 1 && after.sentLogy === 0,
    `the log scale chosen on "${name}" survives two refreshes (pad ${after.logy}, sent ${after.sentLogy})`);
}

// After the last event: the page says the job ended, with the run, the last
// event and the events of the run.
async function checkEnded(page) {
  const last = artArgs.includes('-n') ? artArgs[artArgs.indexOf('-n') + 1] : '';
  await page.waitForFunction(() => document.body.dataset.runState === 'job ended', null, { timeout: 120000 });
  const shown = await page.evaluate(() => ({ run: document.body.dataset.run, event: document.body.dataset.event,
    text: document.getElementById('run').textContent,
    banner: document.getElementById('banner').textContent,
    bannerShown: getComputedStyle(document.getElementById('banner')).display !== 'none' }));
  check(shown.run === '1' && (!last || shown.event === last),
    `the page shows run 1 and the last event ${last} (run ${shown.run}, event ${shown.event})`);
  check(/run 1\b/.test(shown.text) && (!last || shown.text.includes(`${last} events`)) && /events\/s/.test(shown.text),
    `the status line gives the run, its events and rate ("${shown.text}")`);
  check(shown.bannerShown && shown.banner.startsWith('Run 1 ended'), `the page shows that the run ended ("${shown.banner}")`);
}

console.log(failures() === 0 ? 'all checks passed' : `${failures()} check(s) failed`);
process.exit(failures() === 0 ? 0 : 1);
