// Checks the layer's ROOT JSON form against JSROOT itself: runs
// root_json_samples, parses every file with JSROOT and draws it with
// makeSVG (as the live page does), and checks what was drawn.
// Usage: node jsroot_json_test.mjs <root_json_samples> <outdir>
// Needs TARNDAQ_WEB_DIR (the folder with node_modules/jsroot); exits 77
// (skipped) when jsroot is not installed there.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [program, outdir] = process.argv.slice(2);
const webDir = process.env.TARNDAQ_WEB_DIR ?? '';
const jsrootMain = path.join(webDir, 'node_modules', 'jsroot', 'modules', 'main.mjs');
if (!existsSync(jsrootMain)) {
  console.log(`SKIP: jsroot is not installed in ${webDir} (npm ci --ignore-scripts in web/)`);
  process.exit(77);
}
const jsroot = await import(pathToFileURL(jsrootMain).href);
jsroot.settings.PreferSavedPoints = true;

let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures++;
}

mkdirSync(outdir, { recursive: true });
const run = spawnSync(program, [outdir], { encoding: 'utf8' });
check(run.status === 0, `root_json_samples exits 0 (stderr: ${run.stderr.trim()})`);

function load(name) {
  return jsroot.parse(readFileSync(path.join(outdir, name + '.json'), 'utf8'));
}

async function svgOf(name, obj, option) {
  const svg = await jsroot.makeSVG({ object: obj, option, width: 700, height: 500 });
  writeFileSync(path.join(outdir, name + '.svg'), svg);
  return svg;
}

const texts = svg => [...svg.matchAll(/<text[^>]*>([^<]*)<\/text>/g)].map(m => m[1]).join(' ');

// Histogram with its stored fit.
const th1f = load('th1f');
check(th1f._typename === 'TH1F' && th1f.fNcells === 52 && th1f.fArray.length === 52, 'TH1F: 50 bins + 2 flows');
check(th1f.fXaxis._typename === 'TAxis' && th1f.fXaxis.fTitle === 'x [ns]', 'TH1F: axis object with its title');
const fit = th1f.fFunctions.arr[0];
check(fit?._typename === 'TF1' && fit.fNpx === 100 && fit.fSave.length === 103, 'TH1F: stored TF1 with 101 saved points + range');
check(Math.abs(fit.GetParValue(1) - 0.5) < 0.05 && fit.GetParName(2) === 'Sigma', 'TF1: parameters readable through JSROOT');
let svg = await svgOf('th1f', th1f, '');
check(svg.startsWith('<svg') && texts(svg).includes('Gaussian'), 'TH1F drawn with its title');
check((svg.match(/<path/g) ?? []).length > 5, 'TH1F drawn with paths (bins, axes, fit)');

// Integer histogram whose axis was extended.
const th1i = load('th1i');
check(th1i._typename === 'TH1I' && th1i.fXaxis.fXmax === 20 && th1i.fXaxis.fNbins === 10, 'TH1I: extended axis 0..20, 10 bins');
check(th1i.fArray.every(Number.isInteger), 'TH1I: integer contents');
svg = await svgOf('th1i', th1i, '');
check(texts(svg).includes('Counts'), 'TH1I drawn');

// 2-D histogram.
const th2f = load('th2f');
check(th2f._typename === 'TH2F' && th2f.fNcells === 22 * 22 && th2f.TestBit(jsroot.BIT(9)), 'TH2F: cells and no-stats bit');
svg = await svgOf('th2f', th2f, 'col');
check(texts(svg).includes('Map') && svg.includes('fill'), 'TH2F drawn with COL');

// Graph with a fixed y range.
const graph = load('tgraph');
check(graph._typename === 'TGraph' && graph.fNpoints === 100 && graph.fHistogram?.fMinimum === 1850, 'TGraph: points and y range');
svg = await svgOf('tgraph', graph, 'AL');
check(texts(svg).includes('Ch 7'), 'TGraph drawn with its title');
check(texts(svg).includes('2100') || texts(svg).includes('2,100') || texts(svg).includes('2.1'), 'TGraph y axis follows SetRangeUser');

// Double-precision histograms and a graph with errors.
const th1d = load('th1d');
check(th1d._typename === 'TH1D' && th1d.fArray[2] === 1 + 1e-12 && th1d.fArray[3] === 3, 'TH1D: contents kept in double precision');
svg = await svgOf('th1d', th1d, '');
check(texts(svg).includes('Fine'), 'TH1D drawn with its title');
const th2d = load('th2d');
check(th2d._typename === 'TH2D' && th2d.fNcells === 5 * 4 && th2d.fXaxis.fXbins.join() === '0,1,3,7',
      'TH2D: cells and variable x bins');
check(th2d.fArray[2 + 5 * 2] === 0.5 && th2d.fArray[3 + 5 * 1] === 2, 'TH2D: contents in their global bins');
svg = await svgOf('th2d', th2d, 'col');
check(texts(svg).includes('Variable map'), 'TH2D drawn with COL');
const ge = load('tgrapherrors');
check(ge._typename === 'TGraphErrors' && ge.fNpoints === 3 && ge.fEY.join() === '1,2,3' && ge.fEX[2] === 0.2,
      'TGraphErrors: points and errors');
svg = await svgOf('tgrapherrors', ge, 'AP');
check(texts(svg).includes('With errors'), 'TGraphErrors drawn with its title');
// Each point's bar: a vertical line to the error, then a short cap across it.
const bars = [...svg.matchAll(/V-(\d+)m3,0h-6/g)].map(m => Number(m[1]));
check(bars.length === 3 && bars[1] > 1.5 * bars[0] && bars[2] > 1.4 * bars[1], 'TGraphErrors drawn with error bars as long as its errors');

// Function alone.
svg = await svgOf('tf1', load('tf1'), '');
check(svg.includes('<path'), 'TF1 drawn from its saved points');

// The divided canvas with all of them.
const canvas = load('tcanvas');
check(canvas._typename === 'TCanvas' && canvas.fPrimitives.arr.length === 4, 'TCanvas: four sub-pads');
check(canvas.fPrimitives.arr[1].fLogy === 1, 'TCanvas: pad 2 has a log y axis');
check(canvas.fTitle.includes('<b>'), 'TCanvas: title kept verbatim in the data');
svg = await svgOf('tcanvas', canvas, '');
const drawn = texts(svg);
check(['Gaussian', 'Counts', 'Map', 'Ch 7'].every(t => drawn.includes(t)), 'TCanvas drawn with the four objects');

console.log(`${failures === 0 ? 'all checks passed' : failures + ' check(s) failed'}`);
process.exit(failures === 0 ? 0 : 1);
