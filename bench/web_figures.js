#!/usr/bin/env node
// Figures of the browser build, served locally, in headless Chromium:
//   web_figures.js <site folder> [loads] [seconds]
// the download (raw and gzip), the time from page load to the first drawn
// frame (cold loads, median and worst), and frame times while the autopilot
// plays at 390x844 for each device pixel ratio 1, 2 and 3: the time between
// animation frames, and the game's own work in each (update and drawing,
// waiting for the GPU included).
'use strict';
const path = require('path');
const fs = require('fs');
const zlib = require('zlib');

const deps = process.env.TURFSTACK_WEB_DEPS || path.join(__dirname, '../build/web-deps');
const { chromium } = require(path.join(deps, 'node_modules/playwright-core'));
const { createServer } = require('../scripts/serve-web.js');

const site = path.resolve(process.argv[2] || 'build/web');
const loads = Number(process.argv[3] || 5);
const seconds = Number(process.argv[4] || 8);

(async () => {
  let raw = 0, gz = 0;
  for (const f of ['index.html', 'turfstack.js', 'turfstack.wasm', 'turfstack.data']) {
    const b = fs.readFileSync(path.join(site, f));
    raw += b.length;
    gz += zlib.gzipSync(b, { level: 9 }).length;
  }
  console.log(`download: ${(raw / 1048576).toFixed(2)} MB, ${(gz / 1048576).toFixed(2)} MB gzip`);

  const server = createServer(site);
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const url = `http://127.0.0.1:${server.address().port}/`;
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--ignore-gpu-blocklist'],
  });
  const phone = (dpr) => ({ viewport: { width: 390, height: 844 }, deviceScaleFactor: dpr, hasTouch: true, isMobile: true });
  try {
    const times = [];
    for (let i = 0; i < loads; i++) {
      const ctx = await browser.newContext(phone(2));  // a fresh context: nothing cached
      const page = await ctx.newPage();
      const t0 = Date.now();
      await page.goto(url);
      await page.waitForFunction(() => window.turfstack && window.turfstack.timings.firstFrameMs !== null, null,
                                 { timeout: 30000 });
      times.push(await page.evaluate(() => window.turfstack.timings.firstFrameMs));
      await ctx.close();
    }
    times.sort((a, b) => a - b);
    console.log(`load to first frame (${loads} cold loads): median ${times[loads >> 1].toFixed(0)} ms, ` +
                `worst ${times[loads - 1].toFixed(0)} ms`);
    for (const dpr of [1, 2, 3]) {
      const ctx = await browser.newContext(phone(dpr));
      const page = await ctx.newPage();
      await page.goto(url + '?autopilot');
      await page.waitForFunction(() => document.documentElement.dataset.state === 'running', null, { timeout: 30000 });
      await page.waitForTimeout(1000);
      await page.evaluate(() => window.turfstack.frameStats(true));
      await page.waitForTimeout(seconds * 1000);
      const s = await page.evaluate(() => window.turfstack.frameStats(false));
      const f = (x) => `mean ${x.mean.toFixed(1)}, p50 ${x.p50.toFixed(1)}, p95 ${x.p95.toFixed(1)} ms`;
      console.log(`frames at 390x844 x${dpr} (${s.screen.join('x')} pixels, ${s.frames} frames): ` +
                  `between frames ${f(s.intervalMs)}; game work ${f(s.workMs)}`);
      await ctx.close();
    }
  } finally {
    await browser.close();
    server.close();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
