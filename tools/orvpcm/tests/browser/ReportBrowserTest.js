// The report of the demo's dumps, opened in headless Chromium and driven through the DevTools
// protocol over a pipe (--remote-debugging-pipe: no port, nothing but node and the browser).
//
//   node ReportBrowserTest.js --orvpcm ORVPCM --demo ORV_DEMO --root FS_ROOT --work DIR
//
// Runs the demo on the dump root (which it leaves laid out empty again), copies its dumps and
// audio logs to DIR with a file of a hostile name beside them, writes their report and checks in
// the browser: no console error, no request but the page itself; every image decodes; every
// player reports its dump's duration; the first new event at hal, clicked, sets the hal player
// to within 0.1 s of it and shows its close-up, and Enter on the next one does the same; the
// hostile names show as text; nothing overflows a phone's width; the print layout hides the
// players. Saves screenshots in DIR. Exits 77 (skipped) when no browser is installed, unless
// ORV_REQUIRE_BROWSER=1.
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');

const kSkipped = 77;
const kSeekTolerance = 0.1;
const kDurationTolerance = 0.005;
const kHostileDump = 'playback_hal_<img src=x onerror=alert(1)>_48000hz_16bit_2ch.pcm';
const kHostileNote = '"><svg onload=alert("notes")>.txt';

function fail(message) {
  console.error('FAIL: ' + message);
  process.exitCode = 1;
}

function check(condition, message) {
  if (condition) {
    console.log('ok: ' + message);
  } else {
    fail(message);
  }
  return condition;
}

function argumentsOf(argv) {
  const options = {};
  for (let i = 0; i + 1 < argv.length; i += 2) {
    if (!argv[i].startsWith('--')) throw new Error('unexpected argument ' + argv[i]);
    options[argv[i].slice(2)] = argv[i + 1];
  }
  for (const name of ['orvpcm', 'demo', 'root', 'work']) {
    if (!options[name]) throw new Error('missing --' + name);
    options[name] = path.resolve(options[name]);
  }
  return options;
}

function findBrowser() {
  const candidates = process.env.ORV_CHROMIUM ? [process.env.ORV_CHROMIUM] :
      ['chromium', 'chromium-browser', 'google-chrome'];
  for (const name of candidates) {
    const found = childProcess.spawnSync('sh', ['-c', 'command -v "$1"', 'sh', name]);
    if (found.status === 0) return found.stdout.toString().trim();
  }
  return null;
}

// Under LeakSanitizer, the one-time allocation of fontconfig (through cairo) is not a leak of
// the tool's, as for the other tests of orvpcm.
const kLsanSuppressions = path.join(__dirname, '..', 'lsan.supp');

function run(program, args, cwd) {
  const env = Object.assign({}, process.env);
  env.LSAN_OPTIONS = (env.LSAN_OPTIONS ? env.LSAN_OPTIONS + ':' : '') +
      'suppressions=' + kLsanSuppressions;
  const result = childProcess.spawnSync(program, args,
      {cwd, env, encoding: 'utf8', timeout: 120000});
  if (result.status !== 0) {
    throw new Error(program + ' ' + args.join(' ') + ' failed (' +
        (result.error || result.status) + '):\n' + result.stdout + result.stderr);
  }
  return result.stdout;
}

// The demo's dumps and logs, made in the test's dump root and copied away from it.
function prepareDumps(options) {
  const root = path.resolve(options.root);
  if (root === '/' || !root.startsWith('/')) throw new Error('refusing the dump root ' + root);
  const layOutEmpty = () => {
    fs.rmSync(path.join(root, 'data'), {recursive: true, force: true});
    fs.mkdirSync(path.join(root, 'data/vendor/log/audiopcm'), {recursive: true});
    fs.mkdirSync(path.join(root, 'data/snd'), {recursive: true});
  };
  fs.rmSync(path.join(root, 'data'), {recursive: true, force: true});
  run(options.demo, [root]);
  const work = path.resolve(options.work);
  fs.rmSync(work, {recursive: true, force: true});
  fs.mkdirSync(work, {recursive: true});
  fs.cpSync(path.join(root, 'data/vendor/log/audiopcm'), path.join(work, 'audiopcm'),
      {recursive: true});
  fs.cpSync(path.join(root, 'data/snd'), path.join(work, 'snd'), {recursive: true});
  layOutEmpty();

  // A tenth of a second of a quiet tone under a name that is markup.
  const frames = 4800;
  const samples = Buffer.alloc(frames * 4);
  for (let i = 0; i < frames; ++i) {
    const value = Math.round(3000 * Math.sin(2 * Math.PI * 440 * i / 48000));
    samples.writeInt16LE(value, 4 * i);
    samples.writeInt16LE(value, 4 * i + 2);
  }
  fs.writeFileSync(path.join(work, 'audiopcm', kHostileDump), samples);
  fs.writeFileSync(path.join(work, 'audiopcm', kHostileNote), 'not a dump\n');
  return work;
}

// The DevTools protocol over the browser's pipe: JSON messages ended by a NUL byte.
class Browser {
  constructor(executable, profile) {
    const flags = ['--headless', '--remote-debugging-pipe', '--user-data-dir=' + profile,
      '--no-first-run', '--no-default-browser-check', '--disable-gpu', '--mute-audio',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--disable-extensions', '--autoplay-policy=no-user-gesture-required',
      // Containers give /dev/shm a few megabytes; the page is larger.
      '--disable-dev-shm-usage', 'about:blank'];
    if (process.getuid && process.getuid() === 0) flags.unshift('--no-sandbox');
    this.process = childProcess.spawn(executable, flags,
        {stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe']});
    this.log = '';
    this.process.stderr.on('data', (data) => {
      this.log += data.toString();
    });
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.buffer = Buffer.alloc(0);
    this.process.stdio[4].on('data', (data) => this.receive(data));
    this.exited = new Promise((resolve) => this.process.on('exit', resolve));
  }

  receive(data) {
    this.buffer = Buffer.concat([this.buffer, data]);
    for (let end = this.buffer.indexOf(0); end >= 0; end = this.buffer.indexOf(0)) {
      const message = JSON.parse(this.buffer.subarray(0, end).toString());
      this.buffer = this.buffer.subarray(end + 1);
      if (message.id && this.pending.has(message.id)) {
        const {resolve, reject, method} = this.pending.get(message.id);
        this.pending.delete(message.id);
        if (message.error) {
          reject(new Error(method + ': ' + message.error.message));
        } else {
          resolve(message.result);
        }
      } else if (message.method) {
        for (const listener of this.listeners) listener(message);
      }
    }
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = {id, method, params};
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, {resolve, reject, method});
      this.process.stdio[3].write(JSON.stringify(message) + '\0');
    });
  }

  waitFor(method, timeoutMs) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('no ' + method + ' within ' + timeoutMs +
          ' ms')), timeoutMs);
      const listener = (message) => {
        if (message.method !== method) return;
        clearTimeout(timer);
        this.listeners.splice(this.listeners.indexOf(listener), 1);
        resolve(message.params);
      };
      this.listeners.push(listener);
    });
  }

  async close() {
    try {
      await Promise.race([this.send('Browser.close'), new Promise((r) => setTimeout(r, 3000))]);
    } catch (error) {
      // closing anyway
    }
    const killer = setTimeout(() => this.process.kill('SIGKILL'), 5000);
    await this.exited;
    clearTimeout(killer);
  }
}

async function main() {
  const options = argumentsOf(process.argv.slice(2));
  const executable = findBrowser();
  if (!executable) {
    const message = 'no Chromium installed (tools/install-deps.sh browser installs it)';
    if (process.env.ORV_REQUIRE_BROWSER === '1') {
      fail(message);
      return;
    }
    console.log('SKIPPED: ' + message);
    process.exitCode = kSkipped;
    return;
  }
  const work = prepareDumps(options);
  const output = path.join(work, 'report.html');
  run(options.orvpcm, ['report', 'audiopcm', 'snd', '-o', 'report.html'], work);
  fs.mkdirSync(path.join(work, 'linked'));
  run(options.orvpcm, ['report', '../audiopcm', '--audio', 'linked', '-o', 'report.html'],
      path.join(work, 'linked'));
  const listing = JSON.parse(run(options.orvpcm, ['ls', '--json', 'audiopcm'], work));
  const expectedSeconds = new Map(listing.map((entry) => [entry.path, entry.duration]));
  const compared = JSON.parse(run(options.orvpcm, ['compare', '--json',
    'audiopcm/playback_track_song_48000hz_16bit_2ch.pcm',
    'audiopcm/playback_effects_song_48000hz_16bit_2ch.pcm',
    'audiopcm/playback_hal_song_48000hz_16bit_2ch.pcm'], work));
  // The first new event at hal, in the hal file's own time: on the first point's axis plus the
  // delays of the points up to hal.
  let delay = 0;
  let halEvent = null;
  for (const point of compared.streams[0].points) {
    delay += point.delay_s || 0;
    if (point.point === 'hal' && point.new_events.length > 0) {
      halEvent = {kind: point.new_events[0].kind, seconds: point.new_events[0].time_s + delay};
    }
  }
  if (!check(halEvent !== null, 'compare finds a new event at hal')) return;

  const profile = fs.mkdtempSync(path.join(work, 'profile-'));
  const browser = new Browser(executable, profile);
  // A browser that stops answering must not outlive the test.
  const watchdog = setTimeout(() => {
    fail('the browser did not finish within 120 s; its log:\n' + browser.log.slice(-4000));
    browser.process.kill('SIGKILL');
    process.exit(1);
  }, 120000);
  const problems = [];
  const requests = [];
  let dialogs = 0;
  const pageUrl = 'file://' + output;
  browser.listeners.push((message) => {
    const params = message.params;
    if (message.method === 'Runtime.consoleAPICalled' &&
        (params.type === 'error' || params.type === 'assert')) {
      problems.push('console: ' + params.args.map((a) => a.value || a.description).join(' '));
    } else if (message.method === 'Runtime.exceptionThrown') {
      problems.push('exception: ' + params.exceptionDetails.text + ' ' +
          ((params.exceptionDetails.exception || {}).description || ''));
    } else if (message.method === 'Log.entryAdded' && params.entry.level === 'error') {
      problems.push('log: ' + params.entry.text);
    } else if (message.method === 'Network.requestWillBeSent') {
      const url = params.request.url;
      // The linked page may load its own WAV files beside it, and nothing else.
      const linkedAudio = url.startsWith('file://' + path.join(work, 'linked') + '/') &&
          url.endsWith('.wav');
      if (!url.startsWith('data:') && url !== pageUrl && !url.endsWith('/linked/report.html') &&
          !linkedAudio) {
        requests.push(url);
      }
    } else if (message.method === 'Page.javascriptDialogOpening') {
      ++dialogs;
    }
  });
  try {
    const {targetId} = await browser.send('Target.createTarget', {url: 'about:blank'});
    const {sessionId} = await browser.send('Target.attachToTarget', {targetId, flatten: true});
    const page = (method, params) => browser.send(method, params, sessionId);
    const evaluate = async (expression) => {
      const result = await page('Runtime.evaluate',
          {expression, awaitPromise: true, returnByValue: true});
      if (result.exceptionDetails) {
        throw new Error('evaluating failed: ' + JSON.stringify(result.exceptionDetails));
      }
      return result.result.value;
    };
    for (const domain of ['Page', 'Runtime', 'Log', 'Network']) await page(domain + '.enable');
    await page('Emulation.setDeviceMetricsOverride',
        {width: 1280, height: 800, deviceScaleFactor: 1, mobile: false});
    const loaded = browser.waitFor('Page.loadEventFired', 30000);
    await page('Page.navigate', {url: pageUrl});
    await loaded;

    // Every image decodes; every player has read its file's header.
    const images = await evaluate(`Promise.all([...document.images].map((image) =>
        image.decode().then(() => image.naturalWidth > 0, () => false)))`);
    check(images.length > 0 && images.every((ok) => ok),
        `all ${images.length} images decode`);
    const players = await evaluate(`Promise.all([...document.querySelectorAll('audio')].map(
        (audio) => new Promise((resolve) => {
          const done = () => resolve({dump: audio.dataset.dump, duration: audio.duration,
                                      error: audio.error ? audio.error.code : 0});
          if (audio.readyState >= 1 || audio.error) done();
          audio.addEventListener('loadedmetadata', done);
          audio.addEventListener('error', done);
          setTimeout(done, 20000);
        })))`);
    const wrong = players.filter((player) => !(Math.abs(player.duration -
        expectedSeconds.get(player.dump)) <= kDurationTolerance));
    check(players.length === listing.filter((e) => e.duration !== null).length,
        `a player for each of the ${players.length} dumps of known rate`);
    check(wrong.length === 0, 'every player reports its dump\'s duration' +
        (wrong.length ? ': ' + JSON.stringify(wrong) : ''));

    // The first new event at hal, clicked as a user clicks it.
    const button = `document.querySelector('button.seek[data-point="hal"][data-new="1"]')`;
    const box = await evaluate(`(() => { const b = ${button}; if (!b) return null;
        b.scrollIntoView({block: 'center'}); const r = b.getBoundingClientRect();
        return {x: r.x + r.width / 2, y: r.y + r.height / 2, kind: b.dataset.kind}; })()`);
    if (check(box !== null, 'the page lists a new event at hal')) {
      check(box.kind === halEvent.kind, `it is compare's first new event (${halEvent.kind})`);
      for (const type of ['mousePressed', 'mouseReleased']) {
        await page('Input.dispatchMouseEvent',
            {type, x: box.x, y: box.y, button: 'left', clickCount: 1});
      }
      const after = await evaluate(`new Promise((resolve) => setTimeout(() => {
          const b = ${button}; const audio = document.getElementById(b.dataset.audio);
          const zoom = document.getElementById(b.dataset.zoom);
          const image = zoom && zoom.querySelector('img');
          resolve({time: audio.currentTime, shown: !!zoom && !zoom.hidden &&
                   zoom.getBoundingClientRect().height > 0 && !!image && image.naturalWidth > 0,
                   expanded: b.getAttribute('aria-expanded')});
        }, 300))`);
      check(Math.abs(after.time - halEvent.seconds) <= kSeekTolerance,
          `the hal player is at ${after.time.toFixed(3)} s, within ${kSeekTolerance} s of the ` +
          `event at ${halEvent.seconds.toFixed(3)} s`);
      check(after.shown && after.expanded === 'true', 'the close-up of the event is shown');
      await page('Emulation.setDeviceMetricsOverride',
          {width: 1280, height: 800, deviceScaleFactor: 1, mobile: false});
      const shot = await page('Page.captureScreenshot', {format: 'png'});
      fs.writeFileSync(path.join(work, 'report-event.png'), Buffer.from(shot.data, 'base64'));

      // The next event, from the keyboard.
      const second = `document.querySelectorAll('button.seek[data-point="hal"][data-new="1"]')[1]`;
      await evaluate(`${second}.focus()`);
      for (const type of ['keyDown', 'keyUp']) {
        await page('Input.dispatchKeyEvent', {type, key: 'Enter', code: 'Enter', text: '\r',
          windowsVirtualKeyCode: 13, nativeVirtualKeyCode: 13});
      }
      const keyed = await evaluate(`new Promise((resolve) => setTimeout(() => {
          const b = ${second}; const zoom = document.getElementById(b.dataset.zoom);
          resolve(document.activeElement === b && !!zoom && !zoom.hidden); }, 300))`);
      check(keyed, 'Enter on the focused next event shows its close-up');
    }

    // Hostile names are text, not markup.
    const hostile = await evaluate(`({text: document.body.innerText,
        planted: document.querySelectorAll('img[src="x"], svg, body script:not([nonce])').length})`);
    check(hostile.text.includes(kHostileDump) && hostile.text.includes(kHostileNote),
        'the hostile file names show as text');
    check(hostile.planted === 0 && dialogs === 0, 'no markup or script came in with them');

    // Every text reads against what is behind it (WCAG AA: 4.5:1; 3:1 for large text).
    const lowContrast = await evaluate(`(() => {
      const channels = (css) => css.match(/[0-9.]+/g).map(Number);
      const luminance = ([r, g, b]) => [r, g, b].map((v) => {
        v /= 255;
        return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
      }).reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0);
      const background = (element) => {
        for (let e = element; e; e = e.parentElement) {
          const c = channels(getComputedStyle(e).backgroundColor);
          if (c.length < 4 || c[3] > 0) return c.slice(0, 3);
        }
        return [255, 255, 255];
      };
      const failing = [];
      const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const element = node.parentElement;
        if (!node.textContent.trim() || !element.getClientRects().length) continue;
        const style = getComputedStyle(element);
        const a = luminance(channels(style.color).slice(0, 3));
        const b = luminance(background(element));
        const ratio = (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
        const large = parseFloat(style.fontSize) >= 24 ||
            (parseFloat(style.fontSize) >= 18.66 && Number(style.fontWeight) >= 700);
        if (ratio < (large ? 3 : 4.5)) {
          failing.push(node.textContent.trim().slice(0, 30) + ' ' + ratio.toFixed(2));
        }
      }
      return failing;
    })()`);
    check(lowContrast.length === 0, 'every text has enough contrast' +
        (lowContrast.length ? ': ' + lowContrast.slice(0, 5).join('; ') : ''));

    // Top of the page at 1280x800, then a phone's width and the print layout.
    await evaluate('window.scrollTo(0, 0)');
    const desktop = await evaluate(`({page: document.documentElement.scrollWidth,
        view: window.innerWidth})`);
    check(desktop.page <= desktop.view,
        `at 1280x800 nothing overflows (${desktop.page} px in ${desktop.view} px)`);
    const top = await page('Page.captureScreenshot', {format: 'png'});
    fs.writeFileSync(path.join(work, 'report.png'), Buffer.from(top.data, 'base64'));
    await page('Emulation.setDeviceMetricsOverride',
        {width: 390, height: 844, deviceScaleFactor: 2, mobile: true});
    const phone = await evaluate(`new Promise((resolve) => requestAnimationFrame(() =>
        resolve({page: document.documentElement.scrollWidth, view: window.innerWidth})))`);
    check(phone.page <= phone.view + 1,
        `at a phone's width nothing overflows (${phone.page} px in ${phone.view} px)`);
    const phoneShot = await page('Page.captureScreenshot', {format: 'png'});
    fs.writeFileSync(path.join(work, 'report-phone.png'), Buffer.from(phoneShot.data, 'base64'));
    await page('Emulation.setEmulatedMedia', {media: 'print'});
    const printed = await evaluate(`[...document.querySelectorAll('audio')].every((audio) =>
        getComputedStyle(audio).display === 'none')`);
    check(printed, 'the print layout leaves the players out');
    const pdf = await page('Page.printToPDF', {});
    check(pdf.data.length > 1000, 'the page prints');

    // The page with its audio beside it plays the WAV files it wrote.
    await page('Emulation.setEmulatedMedia', {media: 'screen'});
    const linkedLoaded = browser.waitFor('Page.loadEventFired', 30000);
    await page('Page.navigate', {url: 'file://' + path.join(work, 'linked', 'report.html')});
    await linkedLoaded;
    const linked = await evaluate(`Promise.all([...document.querySelectorAll('audio')].map(
        (audio) => new Promise((resolve) => {
          const done = () => resolve({dump: audio.dataset.dump, duration: audio.duration});
          if (audio.readyState >= 1 || audio.error) done();
          audio.addEventListener('loadedmetadata', done);
          audio.addEventListener('error', done);
          setTimeout(done, 20000);
        })))`);
    check(linked.length === players.length && linked.every((player) => Math.abs(
        player.duration - expectedSeconds.get(player.dump.replace(/^\.\.\//, ''))) <=
        kDurationTolerance), 'with --audio linked every player reports its WAV file\'s duration');

    check(problems.length === 0, 'no console error' +
        (problems.length ? ': ' + problems.join('; ') : ''));
    check(requests.length === 0, 'no network request' +
        (requests.length ? ': ' + requests.join(' ') : ''));
    console.log('screenshots: ' + ['report.png', 'report-event.png', 'report-phone.png']
        .map((name) => path.join(work, name)).join(' '));
  } finally {
    clearTimeout(watchdog);
    await browser.close();
    fs.rmSync(profile, {recursive: true, force: true});
  }
}

main().catch((error) => {
  fail(error.stack || String(error));
});
