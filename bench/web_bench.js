// web_bench.js -- the heaviest frame of each part in headless Chromium
// (the site's bench.html) beside the same frames on the native machine
// (orbit-frame-costs of a native build, its wide kernels off):
//
//   node bench/web_bench.js --site build-web/site --native BUILD --data DIR [--runs N]
//
// scripts/web-bench builds both and runs it.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { Browser } = require('../tests/web/cdp.js');
const { serve } = require('../web/serve.js');

const opts = { runs: '3' };
for (let i = 2; i < process.argv.length; i += 2) opts[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
if (!opts.site || !opts.native || !opts.data) {
  console.error('usage: web_bench.js --site DIR --native BUILD --data DIR [--runs N]');
  process.exit(2);
}

(async () => {
  // A copy of the data set: the program writes its settings into it.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'orbit-bench-'));
  let native;
  try {
    execFileSync('cp', ['-r', opts.data, path.join(dir, 'data')]);
    // One run a process; each frame's least time.
    for (let r = 0; r < Number(opts.runs); ++r) {
      const run = execFileSync(path.join(opts.native, 'orbit-frame-costs'), [path.join(dir, 'data'), '--portable'],
                               { encoding: 'utf8', maxBuffer: 64 << 20 })
        .trim().split('\n').map((l) => l.split(' ').map(Number));
      native = native ? native.map((f, i) => [f[0], f[1], Math.min(f[2], run[i][2])]) : run;
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
  const server = await serve(opts.site, 0);
  const browser = await Browser.launch();
  let result;
  try {
    const page = await browser.newPage();
    await page.navigate(`http://127.0.0.1:${server.address().port}/bench.html?runs=${opts.runs}`);
    await page.waitFor('bench.done', 30 * 60 * 1000, 1000);
    result = await page.eval('({ error: bench.error, parts: bench.parts, frames: bench.frames })');
  } finally {
    await browser.close();
    server.close();
  }
  if (result.error) throw new Error(result.error);
  console.log(`The heaviest frame of each part, least of ${opts.runs} runs (ms of the program's work):`);
  console.log('part        frame   song time   browser    native   browser/native   (means: browser native)');
  let worst = 0;
  for (const p of result.parts) {
    const n = native[p.frame];
    if (!n || Math.abs(n[1] - p.song) > 1e-3) throw new Error(`frame ${p.frame} is not at the same song time natively`);
    // The native mean over the frames the page counted in the part.
    const inPart = native.filter(([, song], i) => song >= p.from && song < p.to && !(i > 0 && native[i - 1][1] === song))
      .slice(1);
    const ratio = p.ms / n[2];
    worst = Math.max(worst, ratio);
    const mean = inPart.length ? inPart.reduce((s, f) => s + f[2], 0) / inPart.length : NaN;
    console.log(`${p.name.padEnd(10)} ${String(p.frame).padStart(6)} ${p.song.toFixed(2).padStart(9)} s ` +
                `${p.ms.toFixed(2).padStart(8)} ${n[2].toFixed(2).padStart(9)} ${ratio.toFixed(2).padStart(12)} x` +
                `       ${p.mean.toFixed(2)} ${mean.toFixed(2)}`);
  }
  console.log(`The browser takes at most ${worst.toFixed(2)} times the native time (budget 3).`);
})().catch((e) => {
  console.error(`web_bench.js: ${e.message}`);
  process.exit(1);
});
