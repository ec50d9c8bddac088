/*
 * Holds the browser side of the live display as one string constant: markup, styles and a module
 * script. The script loads the JSROOT modules, then runs poll(), which fetches /api/canvases,
 * rewrites the status line and, for a canvas whose version differs from the one drawn, fetches
 * /api/canvas/ID and draws it. The `shown` map holds an entry per canvas id with the drawn version
 * and the user's view choices. These are read from the old drawing before a new snapshot replaces
 * it, then put back around the redraw. poll() sets its next timer at its end, so rounds do not
 * overlap.
 */
#include "DisplayPage.hh"

namespace tarn::rootlayer {

const char* const kDisplayPage = R"PAGE(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>tarndaq display</title>
<style>
  body { font-family: sans-serif; margin: 0; background: #eef0f3; }
  header { display: flex; gap: 1em; align-items: center; padding: 0.5em 1em; background: #1f2a3a; color: #fff; }
  header h1 { font-size: 1.1em; margin: 0; }
  #status { flex: 1; font-size: 0.9em; }
  #run { font-size: 1em; font-variant-numeric: tabular-nums; }
  #run .state { padding: 0.1em 0.5em; border-radius: 0.3em; margin-left: 0.5em; background: #2f7d32; }
  body[data-run-state="run ended"] #run .state, body[data-run-state="job ended"] #run .state { background: #c62828; }
  #banner { display: none; padding: 0.6em 1em; background: #fdecea; color: #8a1c1c; border-bottom: 2px solid #c62828; font-weight: bold; }
  body[data-run-state="run ended"] #banner, body[data-run-state="job ended"] #banner { display: block; }
  #quit { font-size: 1em; padding: 0.2em 1em; }
  nav { padding: 0.5em 1em; font-size: 0.9em; }
  nav a { margin-right: 1.2em; }
  main { display: flex; flex-wrap: wrap; gap: 1em; padding: 0 1em 1em; }
  section.canvas { background: #fff; border: 1px solid #c5c9d0; padding: 0.4em; }
  section.canvas h2 { font-size: 0.95em; margin: 0.1em 0 0.4em; font-weight: normal; }
  section.canvas h2 .name { font-weight: bold; }
  .drawing { position: relative; }
</style>
</head>
<body data-state="starting">
<header>
  <h1>tarndaq display</h1>
  <span id="run" aria-live="polite"></span>
  <span id="status">connecting&hellip;</span>
  <button id="quit" type="button">Quit</button>
</header>
<div id="banner" role="status"></div>
<nav id="list" aria-label="canvases"></nav>
<main id="canvases"></main>
<script type="module">
const statusLine = document.getElementById('status');
const list = document.getElementById('list');
const area = document.getElementById('canvases');
const shown = new Map();  // canvas id -> { section, link, drawing, version, drawn }
let jsroot = null;

try {
  // Only the drawing modules: the full package also loads 3-D and GUI code.
  const [core, drawing, painters] = await Promise.all([import('/jsroot/modules/core.mjs'),
    import('/jsroot/modules/draw.mjs'), import('/jsroot/modules/base/ObjectPainter.mjs')]);
  jsroot = { parse: core.parse, settings: core.settings, draw: drawing.draw, redraw: drawing.redraw,
             cleanup: drawing.cleanup, canvasPainter: painters.getElementCanvPainter };
  // Compiled functions cannot be re-evaluated here: draw their saved points.
  jsroot.settings.PreferSavedPoints = true;
  // Pads of divided canvases (4 x 5 channels) are about 175 x 100 pixels:
  // draw their axes and titles too, which JSROOT leaves out below 150 x 100.
  jsroot.settings.SmallPad = { width: 60, height: 40 };
} catch (err) {
  statusLine.textContent = 'JSROOT could not be loaded (' + err + '); canvases are listed only';
}

function makeSection(c) {
  const section = document.createElement('section');
  section.className = 'canvas';
  section.id = 'canvas-' + c.id;
  const heading = document.createElement('h2');
  const name = document.createElement('span');
  name.className = 'name';
  heading.append(name);
  const title = document.createElement('span');
  title.className = 'title';
  heading.append(title);
  const drawing = document.createElement('div');
  drawing.className = 'drawing';
  section.append(heading, drawing);
  area.append(section);
  const link = document.createElement('a');
  link.href = '#' + section.id;
  list.append(link);
  // sent: the log flags of each pad (by pad name) as the process sent them;
  // user: what the user changed on each pad (log flags, zoomed ranges).
  return { section, link, drawing, name, title, version: -1, drawn: false, busy: false,
           sent: new Map(), user: new Map() };
}

function label(entry, c) {
  // Names and titles are set as text, never as HTML.
  entry.name.textContent = c.name;
  entry.title.textContent = c.title ? ' \u2014 ' + c.title : '';
  entry.link.textContent = c.name || '(unnamed)';
  const width = Math.max(200, Math.min(c.width, window.innerWidth - 60));
  entry.drawing.style.width = width + 'px';
  entry.drawing.style.height = Math.round(width * c.height / Math.max(c.width, 1)) + 'px';
}

// The view the user chose is kept across the redraws of new snapshots, which
// replace every pad's object: a log scale set from the context menu and the
// ranges zoomed with the mouse. A choice equal to what the process sends is
// forgotten, so that the process's own settings apply again.
const kLogFlags = ['fLogx', 'fLogy', 'fLogz'];

// Every pad of a canvas object, the canvas itself first, by name.
function padsOf(obj, out = []) {
  out.push(obj);
  for (const sub of obj?.fPrimitives?.arr ?? [])
    if (sub && sub._typename === 'TPad') padsOf(sub, out);
  return out;
}

// Reads what the user changed on the drawn canvas into entry.user.
function captureView(entry) {
  const painter = entry.drawn && jsroot.canvasPainter ? jsroot.canvasPainter(entry.drawing) : null;
  if (!painter) return;
  painter.forEachPainterInPad(pp => {
    const pad = pp.getRootPad?.();
    if (!pad) return;
    const sent = entry.sent.get(pad.fName);
    const view = {};
    for (const flag of kLogFlags)
      if (sent && (pad[flag] ?? 0) !== sent[flag]) view[flag] = pad[flag];
    const fp = pp.getFramePainter?.();
    for (const axis of ['x', 'y']) {
      const lo = fp?.[`zoom_${axis}min`], hi = fp?.[`zoom_${axis}max`];
      if (fp?.zoomChangedInteractive(axis) && lo !== hi) view[axis] = [lo, hi];
    }
    if (Object.keys(view).length > 0) entry.user.set(pad.fName, view);
    else entry.user.delete(pad.fName);
  }, 'pads');
}

// Puts the user's log flags into a new snapshot, noting what was sent.
function applyLogFlags(entry, obj) {
  entry.sent.clear();
  for (const pad of padsOf(obj)) {
    const sent = {};
    for (const flag of kLogFlags) sent[flag] = pad[flag] ?? 0;
    entry.sent.set(pad.fName, sent);
    const view = entry.user.get(pad.fName);
    for (const flag of kLogFlags) if (view && flag in view) pad[flag] = view[flag];
  }
}

// Zooms the redrawn pads to the user's ranges again.
async function applyZoom(entry) {
  const painter = jsroot.canvasPainter ? jsroot.canvasPainter(entry.drawing) : null;
  if (!painter || entry.user.size === 0) return;
  const zooms = [];
  painter.forEachPainterInPad(pp => {
    const view = entry.user.get(pp.getRootPad?.()?.fName);
    const fp = pp.getFramePainter?.();
    if (!view || !fp) return;
    for (const axis of ['x', 'y']) if (view[axis]) zooms.push(fp.zoom(axis, view[axis][0], view[axis][1], true));
  }, 'pads');
  await Promise.all(zooms);
}

async function drawCanvas(entry, c) {
  entry.busy = true;
  try {
    const reply = await fetch('/api/canvas/' + c.id, { cache: 'no-store' });
    if (!reply.ok || !jsroot) return;
    const obj = jsroot.parse(await reply.text());
    captureView(entry);
    applyLogFlags(entry, obj);
    try {
      if (entry.drawn) await jsroot.redraw(entry.drawing, obj);
      else await jsroot.draw(entry.drawing, obj);
    } catch (err) {
      jsroot.cleanup(entry.drawing);
      await jsroot.draw(entry.drawing, obj);
    }
    entry.drawn = true;
    await applyZoom(entry);
    entry.section.dataset.userView = String(entry.user.size);
    entry.version = c.version;
    entry.section.dataset.drawnVersion = String(c.version);
  } finally {
    entry.busy = false;
  }
}

const runLine = document.getElementById('run');
const banner = document.getElementById('banner');

// When the last event number changed, so that a running job whose events
// stopped coming shows that instead of its last rate.
let lastEventSeen = null, lastEventSince = Date.now();

// The job's status record: run, last event, event rate and state, as text.
function showStatus(status) {
  const state = status.state ?? '';
  if (status.event !== lastEventSeen) {
    lastEventSeen = status.event;
    lastEventSince = Date.now();
  }
  const quietSeconds = Math.floor((Date.now() - lastEventSince) / 1000);
  document.body.dataset.runState = state;
  document.body.dataset.run = status.run ?? '';
  document.body.dataset.event = status.event ?? '';
  runLine.replaceChildren();
  const parts = [];
  if (status.run !== undefined) parts.push('run ' + status.run + (status.subrun ? ' (subrun ' + status.subrun + ')' : ''));
  if (status.event !== undefined) parts.push('last event ' + status.event);
  if (status.events !== undefined) parts.push(status.events + ' events');
  if (status.rate !== undefined && state === 'running' && quietSeconds >= 5)
    parts.push('no events for ' + quietSeconds + ' s');
  else if (status.rate !== undefined)
    parts.push(status.rate + (state === 'running' ? ' events/s' : ' events/s on average'));
  for (const [key, value] of Object.entries(status))
    if (!['state', 'run', 'subrun', 'event', 'events', 'rate'].includes(key)) parts.push(key + ': ' + value);
  const text = document.createElement('span');
  text.className = 'numbers';
  text.textContent = parts.join(' \u00b7 ');
  runLine.append(text);
  if (state) {
    const badge = document.createElement('span');
    badge.className = 'state';
    badge.textContent = state;
    runLine.append(badge);
  }
  const ended = state === 'run ended' || state === 'job ended';
  banner.textContent = !ended ? '' : (status.run !== undefined ? 'Run ' + status.run + ' ended' : 'Ended') +
      (status.events !== undefined ? ' after ' + status.events + ' events' : '') +
      (state === 'job ended' ? '; the job has finished: the canvases show the final state, Quit ends it'
                             : '; the canvases show its final state');
}

async function poll() {
  try {
    const reply = await fetch('/api/canvases', { cache: 'no-store' });
    const state = await reply.json();
    showStatus(state.status ?? {});
    const alive = new Set();
    for (const c of state.canvases) {
      alive.add(c.id);
      let entry = shown.get(c.id);
      if (!entry) {
        entry = makeSection(c);
        shown.set(c.id, entry);
      }
      label(entry, c);
      if (entry.version !== c.version && !entry.busy) await drawCanvas(entry, c);
    }
    for (const [id, entry] of shown) {
      if (alive.has(id)) continue;
      if (jsroot) jsroot.cleanup(entry.drawing);
      entry.section.remove();
      entry.link.remove();
      shown.delete(id);
    }
    document.body.dataset.state = state.quit ? 'quitting' : 'live';
    document.body.dataset.version = String(state.version);
    statusLine.textContent = (state.quit ? 'quit requested \u2014 ' : '') + state.canvases.length +
        ' canvas(es), updated ' + new Date().toLocaleTimeString();
  } catch (err) {
    document.body.dataset.state = 'disconnected';
    statusLine.textContent = 'disconnected: the process has ended or is not reachable';
  }
  setTimeout(poll, 500);
}

document.getElementById('quit').addEventListener('click', async () => {
  try {
    await fetch('/api/quit', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{}' });
    statusLine.textContent = 'quit requested';
  } catch (err) {
    statusLine.textContent = 'quit could not be sent: ' + err;
  }
});

poll();
</script>
</body>
</html>
)PAGE";

}  // namespace tarn::rootlayer
