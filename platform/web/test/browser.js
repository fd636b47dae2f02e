// Drives Debian's chromium headless over the DevTools protocol on a pipe (--remote-debugging-pipe: messages are
// JSON separated by NUL on fds 3 and 4), so that no WebSocket client is needed under node 20.
//   node browser.js URL OUTDIR [smoke]
// The game (the default):
//  1. loads URL in a fresh profile and waits for the first frame (OUTDIR/loading.png; the time goes to
//     OUTDIR/first-frame-ms.txt), then for the game scene;
//  2. takes OUTDIR/before.png, drags a finger from the canvas centre upward for 1.5 s, takes OUTDIR/after.png:
//     the view must have moved;
//  3. hides the page (visibilityState "hidden", as a phone's lock does): the game must pause and its saves reach
//     IndexedDB; then shows it again;
//  4. reloads: the page must find its save (a fresh profile found none) and come back with the same money;
//  5. loads URL in a page whose IndexedDB refuses to open: the game must play and the page say it will not keep
//     (OUTDIR/no-storage.png); loads URL?seconds=-1: the page must report the option's error;
//  6. runs URL?headless&autoplay&fixed-dt=...&seconds=... twice, each in a new page: both summary lines must be
//     equal; the line goes to OUTDIR/web-summary.txt.
// With "smoke", the platform layer's own page: steps 1 (first frame only), 2 and a save kept across a reload.
// Exits 0 when all held, 1 with the reason otherwise.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const path = require('path');

const [url, outDir, mode] = process.argv.slice(2);
const smoke = mode === 'smoke';
if (!url || !outDir) { console.error('usage: browser.js URL OUTDIR [smoke]'); process.exit(2); }
fs.mkdirSync(outDir, { recursive: true });

// Everything the test waits for is bounded: a page that never starts fails in this time (milliseconds).
const kStepTimeoutMs = 30000;
// The autoplay run: game seconds at a fixed step (seconds per frame), as scripts/test-web gives them (it runs
// the same natively). Long enough that the bot buys and serves; the page blocks while it runs.
const kAutoplaySeconds = process.env.SHOPGAME_WEB_RUN_SECONDS || '120';
const kAutoplayDt = process.env.SHOPGAME_WEB_RUN_DT || '0.016666666666666666';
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
    if (msg.sessionId === sessionId && msg.method === 'Runtime.exceptionThrown')
      console.log('page exception:', (msg.params.exceptionDetails.exception || {}).description || msg.params.exceptionDetails.text);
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

  const hide = (hidden) => evaluate(`(() => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => ${hidden} });
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => '${hidden ? 'hidden' : 'visible'}' });
      document.dispatchEvent(new Event('visibilitychange'));
      return true; })()`);
  const summaryNow = () => evaluate(
    'window.Module && Module._shopgame_web_summary ? (() => { const p = Module._shopgame_web_summary(); ' +
    'const t = Module.UTF8ToString(p); Module._free(p); return t; })() : ""');
  const money = (line) => (/money (-?\d+)/.exec(line || '') || [])[1];

  await s('Page.navigate', { url });
  await waitFor('(window.shopgameFrames || 0) > 0', 'the first frame');
  const firstMs = await evaluate('window.shopgameFirstFrameMs || 0');
  const mainMs = await evaluate('window.shopgameMainMs || 0');
  console.log(`first frame ${Math.round(firstMs)} ms after the navigation began (main() at ${Math.round(mainMs)} ms)`);
  fs.writeFileSync(path.join(outDir, 'first-frame-ms.txt'), `${Math.round(firstMs)}\n`);
  await shot('loading.png');
  // A fresh profile holds no save: the check after the reload means something only if this one says so.
  await waitFor("typeof window.shopgameSaveFound === 'boolean'", 'the saves to load');
  if (await evaluate('window.shopgameSaveFound')) throw new Error('a fresh profile reported a save found');
  if (!smoke) await waitFor("window.shopgameScene === 'game'", 'the game scene');
  await sleep(1000);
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

  // Hidden, the game pauses and its saves go to IndexedDB; a reload must find them.
  await evaluate('window.shopgameSaved = false, true');
  await hide(true);
  await waitFor('window.shopgameSaved === true', 'the save to reach IndexedDB');
  if (!smoke && !(await evaluate('window.shopgamePaused === true'))) throw new Error('the hidden page did not pause');
  const kept = await summaryNow();
  await hide(false);
  await sleep(300);
  await shot('shown-again.png');
  await s('Page.reload');
  await waitFor('(window.shopgameFrames || 0) > 0', 'the first frame after the reload');
  // The saves load from IndexedDB asynchronously, possibly after the first frame: wait for the page's answer.
  await waitFor("typeof window.shopgameSaveFound === 'boolean'", 'the saves to load after the reload');
  if (!(await evaluate('window.shopgameSaveFound === true')))
    throw new Error('the save was not found after the reload');
  if (!smoke) {
    await waitFor("window.shopgameScene === 'game'", 'the game scene after the reload');
    const back = await summaryNow();
    console.log(`before the reload: ${kept}\nafter the reload:  ${back}`);
    if (money(kept) === undefined || money(kept) !== money(back))
      throw new Error(`the money did not survive the reload (${money(kept)} before, ${money(back)} after)`);
    await shot('reloaded.png');
  }
  console.log('web test: drag moved the view, the save survived a reload');
  if (smoke) return;

  // A browser that refuses IndexedDB (some private modes): the game still plays and the page says it will not keep.
  const { identifier } = await s('Page.addScriptToEvaluateOnNewDocument', { source:
    "Object.defineProperty(window, 'indexedDB', { get: () => ({ open() { throw new Error('refused by the test'); } }) });" });
  await s('Page.navigate', { url });
  await waitFor("typeof window.shopgameStorageError === 'string'", 'the storage error of a browser without IndexedDB');
  await waitFor("window.shopgameScene === 'game'", 'the game scene without IndexedDB');
  const notice = await evaluate("document.getElementById('notice').textContent");
  if (!notice) throw new Error('without IndexedDB the page did not tell the player');
  await shot('no-storage.png');
  await s('Page.removeScriptToEvaluateOnNewDocument', { identifier });
  console.log(`web test: without IndexedDB the game plays and says: ${notice}`);

  // A bad option in the address is the command line's error, told to the page; the game does not start.
  const badUrl = new URL(url);
  badUrl.search = '?seconds=-1';
  await s('Page.navigate', { url: badUrl.href });
  await waitFor('typeof window.shopgameError === "string"', 'the error of a bad option');
  const why = await evaluate('window.shopgameError');
  if (!why.includes('--seconds')) throw new Error(`a bad --seconds gave the error "${why}"`);
  console.log(`web test: a bad option is refused: ${why}`);

  // The same autoplay run twice, each in a fresh page: the same summary line.
  const runUrl = new URL(url);
  runUrl.search = `?headless&autoplay&fixed-dt=${kAutoplayDt}&seconds=${kAutoplaySeconds}`;
  const lines = [];
  for (let run = 0; run < 2; run++) {
    await s('Page.navigate', { url: 'about:blank' });
    await s('Page.navigate', { url: runUrl.href });
    const until = Date.now() + 10 * kStepTimeoutMs;
    let line;
    while (Date.now() < until && !(line = await evaluate('window.shopgameSummary || window.shopgameError || ""')))
      await sleep(250);
    if (!line || !line.startsWith('summary:')) throw new Error(`autoplay run ${run + 1} gave no summary (${line})`);
    console.log(`autoplay run ${run + 1}: ${line}`);
    lines.push(line);
  }
  fs.writeFileSync(path.join(outDir, 'web-summary.txt'), lines[0] + '\n');
  if (lines[0] !== lines[1]) throw new Error('the two autoplay runs differ');
  console.log('web test: the autoplay run repeats exactly');
}

main().then(() => { chrome.kill(); process.exit(0); },
  (e) => { console.error('web test failed:', e.message); chrome.kill(); process.exit(1); });
