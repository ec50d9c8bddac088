/*
 * Holds the whole display page as one string constant, so the page needs no file of its own at run
 * time. In the browser, poll fetches the canvas list, creates or relabels a section for each entry
 * and calls drawCanvas where the listed version differs from the drawn one. The map named shown
 * ties a canvas id to its elements and drawing state, and ids missing from a reply are cleaned up
 * and removed. The next poll is scheduled after the current one ends, so two polls do not overlap,
 * and a failed request is retried half a second later.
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
  <span id="status">connecting&hellip;</span>
  <button id="quit" type="button">Quit</button>
</header>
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
  const [core, drawing] = await Promise.all([import('/jsroot/modules/core.mjs'), import('/jsroot/modules/draw.mjs')]);
  jsroot = { parse: core.parse, settings: core.settings, draw: drawing.draw, redraw: drawing.redraw,
             cleanup: drawing.cleanup };
  // Compiled functions cannot be re-evaluated here: draw their saved points.
  jsroot.settings.PreferSavedPoints = true;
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
  return { section, link, drawing, name, title, version: -1, drawn: false, busy: false };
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

async function drawCanvas(entry, c) {
  entry.busy = true;
  try {
    const reply = await fetch('/api/canvas/' + c.id, { cache: 'no-store' });
    if (!reply.ok || !jsroot) return;
    const obj = jsroot.parse(await reply.text());
    try {
      if (entry.drawn) await jsroot.redraw(entry.drawing, obj);
      else await jsroot.draw(entry.drawing, obj);
    } catch (err) {
      jsroot.cleanup(entry.drawing);
      await jsroot.draw(entry.drawing, obj);
    }
    entry.drawn = true;
    entry.version = c.version;
    entry.section.dataset.drawnVersion = String(c.version);
  } finally {
    entry.busy = false;
  }
}

async function poll() {
  try {
    const reply = await fetch('/api/canvases', { cache: 'no-store' });
    const state = await reply.json();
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
