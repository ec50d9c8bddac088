// Opens the histogram file of a real art job with JSROOT's own file reader,
// as a user would without ROOT: two ArtTestHistogrammer analyzers, "a" and
// "b", each fill a histogram "h"; the file's top lists one directory per
// label (with its "<label> (<type>) folder" title), and "a/h", "b/h",
// "a/sub/events" and the end-of-run copies "a/atEnd;1", "a/atEnd;2" hold what
// each module filled. Anything JSROOT prints fails the test.
// Usage: node tfileservice_jsroot_test.mjs <art program> <workdir>
// Needs TARNDAQ_WEB_DIR (the folder with node_modules/jsroot); exits 77
// (skipped) when jsroot is not installed there.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [art, workdir] = process.argv.slice(2);
const jsrootMain = path.join(process.env.TARNDAQ_WEB_DIR ?? '', 'node_modules', 'jsroot', 'modules', 'main.mjs');
if (!existsSync(jsrootMain)) {
  console.log(`SKIP: jsroot is not installed (${jsrootMain})`);
  process.exit(77);
}
const said = [];
for (const level of ['log', 'warn', 'error', 'info']) console[level] = (...args) => said.push(args.join(' '));
const print = line => process.stdout.write(line + '\n');
let failures = 0;
const check = (ok, what) => { if (!ok) { failures++; print(`FAIL ${what}`); } };

rmSync(workdir, { recursive: true, force: true });
mkdirSync(workdir, { recursive: true });
writeFileSync(path.join(workdir, 'job.fcl'), `
process_name: TEST
services: { TFileService: { fileName: "hists.root" } message: { destinations: {} } }
source: { module_type: ArtTestSource
          items: ["run 1", "subrun 1 0", "event 1 0 1", "event 1 0 2", "run 2", "event 2 0 3"] }
physics: { analyzers: { a: { module_type: ArtTestHistogrammer fill: 2.5 }
                        b: { module_type: ArtTestHistogrammer fill: 7.5 } }
           e: [a, b] }
`);
const env = { ...process.env };
delete env.TARNDAQ_PLUGIN_PATH;  // the program's own library directory
const run = spawnSync(art, ['-c', 'job.fcl'], { cwd: workdir, encoding: 'utf8', env });
check(run.status === 0, `the art job exits 0 (stderr: ${(run.stderr ?? String(run.error)).trim()})`);
if (run.status !== 0) process.exit(1);

const jsroot = await import(pathToFileURL(jsrootMain).href);
const file = await jsroot.openFile(path.join(workdir, 'hists.root'));
const top = file.fKeys.filter(k => k.fName !== 'StreamerInfo').map(k => `${k.fClassName} ${k.fName}`);
check(JSON.stringify(top) === JSON.stringify(['TDirectory a', 'TDirectory b']),
      `the top lists the directories a and b (got ${JSON.stringify(top)})`);
for (const [label, filled, other] of [['a', 2.5, 7.5], ['b', 7.5, 2.5]]) {
  const dir = await file.readDirectory(label);
  check(dir?.fTitle === `${label} (ArtTestHistogrammer) folder`, `${label}: the folder title (got ${dir?.fTitle})`);
  // Bins of 1 from 0: value v is in bin floor(v) + 1 (bin 0 is the underflow).
  const bin = v => Math.floor(v) + 1;
  const h = await file.readObject(`${label}/h`);
  check(h?._typename === 'TH1F' && h.fTitle === `filled by ${label}`, `${label}/h is the module's TH1F`);
  check(h?.fEntries === 3 && h.fArray[bin(filled)] === 3 && h.fArray[bin(other)] === 0,
        `${label}/h holds the module's 3 entries at ${filled}`);
  const events = await file.readObject(`${label}/sub/events`);
  check(events?._typename === 'TH1I' && events.fEntries === 3, `${label}/sub/events: 3 events`);
  for (const cycle of [1, 2]) {
    const atEnd = await file.readObject(`${label}/atEnd;${cycle}`);
    check(atEnd?.fArray[bin(filled)] === (cycle === 1 ? 2 : 3), `${label}/atEnd;${cycle}: the run's count`);
  }
}
check(said.length === 0, `JSROOT printed nothing (${[...new Set(said)].slice(0, 3).join(' | ')})`);
print(failures ? `${failures} check(s) failed` : 'the job\'s histogram file reads back in JSROOT');
process.exit(failures ? 1 : 0);
