#include "FileBrowser.hh"

namespace tarn::rootlayer {

// The page lists the served files from /api/files and opens each in JSROOT's
// hierarchy browser (buildGUI + openRootFile); JSROOT then reads keys and
// objects with range requests. The GUI ignores the page's URL options, so that
// a crafted link cannot make it open other addresses. data-state on the body
// is "ready" once every file was tried (data-opened/data-failed count them).
const char* const kFileBrowserPage = R"PAGE(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>tarndaq file browser</title>
<style>
  body { font-family: sans-serif; margin: 0; }
  header { position: absolute; top: 0; left: 0; right: 0; height: 2.2em; display: flex; gap: 1em;
           align-items: center; padding: 0 1em; background: #1f2a3a; color: #fff; }
  header h1 { font-size: 1.1em; margin: 0; }
  header a { color: #cde; }
  #status { flex: 1; font-size: 0.9em; }
  #area { position: absolute; top: 2.2em; left: 0; right: 0; bottom: 0; }
</style>
</head>
<body data-state="starting">
<header>
  <h1>tarndaq file browser</h1>
  <span id="status">loading&hellip;</span>
  <a href="./">canvases</a>
  <button id="quit" type="button">Quit</button>
</header>
<div id="area"><div id="gui" ignoreurl="true"></div></div>
<script type="module">
const statusLine = document.getElementById('status');
function say(text) { statusLine.textContent = text; }

document.getElementById('quit').addEventListener('click', async () => {
  await fetch('api/quit', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{}' });
  say('quit sent');
});

async function main() {
  const { buildGUI } = await import('./jsroot/modules/gui.mjs');
  const list = await (await fetch('api/files', { cache: 'no-store' })).json();
  const painter = await buildGUI('gui');
  let opened = 0;
  const failed = [];
  for (const file of list.files) {
    const url = `files/${file.index}/${encodeURIComponent(file.name)}`;
    const ok = file.size >= 0 && (await painter.openRootFile(url)) !== false;
    if (ok) opened++; else failed.push(file.name + (file.size < 0 ? ' (not written yet)' : ''));
  }
  document.body.dataset.opened = String(opened);
  document.body.dataset.failed = String(failed.length);
  say(list.files.length === 0 ? 'no files to browse'
      : `${opened} file(s) open` + (failed.length ? `; cannot open: ${failed.join(', ')}` : ''));
  document.body.dataset.state = 'ready';
}

main().catch(err => {
  say('file browser failed: ' + err.message);
  document.body.dataset.state = 'failed';
});
</script>
</body>
</html>
)PAGE";

}  // namespace tarn::rootlayer
