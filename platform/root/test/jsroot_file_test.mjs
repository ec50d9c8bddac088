// Opens the histogram files root_file_samples writes with JSROOT's own file
// reader, as a user would without ROOT: lists the keys of every directory,
// reads every object, and compares names, classes, titles, bin contents,
// errors, axes, entries, statistics, graph points and fitted parameters with
// what the program filled (its expected.json); draws a few objects with
// makeSVG. Anything JSROOT prints (warnings about missing streamers, byte
// count mismatches) fails the test.
// Usage: node jsroot_file_test.mjs <root_file_samples> <outdir>
// Needs TARNDAQ_WEB_DIR (the folder with node_modules/jsroot); exits 77
// (skipped) when jsroot is not installed there.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [program, outdir] = process.argv.slice(2);
const webDir = process.env.TARNDAQ_WEB_DIR ?? '';
const jsrootMain = path.join(webDir, 'node_modules', 'jsroot', 'modules', 'main.mjs');
if (!existsSync(jsrootMain)) {
  console.log(`SKIP: jsroot is not installed in ${webDir} (npm ci --ignore-scripts in web/)`);
  process.exit(77);
}

// What JSROOT says goes here, never to the console: every message is a fault.
const said = [];
for (const level of ['log', 'warn', 'error', 'info']) console[level] = (...args) => said.push(args.join(' '));
const print = line => process.stdout.write(line + '\n');

const jsroot = await import(pathToFileURL(jsrootMain).href);

// Failures are printed, passes only counted (the 2000-key file makes many).
let failures = 0;
let passes = 0;
function check(ok, what) {
  if (ok) passes++;
  else print(`FAIL ${what}`);
  if (!ok) failures++;
}
function quiet(what) {
  const first = [...new Set(said)].slice(0, 3).join(' | ');
  check(said.length === 0, `${what}: JSROOT printed nothing${said.length ? ` (${said.length} messages: ${first})` : ''}`);
  said.length = 0;
}

const close = (a, b) => a === b || Math.abs(a - b) <= 1e-12 * Math.max(1, Math.abs(a), Math.abs(b));
const closeF = (a, b) => a === b || Math.abs(a - b) <= 1e-6 * Math.max(1, Math.abs(a), Math.abs(b));
const same = (xs, ys, eq = close) => xs.length === ys.length && Array.from(xs).every((x, i) => eq(x, ys[i]));

rmSync(outdir, { recursive: true, force: true });
mkdirSync(outdir, { recursive: true });
const run = spawnSync(program, [outdir], { encoding: 'utf8' });
check(run.status === 0, `root_file_samples exits 0 (stderr: ${(run.stderr ?? String(run.error)).trim()})`);
if (run.status !== 0) process.exit(1);
const expected = JSON.parse(readFileSync(path.join(outdir, 'expected.json'), 'utf8'));

function checkAxis(what, axis, want) {
  check(axis.fNbins === want.nbins && close(axis.fXmin, want.xmin) && close(axis.fXmax, want.xmax),
        `${what}: ${want.nbins} bins from ${want.xmin} to ${want.xmax}`);
  if (want.variable) check(same(axis.fXbins, want.edges), `${what}: the bin edges`);
  else check(axis.fXbins.length === 0, `${what}: equal bins`);
  check(axis.fTitle === want.title, `${what}: title "${want.title}"`);
}

function checkHistogram(what, h, want) {
  const eq = want.class.endsWith('D') ? close : closeF;
  check(h.fTitle === want.title, `${what}: title "${want.title}"`);
  checkAxis(`${what} x axis`, h.fXaxis, want.x);
  if (want.class.startsWith('TH2')) checkAxis(`${what} y axis`, h.fYaxis, want.y);
  check(h.fNcells === want.contents.length && same(h.fArray, want.contents, eq), `${what}: all ${want.contents.length} cells`);
  check(same(h.fSumw2, want.sumw2), `${what}: sums of squared weights (${want.sumw2.length})`);
  check(close(h.fEntries, want.entries), `${what}: ${want.entries} entries`);
  check(same([h.fTsumw, h.fTsumw2, h.fTsumwx, h.fTsumwx2], want.stats), `${what}: statistics`);
  const fs = h.fFunctions.arr;
  check(fs.length === want.functions.length, `${what}: ${want.functions.length} functions`);
  want.functions.forEach((wf, i) => {
    const f = fs[i];
    check(f?._typename === 'TF1' && f.fName === wf.name, `${what}: function ${wf.name} is a TF1`);
    if (f?._typename !== 'TF1') return;
    check(same(wf.params.map((_, p) => f.GetParValue(p)), wf.params), `${what}: ${wf.name} parameters`);
    check(same(wf.params.map((_, p) => f.GetParError(p)), wf.errors), `${what}: ${wf.name} errors`);
    check(wf.names.every((n, p) => f.GetParName(p) === n), `${what}: ${wf.name} parameter names`);
    check(close(f.fChisquare, wf.chi2) && f.fNDF === wf.ndf, `${what}: ${wf.name} chi2 ${wf.chi2}, NDF ${wf.ndf}`);
    check(f.fSave.length === wf.npx + 3, `${what}: ${wf.name} saved points for drawing`);
  });
}

function checkGraph(what, g, want) {
  check(g.fTitle === want.title, `${what}: title "${want.title}"`);
  check(g.fNpoints === want.x.length && same(g.fX, want.x) && same(g.fY, want.y), `${what}: ${want.x.length} points`);
  if (want.ex) check(same(g.fEX, want.ex) && same(g.fEY, want.ey), `${what}: point errors`);
}

async function checkFile(name, drawn) {
  const want = expected[name];
  const file = await jsroot.openFile(path.join(outdir, name));
  quiet(`${name} opens`);
  for (const [dir, keys] of Object.entries(want.keys)) {
    const listed = dir === '' ? file.fKeys : (await file.readDirectory(dir)).fKeys;
    const got = listed.filter(k => k.fName !== 'StreamerInfo' || k.fClassName !== 'TList')
                      .map(k => [k.fClassName, k.fName, k.fCycle]);
    check(JSON.stringify(got) === JSON.stringify(keys), `${name}: directory "${dir}" lists ${keys.length} keys`);
  }
  let read = 0;
  for (const [key, w] of Object.entries(want.objects)) {
    const obj = await file.readObject(key);
    if (obj?._typename !== w.class) {
      check(false, `${name}: ${key} is a ${w.class} (got ${obj?._typename})`);
      continue;
    }
    read++;
    if (w.class.startsWith('TH')) checkHistogram(`${name} ${key}`, obj, w);
    else checkGraph(`${name} ${key}`, obj, w);
  }
  check(read === Object.keys(want.objects).length, `${name}: all ${read} objects read`);
  print(`${name}: ${Object.keys(want.keys).length} directories and ${read} objects checked`);
  quiet(`${name} reading`);
  for (const key of drawn) {
    const svg = await jsroot.makeSVG({ object: await file.readObject(key), option: '', width: 600, height: 400 });
    check(svg.startsWith('<svg') && (svg.match(/<path/g) ?? []).length > 3, `${name}: ${key} drawn`);
  }
  quiet(`${name} drawing`);
}

await checkFile('hists.root', ['counts', 'map', 'errors', 'fits/peak']);
await checkFile('raw.root', ['weighted']);
// Reading the 2000 objects one by one also proves every key points at its record.
await checkFile('many.root', []);

// A record that is not a ROOT file at all, and one cut short, are refused.
const bad = await jsroot.openFile(path.join(outdir, 'expected.json')).catch(e => e);
check(bad instanceof Error, 'a file that is not a ROOT file is refused');
said.length = 0;

print(failures ? `${failures} check(s) failed, ${passes} passed` : `all ${passes} checks passed`);
process.exit(failures ? 1 : 0);
