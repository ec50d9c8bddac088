// What every browser test of the project starts with: playwright-core from
// web/node_modules and Debian's Chromium, found or the test ends as skipped
// (exit code 77, which ctest's SKIP_RETURN_CODE reports as such); a check()
// that prints each result and counts the failures; and Chromium's launch
// arguments on these machines (no sandbox as root, no GPU, and none of the
// background connections that a closed network refuses).
import { existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

export const chromiumArgs = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

// Finds playwright-core under TARNDAQ_WEB_DIR and Chromium (CHROMIUM, by
// default /usr/bin/chromium); with `jsroot` also the JSROOT package. Ends
// the process with 77 when one is missing. Returns { chromium, chromiumPath,
// webDir }.
export function browserOrSkip({ jsroot = false } = {}) {
  const webDir = process.env.TARNDAQ_WEB_DIR ?? '';
  const chromiumPath = process.env.CHROMIUM ?? '/usr/bin/chromium';
  const needed = [path.join(webDir, 'node_modules', 'playwright-core', 'package.json'), chromiumPath];
  if (jsroot) needed.unshift(path.join(webDir, 'node_modules', 'jsroot', 'modules', 'main.mjs'));
  for (const file of needed) {
    if (!existsSync(file)) {
      console.log(`SKIP: ${file} is missing (npm ci --ignore-scripts in web/, apt-get install chromium)`);
      process.exit(77);
    }
  }
  const { chromium } = createRequire(path.join(webDir, 'package.json'))('playwright-core');
  return { chromium, chromiumPath, webDir };
}

// A checker: check(ok, what) prints "ok" or "FAIL" with `what`; failures()
// is the number of failed checks so far.
export function checker() {
  let failed = 0;
  return {
    check(ok, what) {
      console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
      if (!ok) failed++;
    },
    failures: () => failed,
  };
}
