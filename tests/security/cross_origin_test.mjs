// A web page from another local origin cannot command a DAQ process: the
// test starts `commandable` under mpiexec, serves a page from a second local
// port, opens it in headless Chromium (driven by playwright-core) and lets it
// try what a hostile page can: a no-cors fetch with a text/plain body, a
// cross-origin fetch with text/xml (which needs the server's leave first),
// and form posts of each encoding a form can send. Each carries a valid
// "daq.init" call. Afterwards the process must still be in its Booted state;
// the same call sent by a real client then succeeds, so the refusals were the
// server's doing and not a malformed call. Screenshot of the page in outdir.
// Usage: node cross_origin_test.mjs <mpiexec> <commandable> <outdir>
// Needs TARNDAQ_WEB_DIR (with node_modules/playwright-core) and Chromium
// (/usr/bin/chromium or CHROMIUM); exits 77 (skipped) without them.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { browserOrSkip, checker, chromiumArgs } from '../../web/testing/browser.mjs';

const [mpiexec, commandable, outdir] = process.argv.slice(2);
const { chromium, chromiumPath } = browserOrSkip({ jsroot: false });
const { check, failures } = checker();

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.on('error', reject);
    s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
  });
}

const initCall = "<?xml version='1.0'?><methodCall><methodName>daq.init</methodName>" +
  '<params><param><value><string>a: 1</string></value></param></params></methodCall>';

// One XML-RPC call as a real client sends it; resolves to the answer's text.
function rpc(port, method) {
  const body = `<?xml version='1.0'?><methodCall><methodName>${method}</methodName><params/></methodCall>`;
  return rpcBody(port, body);
}
function rpcBody(port, body) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, path: '/RPC2', method: 'POST',
      headers: { 'Content-Type': 'text/xml' } }, res => {
      let text = '';
      res.on('data', d => { text += d; });
      res.on('end', () => resolve(text));
    });
    req.on('error', reject);
    req.end(body);
  });
}
const stringOf = answer => (/<string>([^<]*)<\/string>/.exec(answer) ?? [])[1];

async function waitServing(port) {
  const deadline = Date.now() + 30000;
  for (;;) {
    try { return stringOf(await rpc(port, 'daq.status')); } catch (e) {
      if (Date.now() > deadline) throw new Error(`nothing serves port ${port}`);
      await new Promise(r => setTimeout(r, 100));
    }
  }
}

// The hostile page: it runs every attempt and records what the browser let it see.
function pageHtml(rpcUrl) {
  return `<!doctype html><html><body><h1>another site</h1><pre id="log"></pre>
<iframe name="sink1"></iframe><iframe name="sink2"></iframe><iframe name="sink3"></iframe>
<script>
const url = ${JSON.stringify(rpcUrl)};
const body = ${JSON.stringify(initCall)};
const log = t => { document.getElementById('log').textContent += t + '\\n'; };
function post(target, enctype) {
  return new Promise(resolve => {
    const frame = document.querySelector('iframe[name=' + target + ']');
    frame.onload = () => resolve();
    const f = document.createElement('form');
    f.method = 'POST'; f.action = url; f.enctype = enctype; f.target = target;
    const i = document.createElement('input');
    i.name = body.slice(0, 20); i.value = body.slice(20);
    f.appendChild(i); document.body.appendChild(f); f.submit();
    setTimeout(resolve, 5000);
  });
}
window.attempts = (async () => {
  try { await fetch(url, { method: 'POST', mode: 'no-cors', headers: { 'Content-Type': 'text/plain' }, body });
        log('no-cors text/plain: sent'); } catch (e) { log('no-cors text/plain: ' + e); }
  try { const r = await fetch(url, { method: 'POST', headers: { 'Content-Type': 'text/xml' }, body });
        log('cors text/xml: answered ' + r.status); } catch (e) { log('cors text/xml: blocked'); }
  await post('sink1', 'text/plain'); log('form text/plain: sent');
  await post('sink2', 'application/x-www-form-urlencoded'); log('form urlencoded: sent');
  await post('sink3', 'multipart/form-data'); log('form multipart: sent');
  return document.getElementById('log').textContent;
})();
</script></body></html>`;
}

mkdirSync(outdir, { recursive: true });
const [rpcPort, pagePort] = [await freePort(), await freePort()];
const job = spawn(mpiexec, ['-n', '1', commandable, '-p', String(rpcPort)],
  { stdio: ['ignore', 'inherit', 'inherit'], detached: true });
const jobExit = new Promise(resolve => job.on('exit', code => resolve(code)));
const pageServer = http.createServer((req, res) => {
  res.setHeader('Content-Type', 'text/html; charset=utf-8');
  res.end(pageHtml(`http://127.0.0.1:${rpcPort}/RPC2`));
});
await new Promise(resolve => pageServer.listen(pagePort, 'localhost', resolve));
const profile = mkdtempSync(path.join(os.tmpdir(), 'tarndaq-chromium-'));
let context = null;
try {
  check(await waitServing(rpcPort) === 'Booted', 'the process starts Booted');
  context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath, headless: true,
    args: chromiumArgs,
  });
  const page = context.pages()[0] ?? await context.newPage();
  await page.goto(`http://localhost:${pagePort}/`);
  const log = await page.evaluate(() => window.attempts);
  console.log(log.trim().split('\n').map(l => `page: ${l}`).join('\n'));
  check(log.includes('form multipart: sent'), 'the page ran every attempt');
  check(!/cors text\/xml: answered 200/.test(log), 'the cross-origin text/xml call got no answer');
  await page.screenshot({ path: path.join(outdir, 'cross_origin.png') });
  check(await waitServing(rpcPort) === 'Booted', 'the process is still Booted after the page');
  check(stringOf(await rpcBody(rpcPort, initCall)) === 'Success', 'the same call from a client succeeds');
  check(stringOf(await rpc(rpcPort, 'daq.status')) === 'Ready', 'and moves the process on');
  check(stringOf(await rpc(rpcPort, 'daq.shutdown')) === 'Success', 'shutdown');
} catch (e) {
  check(false, `test error: ${e.stack ?? e}`);
} finally {
  if (context) await context.close();
  rmSync(profile, { recursive: true, force: true });
  pageServer.close();
  const exited = await Promise.race([jobExit, new Promise(r => setTimeout(() => r('timeout'), 15000))]);
  if (exited === 'timeout') process.kill(-job.pid, 'SIGKILL');
  check(exited === 0, `the process exits 0 (${exited})`);
}
process.exit(failures() ? 1 : 0);
