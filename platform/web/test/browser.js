// Drives Debian's chromium headless over the DevTools protocol on a pipe (--remote-debugging-pipe: messages are
// JSON separated by NUL on fds 3 and 4), so that no WebSocket client is needed under node 20.
//   node browser.js URL OUTDIR
// Loads URL, waits for the game's first frame (window.shopgameFrames > 0), takes OUTDIR/before.png, drags a finger
// from the canvas centre upward for 1.5 s, takes OUTDIR/after.png, asks the page to save (a visibilitychange
// event; window.shopgameSaved once written), reloads and waits for the page to report its save found again
// (window.shopgameSaveFound, set once the saves are loaded). Exits 0 when all held, 1 with the reason otherwise.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const path = require('path');

const [url, outDir] = process.argv.slice(2);
if (!url || !outDir) { console.error('usage: browser.js URL OUTDIR'); process.exit(2); }
fs.mkdirSync(outDir, { recursive: true });

// Everything the test waits for is bounded: a page that never starts fails in this time (milliseconds).
const kStepTimeoutMs = 30000;
const width = 540, height = 960;

const chrome = spawn('chromium', [
  '--headless=new', '--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
  `--window-size=${width},${height}`, '--remote-debugging-pipe', '--no-first-run', '--mute-audio',
  `--user-data-dir=${path.join(outDir, 'profile')}`, 'about:blank',
], { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
chrome.stderr.on('data', () => {});  // D-Bus complaints of a headless machine

let nextId = 1, buffered = '';
const pending = new Map(), listeners = [];
chrome.stdio[4].on('data', (chunk) => {
  buffered += chunk.toString('utf8');
  let nul;
  while ((nul = buffered.indexOf('\0')) >= 0) {
    const msg = JSON.parse(buffered.slice(0, nul));
    buffered = buffered.slice(nul + 1);
    if (msg.id && pending.has(msg.id)) {
      const { resolve, reject } = pending.get(msg.id);
      pending.delete(msg.id);
      msg.error ? reject(new Error(JSON.stringify(msg.error))) : resolve(msg.result);
    } else {
      for (const l of listeners.slice()) l(msg);
    }
  }
});

function send(method, params = {}, sessionId) {
  const id = nextId++;
  chrome.stdio[3].write(JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) }) + '\0');
  return new Promise((resolve, reject) => pending.set(id, { resolve, reject }));
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function main() {
  const { targetId } = await send('Target.createTarget', { url: 'about:blank' });
  const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
  const s = (m, p) => send(m, p, sessionId);
  listeners.push((msg) => {
    if (msg.sessionId === sessionId && msg.method === 'Runtime.consoleAPICalled')
      console.log('page:', msg.params.args.map((a) => a.value ?? a.description).join(' '));
  });
  // A phone's portrait screen with touch, whatever the headless window's own chrome takes.
  await s('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: true });
  await s('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 1 });
  await s('Page.enable');
  await s('Runtime.enable');
  const evaluate = async (expr) =>
    (await s('Runtime.evaluate', { expression: expr, returnByValue: true })).result.value;
  const waitFor = async (expr, what) => {
    const until = Date.now() + kStepTimeoutMs;
    while (Date.now() < until) {
      if (await evaluate(expr)) return;
      await sleep(100);
    }
    throw new Error(`timed out waiting for ${what} (${expr})`);
  };
  const shot = async (name) => {
    const { data } = await s('Page.captureScreenshot', { format: 'png' });
    fs.writeFileSync(path.join(outDir, name), Buffer.from(data, 'base64'));
    return data;
  };

  const started = Date.now();
  await s('Page.navigate', { url });
  await waitFor('(window.shopgameFrames || 0) > 0', 'the first frame');
  console.log(`first frame after ${Date.now() - started} ms`);
  await sleep(500);
  const before = await shot('before.png');

  // A finger on the canvas centre, dragged 150 px up over 1.5 s: the joystick pushes forward and the view follows.
  const cx = width / 2, cy = height / 2;
  const touch = (type, y) => s('Input.dispatchTouchEvent',
    { type, touchPoints: type === 'touchEnd' ? [] : [{ x: cx, y, id: 1 }] });
  await touch('touchStart', cy);
  for (let i = 1; i <= 30; i++) { await touch('touchMove', cy - Math.min(150, i * 10)); await sleep(50); }
  await touch('touchEnd', cy - 150);
  await sleep(300);
  const after = await shot('after.png');
  if (before === after) throw new Error('the view did not change after the drag (before.png equals after.png)');

  // The page saves on visibility change; a reload must find that save in IndexedDB.
  await evaluate("document.dispatchEvent(new Event('visibilitychange')), true");
  await waitFor('window.shopgameSaved === true', 'the save to finish');
  await s('Page.reload');
  await waitFor('(window.shopgameFrames || 0) > 0', 'the first frame after the reload');
  // The saves load from IndexedDB asynchronously, possibly after the first frame: wait for the page's answer.
  await waitFor("typeof window.shopgameSaveFound === 'boolean'", 'the saves to load after the reload');
  if (!(await evaluate('window.shopgameSaveFound === true')))
    throw new Error('the save was not found after the reload');
  console.log('web test: drag moved the view, the save survived a reload');
}

main().then(() => { chrome.kill(); process.exit(0); },
  (e) => { console.error('web test failed:', e.message); chrome.kill(); process.exit(1); });
