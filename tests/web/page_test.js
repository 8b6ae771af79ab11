// page_test.js -- the show's page (build-web/site) in headless Chromium.
//
//   node tests/web/page_test.js --site DIR --case load|realtime|show
//        [--native BUILD --data DIR] [--out DIR]
//
// load      the page loads and shows its first picture after the click with
//           no console error or exception; a missing data file and a browser
//           without WebAssembly are told on the page
// realtime  ?autostart in real time: the audio output pulls samples at its
//           rate with sound in them, the picture is scaled by whole
//           multiples, and Escape ends the show (exit code 255)
// show      ?autostart with the test clock in the browser's virtual time: the
//           show runs to its end (exit code 0) and its pictures at several
//           show times match the native capture's (orbit-capture of BUILD on
//           a copy of the data set DIR)
//
// Prints what it measured; exits 1 on the first failed check.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { Browser } = require('./cdp.js');
const png = require('./png.js');
const { serve } = require('../../web/serve.js');

const opts = {};
for (let i = 2; i < process.argv.length; i += 2) opts[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
if (!opts.site || !opts.case) {
  console.error('usage: page_test.js --site DIR --case load|realtime|show [--native BUILD --data DIR] [--out DIR]');
  process.exit(2);
}

let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures++;
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The picture times compared with the native capture (seconds of machine
// time, the capture's --shots), spread over the parts of the show.
const SHOW_TIMES = [10, 40, 60, 95, 150];
// How close the browser's picture must be to the native one. WebAssembly
// rounds every float operation to nearest, where the native program runs with
// the rounding the engine sets (upward), and the maths library differs: the
// intro's swirl then fetches the neighbouring texel of a fine texture here and
// there, a spark lands a pixel away. A picture passes when its mean difference
// per colour channel (0..255) is within MEAN_CLOSE, or within MEAN_LIMIT and
// clearly below the native picture's difference to the frames one before and
// one after it (so it is the same moment of the show, not a frame off).
const MEAN_CLOSE = 1.0, MEAN_LIMIT = 8.0, SAME_MOMENT = 0.75;
const FRAME = 0.02;  // the capture's default 50 frames a second

async function openPage(browser, url, setup) {
  const page = await browser.newPage();
  await page.send('Emulation.setDeviceMetricsOverride', { width: 1280, height: 720, deviceScaleFactor: 1, mobile: false });
  if (setup) await setup(page);
  await page.navigate(url);
  return page;
}

async function startShow(page) {
  await page.waitFor('orbit.ready || orbit.loadError', 30000);
  await page.click(640, 360);
}

async function caseLoad(browser, base, hiddenBase) {
  const page = await openPage(browser, base + '/');
  await startShow(page);
  const first = await page.waitFor('orbit.firstPicture', 20000);
  console.log(`first picture ${first.toFixed(0)} ms after the click`);
  await sleep(1000);
  check(await page.eval("orbit.state === 'running'"), 'the program runs after the click');
  if (opts.out) await page.screenshot(path.join(opts.out, 'load.png'));
  check(page.errors.length === 0, `no console error or exception${page.errors.length ? ': ' + page.errors.join('; ') : ''}`);

  const missing = await openPage(browser, hiddenBase + '/');
  await missing.waitFor("orbit.state === 'error'", 20000);
  const text = await missing.eval("document.getElementById('final').hidden ? '' : document.getElementById('final').innerText");
  check(/orbit\.data/.test(text), `a missing data file is told on the page: "${text.replace(/\s+/g, ' ').trim()}"`);

  const noWasm = await openPage(browser, base + '/', (p) =>
    p.send('Page.addScriptToEvaluateOnNewDocument', { source: 'delete window.WebAssembly;' }));
  await noWasm.waitFor("orbit.state === 'error'", 20000);
  const text2 = await noWasm.eval("document.getElementById('final').innerText");
  check(/WebAssembly/.test(text2), `a browser without WebAssembly is told on the page: "${text2.replace(/\s+/g, ' ').trim()}"`);
}

async function caseRealtime(browser, base) {
  const page = await openPage(browser, base + '/?autostart');
  await startShow(page);
  const graphics = await page.waitFor('orbit.firstGraphics', 60000);
  console.log(`first picture ${(await page.eval('orbit.firstPicture')).toFixed(0)} ms, first frame of the show ${graphics.toFixed(0)} ms after the click`);
  await page.waitFor('orbit.instance.orbitAudioNode', 20000);
  // The sound as it leaves the output node, measured beside the speakers.
  await page.eval(`(() => {
    const node = orbit.instance.orbitAudioNode, ctx = node.context;
    const a = ctx.createAnalyser();
    a.fftSize = 2048;
    node.connect(a);
    window.testAnalyser = a;
    window.testLevel = () => {
      const d = new Float32Array(a.fftSize);
      a.getFloatTimeDomainData(d);
      let s = 0;
      for (const v of d) s += v * v;
      return Math.sqrt(s / d.length);
    };
  })()`);
  const f0 = await page.eval('orbit.instance.orbitAudioFrames'), t0 = Date.now();
  let peakLevel = 0;
  for (let i = 0; i < 30; ++i) {
    await sleep(100);
    peakLevel = Math.max(peakLevel, await page.eval('testLevel()'));
  }
  const f1 = await page.eval('orbit.instance.orbitAudioFrames'), t1 = Date.now();
  const rate = (f1 - f0) / ((t1 - t0) / 1000);
  check(rate > 48000 * 0.85 && rate < 48000 * 1.15, `the audio output pulls ${rate.toFixed(0)} frames a second (48000 expected)`);
  check(peakLevel > 0.01, `the music has a level (RMS ${peakLevel.toFixed(4)} of full scale)`);
  // A tab put away: the page frozen (no task runs, the audio output starves)
  // for 3 s, then brought back. The machine follows the music heard, so the
  // picture and the music stay together.
  const before = await page.eval('orbit.instance._orbit_av_drift()');
  await page.send('Page.setWebLifecycleState', { state: 'frozen' });
  await sleep(3000);
  await page.send('Page.setWebLifecycleState', { state: 'active' });
  await sleep(2000);
  const after = await page.eval('orbit.instance._orbit_av_drift()');
  check(Math.abs(after - before) < 0.1, `after 3 s frozen, picture and music ${(1000 * (after - before)).toFixed(0)} ms further apart (before ${(1000 * before).toFixed(0)} ms)`);
  const size = await page.eval("[canvas.width, canvas.height, canvas.style.width, canvas.style.height].join(' ')");
  check(size === '320 240 960px 720px', `the 320 x 240 picture is shown 3 times its size in a 1280 x 720 window (${size})`);
  if (opts.out) await page.screenshot(path.join(opts.out, 'realtime.png'));
  await page.press('Escape', 'Escape', 27);
  await page.waitFor("orbit.state === 'ended'", 10000);
  const code = await page.eval('orbit.exitCode');
  check(code === 255, `Escape ends the show with exit code 255 (got ${code})`);
  const title = await page.eval("document.getElementById('final').hidden ? '' : document.getElementById('final-title').textContent");
  check(title !== '', `the page shows the end: "${title}"`);
  // Play again: a fresh machine, its start-up answered again.
  const shown = await page.eval('orbit.pictures');
  await page.eval("document.getElementById('again').click()");
  await page.waitFor(`orbit.state === 'running' && orbit.pictures > ${shown}`, 20000);
  await sleep(3000);
  await page.press('Escape', 'Escape', 27);
  await page.waitFor("orbit.state === 'ended'", 10000);
  check(await page.eval('orbit.exitCode') === 255, 'play again runs the program once more, and Escape ends it again');
  check(page.errors.length === 0, `no console error or exception${page.errors.length ? ': ' + page.errors.join('; ') : ''}`);
}

// The native capture's pictures at the same times, from a copy of the data
// set (the program writes its settings into the data folder).
function nativeShots(times) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'orbit-native-'));
  try {
    execFileSync('cp', ['-r', opts.data, path.join(dir, 'data')]);
    execFileSync(path.join(opts.native, 'orbit-capture'), [
      '--data', path.join(dir, 'data'), '--keys', 'Return@1,Return@2', '--shots', times.map(String).join(','),
      '--out', path.join(dir, 'shots')], { stdio: ['ignore', 'ignore', 'inherit'] });
    const out = {};
    for (const t of times) {
      const file = fs.readdirSync(path.join(dir, 'shots')).find((f) => Math.abs(parseFloat(f.replace(/^shot-|\.png$/g, '')) - t) < 1e-6);
      out[t] = png.decode(fs.readFileSync(path.join(dir, 'shots', file)));
    }
    return out;
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// Mean absolute difference per colour channel of two RGBA pictures.
function meanDifference(a, b) {
  let sum = 0;
  for (let i = 0; i < a.length; i += 4) {
    sum += Math.abs(a[i] - b[i]) + Math.abs(a[i + 1] - b[i + 1]) + Math.abs(a[i + 2] - b[i + 2]);
  }
  return sum / (a.length / 4 * 3);
}

async function caseShow(browser, base) {
  if (!opts.native || !opts.data) throw new Error('--case show needs --native BUILD and --data DIR');
  const started = Date.now();
  const page = await openPage(browser, `${base}/?autostart&test-clock&shots=${SHOW_TIMES.join(',')}`);
  await startShow(page);
  await page.waitFor("orbit.state === 'running'", 20000);
  // From here the page's timers (the test clock's frames) run in virtual
  // time: as fast as the machine draws, whatever the timers ask.
  await page.send('Emulation.setVirtualTimePolicy', { policy: 'advance' });
  await page.waitFor("orbit.state !== 'running'", 20 * 60 * 1000, 500);
  const code = await page.eval('orbit.exitCode');
  console.log(`the whole show in the test clock took ${((Date.now() - started) / 1000).toFixed(1)} s`);
  check(code === 0, `the show runs to its end with exit code 0${code === 0 ? "" : ` (got ${code}: ${await page.eval("orbit.message")})`}`);
  check(page.errors.length === 0, `no console error or exception${page.errors.length ? ': ' + page.errors.join('; ') : ''}`);
  const around = SHOW_TIMES.flatMap((t) => [t - FRAME, t, t + FRAME].map((x) => Math.round(x * 1000) / 1000));
  const native = nativeShots(around);
  for (const t of SHOW_TIMES) {
    const b64 = await page.eval(`orbit.shotBase64('${t}')`);
    if (!b64) {
      check(false, `a picture at ${t} s`);
      continue;
    }
    const w = await page.eval(`orbit.shots['${t}'].width`), h = await page.eval(`orbit.shots['${t}'].height`);
    const web = new Uint8Array(Buffer.from(b64, 'base64'));
    const n = native[t];
    if (opts.out) {
      fs.writeFileSync(path.join(opts.out, `web-${t}.png`), png.encode(w, h, web));
      fs.writeFileSync(path.join(opts.out, `native-${t}.png`), png.encode(n.width, n.height, n.rgba));
    }
    if (w !== n.width || h !== n.height) {
      check(false, `${t} s: the browser's picture is ${w} x ${h}, the native one ${n.width} x ${n.height}`);
      continue;
    }
    const mean = meanDifference(web, n.rgba);
    const step = Math.min(meanDifference(n.rgba, native[Math.round((t - FRAME) * 1000) / 1000].rgba),
                          meanDifference(n.rgba, native[Math.round((t + FRAME) * 1000) / 1000].rgba));
    const ok = mean <= MEAN_CLOSE || (mean <= MEAN_LIMIT && mean < SAME_MOMENT * step);
    check(ok, `${t} s: mean difference ${mean.toFixed(3)} per channel (the native frames one before and after ` +
          `differ from it by at least ${step.toFixed(3)})`);
  }
}

(async () => {
  if (opts.out) fs.mkdirSync(opts.out, { recursive: true });
  const server = await serve(opts.site, 0);
  const hidden = await serve(opts.site, 0, { hide: ['orbit.data'] });
  const base = `http://127.0.0.1:${server.address().port}`;
  const hiddenBase = `http://127.0.0.1:${hidden.address().port}`;
  const browser = await Browser.launch();
  try {
    if (opts.case === 'load') await caseLoad(browser, base, hiddenBase);
    else if (opts.case === 'realtime') await caseRealtime(browser, base);
    else if (opts.case === 'show') await caseShow(browser, base);
    else throw new Error(`unknown case ${opts.case}`);
  } catch (e) {
    check(false, e.message);
  } finally {
    await browser.close();
    server.close();
    hidden.close();
  }
  console.log(`${failures ? 'FAILED' : 'passed'}: ${opts.case}`);
  process.exit(failures ? 1 : 0);
})();
