#!/usr/bin/env node
// The browser build in headless Chromium on a phone-sized touch screen:
//   browser_test.js <site folder> [--figures]
// Plays the page with touch (start tap, stick drags, a second finger, a
// cancelled touch), reads the drawn frame back inside a frame, checks that
// progress survives a reload and that a damaged store is set aside, and that
// a browser without WebGL 2 or a failed download gets a message in plain
// words. --figures also prints load and frame times.
'use strict';
const path = require('path');
const fs = require('fs');
const assert = require('assert/strict');

const deps = process.env.TURFSTACK_WEB_DEPS || path.join(__dirname, '../../build/web-deps');
const { chromium } = require(path.join(deps, 'node_modules/playwright-core'));
const { createServer } = require('../../scripts/serve-web.js');

const site = path.resolve(process.argv[2] || 'build/web');
const figures = process.argv.includes('--figures');
const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';
const viewport = { width: 390, height: 844 };
const scale = Number(process.env.TURFSTACK_DPR || 2);

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(what, fn, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await sleep(50);
  }
}
function angleGap(a, b) {
  const d = Math.abs(((a - b) % 360 + 540) % 360 - 180);
  return d;
}

async function main() {
  const server = createServer(site);
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const url = `http://127.0.0.1:${server.address().port}/`;
  const browser = await chromium.launch({
    executablePath: chromiumPath,
    args: ['--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--ignore-gpu-blocklist'],
  });
  const phone = { viewport, deviceScaleFactor: scale, hasTouch: true, isMobile: true };
  const results = [];
  // A check that steers needs a live runner: an enemy may end it first, and
  // then the check runs again on a fresh match.
  class RunnerDied extends Error {}
  const check = async (name, fn) => {
    const t0 = Date.now();
    for (let attempt = 1; ; attempt++) {
      try {
        await fn();
        break;
      } catch (e) {
        if (!(e instanceof RunnerDied) || attempt === 3) throw e;
        console.log(`     (${name}: ${e.message}; once more)`);
      }
    }
    results.push(name);
    console.log(`ok   ${name} (${((Date.now() - t0) / 1000).toFixed(1)} s)`);
  };
  try {
    const context = await browser.newContext(phone);
    const page = await context.newPage();
    const problems = [];
    page.on('pageerror', (e) => problems.push(String(e)));
    page.on('console', (m) => { if (m.type() === 'error') problems.push(m.text()); });
    // The vibration API, recorded (desktop Chromium has none that buzzes).
    await page.addInitScript(() => {
      window.vibrations = [];
      navigator.vibrate = (ms) => { window.vibrations.push(ms); return true; };
    });
    const cdp = await context.newCDPSession(page);
    const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });
    const report = () => page.evaluate(() => window.report());
    const loaded = async () => {
      await page.waitForFunction(() => window.turfstack && document.documentElement.dataset.state, null,
                                 { timeout: 30000 });
      const state = await page.evaluate(() => document.documentElement.dataset.state);
      assert.equal(state, 'running', 'the game did not start: ' +
                   await page.evaluate(() => document.getElementById('message').textContent));
      return page.evaluate(() => window.turfstack.timings.firstFrameMs);
    };
    // Steer with one finger from a press point to the side, in steps.
    const drag = async (id, from, to) => {
      await touch('touchStart', [{ x: from.x, y: from.y, id }]);
      await sleep(100);  // the press lands in a frame of its own
      for (let i = 1; i <= 8; i++)
        await touch('touchMove', [{ x: from.x + (to.x - from.x) * i / 8, y: from.y + (to.y - from.y) * i / 8, id }]);
    };
    const turnedTo = async (heading) => {
      try {
        await until(`a heading of ${heading}`, async () => {
          const r = await report();
          if (r.player && !r.player.alive) throw new RunnerDied(`the runner died (${r.player.deathReason})`);
          return r.heading !== null && angleGap(r.heading, heading) < 15;
        }, 10000);
      } catch (e) {
        if (e instanceof RunnerDied) throw e;
        throw new Error(`${e.message}; the game reports ${JSON.stringify(await report())}`);
      }
    };

    let firstFrameMs;
    await check('page loads and draws its first frame', async () => {
      await page.goto(url);
      firstFrameMs = await loaded();
      const r = await report();
      assert.equal(r.state, 'start-page');
      assert.deepEqual(r.screen, [viewport.width * scale, viewport.height * scale], 'canvas follows the device pixel ratio');
    });

    await check('a tap on the start page starts the match', async () => {
      await page.touchscreen.tap(viewport.width / 2, viewport.height / 2);
      await until('the match to start', async () => (await report()).state === 'playing');
    });

    // Each check starts a fresh match with the desktop's restart key, so the
    // runner is at home with a full stack whatever the last check did to it.
    const freshMatch = async () => {
      await touch('touchEnd', []).catch(() => {});  // no finger left down by a check that stopped
      const level = (await report()).level;
      await page.keyboard.press('KeyR');
      await until('the next match', async () => {
        const r = await report();
        return r.level === level + 1 && r.state === 'playing' && r.player && r.player.alive;
      });
    };
    const press = { x: 195, y: 640 };
    const right = { x: 295, y: 640 }, up = { x: 195, y: 540 };
    await check('dragging the stick turns the runner (right, then up)', async () => {
      await freshMatch();
      await drag(1, press, right);
      await turnedTo(90);
      await touch('touchEnd', []);
      await drag(2, press, up);
      await turnedTo(0);
      await touch('touchEnd', []);
    });

    await check('a second finger is ignored while the first steers', async () => {
      await freshMatch();
      await drag(3, press, right);
      await turnedTo(90);
      // The second finger goes down and drags up; the first holds still.
      await touch('touchStart', [{ ...right, id: 3 }, { x: 100, y: 300, id: 4 }]);
      await sleep(100);
      for (let i = 1; i <= 6; i++)
        await touch('touchMove', [{ ...right, id: 3 }, { x: 100, y: 300 - 30 * i, id: 4 }]);
      await sleep(800);
      assert.ok(angleGap((await report()).heading, 90) < 15, 'the second finger steered');
      // The first lifts; the second is still down but is not taken up.
      await touch('touchEnd', []);
    });

    await check('a cancelled touch counts as a lift', async () => {
      await freshMatch();
      await drag(5, press, up);
      await turnedTo(0);
      await touch('touchCancel', []);
      // Were the cancelled finger still held, this new one would be ignored.
      await drag(6, press, right);
      await turnedTo(90);
      await touch('touchEnd', []);
    });

    await check('the mouse steers too', async () => {
      await freshMatch();
      await page.mouse.move(press.x, press.y);
      await page.mouse.down();
      await sleep(100);
      for (let i = 1; i <= 8; i++) await page.mouse.move(press.x + 12 * i, press.y);
      await turnedTo(90);
      await page.mouse.up();
    });

    await check('the canvas follows a rotation to landscape and back', async () => {
      await page.setViewportSize({ width: viewport.height, height: viewport.width });
      await until('the landscape size', async () =>
        JSON.stringify((await report()).screen) === JSON.stringify([viewport.height * scale, viewport.width * scale]));
      await page.setViewportSize(viewport);
      await until('the portrait size', async () =>
        JSON.stringify((await report()).screen) === JSON.stringify([viewport.width * scale, viewport.height * scale]));
    });

    await check('a hidden page pauses the game and resumes it', async () => {
      const setHidden = (hidden) => page.evaluate((h) => {
        Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
        Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => h ? 'hidden' : 'visible' });
        document.dispatchEvent(new Event('visibilitychange'));
      }, hidden);
      await setHidden(true);
      await sleep(200);
      const before = await report();
      await sleep(1500);
      const during = await report();
      assert.equal(during.frames, before.frames, 'frames went on while hidden');
      assert.equal(during.gameSeconds, before.gameSeconds, 'the game clock went on while hidden');
      await setHidden(false);
      await until('frames again', async () => (await report()).frames > during.frames + 5);
      const after = await report();
      // Resumed where it stopped: no catching up on the hidden time.
      const perFrame = 0.1 + 1e-6;
      assert.ok(after.gameSeconds - during.gameSeconds <= (after.frames - during.frames) * perFrame,
                `the clock jumped from ${during.gameSeconds} to ${after.gameSeconds}`);
    });

    await check('the phone buzzes through the vibration API', async () => {
      const buzzes = await page.evaluate(() => window.vibrations);
      assert.ok(buzzes.length > 0, 'no vibration');
    });

    await check('the frame is drawn (colours read back inside the frame)', async () => {
      const colours = await page.evaluate(() => window.turfstack.sampleFrame());
      assert.ok(colours >= 12, `only ${colours} distinct colours in the frame`);
    });

    let frameStats;
    if (figures)
      await check('frame times over 5 s of play', async () => {
        await page.evaluate(() => window.turfstack.frameStats(true));
        await sleep(5000);
        frameStats = await page.evaluate(() => window.turfstack.frameStats(false));
      });

    await check('level and best percent survive a reload', async () => {
      await freshMatch();  // the level went up and was saved, with the best percent
      const before = await report();
      assert.ok(before.player.bestPercent > 0);
      await until('the save', () => page.evaluate(() => !Module.turfstackSaving()));
      await page.reload();
      await loaded();
      const after = await report();
      assert.equal(after.level, before.level);
      assert.equal(after.player.bestPercent, before.player.bestPercent);
    });

    await check('a damaged stored entry is set aside with a message', async () => {
      await page.evaluate(() => {
        Module.FS.writeFile('/data/settings.json', '{"format": 1, "ints": {"CurrentLevel": "seven"}');
        Module.turfstackPersist();
      });
      await until('the save', () => page.evaluate(() => !Module.turfstackSaving()));
      await page.reload();
      await loaded();
      const r = await report();
      assert.equal(r.level, 1, 'the damaged level was used');
      const notice = await page.locator('#notice').textContent();
      assert.match(notice, /could not be read/);
      const kept = await page.evaluate(() => Module.FS.readdir('/data').filter((n) => n.includes('.corrupt-')));
      assert.equal(kept.length, 1, 'the damaged file was not kept aside');
      await page.touchscreen.tap(viewport.width / 2, viewport.height / 2);
      await until('the match to start', async () => (await report()).state === 'playing');
    });
    await check('after the first visit it plays offline', async () => {
      await page.evaluate(() => navigator.serviceWorker.ready);
      await until('the service worker to hold the page', () => page.evaluate(() => !!navigator.serviceWorker.controller));
      await context.setOffline(true);
      await page.reload();
      await loaded();
      assert.equal((await report()).state, 'start-page');
      await context.setOffline(false);
    });

    await check('the manifest makes it installable', async () => {
      const manifest = await page.evaluate(async () =>
        (await fetch(document.querySelector('link[rel=manifest]').href)).json());
      assert.equal(manifest.display, 'fullscreen');
      assert.ok(manifest.icons.some((i) => i.sizes === '512x512'));
      const installable = await cdp.send('Page.getInstallabilityErrors');
      // A test browser's context is a private one, which never installs anything.
      const errors = installable.installabilityErrors.filter((e) => e.errorId !== 'in-incognito');
      assert.deepEqual(errors, []);
    });
    assert.deepEqual(problems, [], 'errors on the page');
    await context.close();

    await check('without WebGL 2 the page says so', async () => {
      const ctx = await browser.newContext(phone);
      const p = await ctx.newPage();
      await p.addInitScript(() => {
        const real = HTMLCanvasElement.prototype.getContext;
        HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
          return kind === 'webgl2' ? null : real.call(this, kind, ...rest);
        };
      });
      await p.goto(url);
      await p.locator('#message').waitFor({ state: 'visible', timeout: 10000 });
      assert.match(await p.locator('#message').textContent(), /WebGL 2/);
      await ctx.close();
    });

    for (const file of ['turfstack.data', 'turfstack.wasm', 'turfstack.js'])
      await check(`a failed download of ${file} gives a message`, async () => {
        const ctx = await browser.newContext(phone);
        const p = await ctx.newPage();
        await p.route('**/' + file, (route) => route.abort('failed'));
        await p.goto(url);
        await p.locator('#message').waitFor({ state: 'visible', timeout: 15000 });
        assert.match(await p.locator('#message').textContent(), /reload the page/i);
        await ctx.close();
      });

    if (figures) {
      console.log(`figure: load to first frame ${firstFrameMs.toFixed(0)} ms`);
      console.log(`figure: frames at ${viewport.width}x${viewport.height} x${scale}: ${JSON.stringify(frameStats)}`);
    }
  } finally {
    await browser.close();
    server.close();
  }
}

main().then(() => console.log('browser test passed'), (e) => {
  console.error('FAIL', e && e.stack || e);
  process.exit(1);
});
