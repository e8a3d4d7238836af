// SPDX-License-Identifier: GPL-2.0-or-later
// The page that runs Vandrelmoor's stage programs in the browser: the machine around
// them. It keeps what a PC keeps from one program to the next (the screen, the keyboard,
// the speaker, the run's clock) and starts each stage program as a fresh WebAssembly
// module, VANDREL first; a program hands over by naming the next one (RunProgram), and
// the page starts it once the old one has ended.
//
// Automation (the page's counterpart of the desktop hosts' variables), from the URL:
//   ?trace           the trace's JSON Lines in window.vandrelmoorTrace (an array of
//                    strings, one per line), the sound schedule in vandrelmoor.sounds,
//                    the moments of the key presses in vandrelmoor.presses and of the
//                    shown frames in vandrelmoor.frames (performance.now() times)
//   ?program=NAME    the run starts with that stage program instead of VANDREL
//   ?virtual         a virtual timeline, as the headless host's: time moves only where
//                    the program waits, each idle point takes one key press (waiting for
//                    it with the clock standing), the notes are made but not played
//   ?clock=SECONDS   on a virtual timeline, the time of day the run starts at (43200,
//                    86399.9); else the real one
//   ?replay=URL      plays the session recording at URL (on this site) as a demo; a .rec
//                    file opened with the page's button or dropped on it does the same
// Every run the page plays is recorded in memory, across its hand-overs, in the desktop's
// format: vandrelmoor.recording() gives it as text, the Save recording button as a file;
// vandrelmoor.replay tells a replay's name, speed and report, and vandrelmoor.saveClip()
// makes the Save clip button's GIF.
// window.vandrelmoor also gives `state` ("loading", "prompt", "running", "ended",
// "failed"), `program`, `notice`, `promptAt` and `startedAt` (when the page was ready for
// the first gesture and when a run last started), `screen()`, the frame at its own
// pixels, `paused`, `message` (the page's own short message over the screen, or ""),
// `audio` (the audio context's state, "none" without one) and `loaded` and `total` (the
// bytes of the site's files loaded so far, and of all it needs to start).
//
// Every file but index.html is named by its content hash in the site's manifest (in
// index.html, written by the build), so that a page only ever loads files of its build.

const site = JSON.parse(document.getElementById('vandrelmoor-site').textContent);
const params = new URLSearchParams(location.search);
const tracing = params.has('trace');
const firstProgram = params.get('program') || site.programs[0];
const virtualTime = params.has('virtual');

const kUsPerDay = 86400e6;

// "43200", "86399.9": seconds since midnight, to the microsecond (digits past it count
// for nothing), as the headless host reads VANDRELMOOR_CLOCK; null for anything else.
function parseClock(text) {
  const match = /^(\d{1,5})(?:\.(\d+))?$/.exec(text || '');
  if (!match) return null;
  const us = Number(match[1]) * 1e6 + Number(((match[2] || '') + '000000').slice(0, 6));
  return us < kUsPerDay ? us : null;
}

function localDayUs() {
  const now = new Date();
  const seconds = (now.getHours() * 60 + now.getMinutes()) * 60 + now.getSeconds();
  return seconds * 1e6 + now.getMilliseconds() * 1000;
}

const hooks = {
  state: 'loading',
  program: '',
  notice: '',
  message: '',
  paused: false,
  promptAt: 0,
  startedAt: 0,
  loaded: 0,
  total: 0,
  trace: [],
  sounds: [],
  presses: [],
  frames: [],
  // A replay's name, speed and, when it stopped before its end, the report of why.
  replay: null,
  // The session recording of the run playing or last played, as text ('' for a replay).
  recording() {
    return lastRun ? lastRun.recordingText : '';
  },
  // Makes a clip of the run played last, as the Save clip button does: its recording
  // replayed as fast as the page can, the GIF written by the game's own encoder (as the
  // desktop's `vandrelmoor --replay FILE --clip OUT.gif`), from `from` to `to` seconds of
  // the game's time (none: the whole run). Resolves to { name, size, report, gif } (gif
  // in base64; report: why the clip stopped short, or ''); rejects when there is no run.
  saveClip({ from = 0, to = null } = {}) {
    return makeClip(from, to);
  },
  get audio() {
    return speaker.context ? speaker.context.state : 'none';
  },
  // The shown frame as the game left it: its size and its RGBA bytes in base64.
  screen() {
    const { width, height } = screenCanvas;
    const bytes = screenContext.getImageData(0, 0, width, height).data;
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return { width, height, rgba: btoa(text) };
  },
};
window.vandrelmoor = hooks;
window.vandrelmoorTrace = hooks.trace;

// The logs of frames and presses are for measurements; they keep only the latest.
const kLogKept = 2000;

function log(list, entry) {
  list.push(entry);
  if (list.length > kLogKept) list.splice(0, list.length - kLogKept);
}

// Keys the page holds for a program that is busy; a PC's buffer holds 15.
const kKeysKept = 64;

const box = document.getElementById('box');
const frame = document.getElementById('frame');
const view = document.getElementById('view');
const viewContext = view.getContext('2d', { alpha: false });
const screenCanvas = document.getElementById('screen');
const screenContext = screenCanvas.getContext('2d', { willReadFrequently: true });
const notice = document.getElementById('notice');
const noticeText = document.getElementById('notice-text');
const retryButton = document.getElementById('retry');
const againButton = document.getElementById('again');
const messageBox = document.getElementById('message');
const muteButton = document.getElementById('mute');
const pauseButton = document.getElementById('pause');
const fullscreenButton = document.getElementById('fullscreen');
const leaveButton = document.getElementById('leave');
const shotButton = document.getElementById('shot');
const saveRecordingButton = document.getElementById('save-recording');
const saveClipButton = document.getElementById('save-clip');
const openRecordingButton = document.getElementById('open-recording');
const recordingFile = document.getElementById('recording-file');
const speedChoice = document.getElementById('speed');
const keyRow = document.getElementById('keys');

// Phones and tablets: the key row, and "tap" in the prompt.
const touch = navigator.maxTouchPoints > 0 || window.matchMedia('(pointer: coarse)').matches;
document.documentElement.classList.toggle('touch', touch);

screenCanvas.width = 640;
screenCanvas.height = 480;
screenContext.fillRect(0, 0, 640, 480);

// `foot`: the notice sits at the screen's foot, the last screen staying in sight above
// it; else it fills the screen. `retry`: the failed hand-over can be tried again.
function showNotice(text, { again = false, retry = false, foot = false } = {}) {
  hooks.notice = text;
  noticeText.textContent = text;
  againButton.hidden = !again;
  retryButton.hidden = !retry;
  notice.classList.toggle('foot', foot);
  notice.hidden = false;
  showSaveRecording();
}

function hideNotice() {
  hooks.notice = '';
  notice.hidden = true;
  showSaveRecording();
}

// --- The page's own short messages, over the screen and never in it --------------------

// How long a passing message stays (the screenshot's name, the sound switched).
const kMessageMs = 2000;
let messageTimer = null;

// `text` over the screen for `ms` (0: until the next message or clearMessage()).
function showMessage(text, ms = kMessageMs) {
  clearTimeout(messageTimer);
  hooks.message = text;
  messageBox.textContent = text;
  messageBox.hidden = false;
  messageTimer = ms > 0 ? setTimeout(clearMessage, ms) : null;
}

function clearMessage() {
  clearTimeout(messageTimer);
  hooks.message = '';
  messageBox.hidden = true;
}

// --- The screen: the frame at its own pixels in `screen`; `view` holds it enlarged by
// whole pixels, and the browser smooths that down to the largest 4:3 box that fits:
// pixels stay sharp and even at any size, as on the desktop. ---------------------------

let frameImage = null;  // the whole frame's pixels, kept for the rows that change

function fitView() {
  const ratio = window.devicePixelRatio || 1;
  // The box's size to the fraction of a pixel: a screen a fraction too large would stand
  // out of it.
  const room = box.getBoundingClientRect();
  const unit = Math.max(1, Math.min(Math.floor((room.width * ratio) / 4),
                                    Math.floor((room.height * ratio) / 3)));
  // The frame holds the screen and what the page lays over it.
  frame.style.width = `${(4 * unit) / ratio}px`;
  frame.style.height = `${(3 * unit) / ratio}px`;
  const { width, height } = screenCanvas;
  const sharpWidth = width * Math.ceil((4 * unit) / width);
  const sharpHeight = height * Math.ceil((3 * unit) / height);
  if (view.width !== sharpWidth || view.height !== sharpHeight) {
    view.width = sharpWidth;
    view.height = sharpHeight;
  }
  drawView(0, height);
}

// Rows `top` to `top + rows - 1` of the frame into `view`, each pixel a whole block.
function drawView(top, rows) {
  const { width, height } = screenCanvas;
  const scale = view.height / height;
  viewContext.imageSmoothingEnabled = false;
  viewContext.drawImage(screenCanvas, 0, top, width, rows, 0, top * scale, view.width, rows * scale);
}

function present(rgba, width, height, top, rows) {
  const resized = screenCanvas.width !== width || screenCanvas.height !== height;
  if (resized) {
    screenCanvas.width = width;
    screenCanvas.height = height;
    frameImage = null;
  }
  if (!frameImage) frameImage = screenContext.createImageData(width, height);
  frameImage.data.set(rgba, top * width * 4);
  screenContext.putImageData(frameImage, 0, 0, 0, top, width, rows);
  if (resized) {
    fitView();
  } else {
    drawView(top, rows);
  }
  if (tracing) {
    const shown = { presented: performance.now(), shown: 0 };
    requestAnimationFrame(() => {
      shown.shown = performance.now();
    });
    log(hooks.frames, shown);
  }
}

// The frame as it is now, to put back with restoreScreen().
function keepScreen() {
  const { width, height } = screenCanvas;
  return { width, height, image: screenContext.getImageData(0, 0, width, height) };
}

function restoreScreen(kept) {
  screenCanvas.width = kept.width;
  screenCanvas.height = kept.height;
  frameImage = null;
  screenContext.putImageData(kept.image, 0, 0);
  fitView();
}

new ResizeObserver(fitView).observe(box);
window.addEventListener('resize', fitView);

// --- Sound: the tone generator's samples on Web Audio, on the run's timeline -----------

// A running AudioContext renders, silence too, on a thread of its own: after this long
// without a sound it is put to rest, so that an idle tab costs nothing.
const kQuietMs = 2000;

class Speaker {
  constructor() {
    this.context = null;
    this.gain = null;
    this.anchor = 0;  // the audio clock's time of the timeline's sample 0
    this.soundingUntil = 0;  // the audio clock's time when the last sound ends
    this.quietTimer = null;
    // Sounds that came while the context did not run, each with the moment (on the
    // page's clock, pauses left out) by which it would have been over.
    this.waiting = [];
    this.resting = false;  // put to rest by the page after a quiet spell
    this.heldAt = -1;  // the moment the game was paused; -1 while it runs
    this.muted = localStorage.getItem('vandrelmoor-muted') === '1';
  }

  // Made while the page waits for the gesture (the first context of a browser can take
  // a tenth of a second to make), it stays at rest until a gesture lets it sound.
  create() {
    if (this.context) return;
    try {
      this.context = new AudioContext();
    } catch (error) {
      console.warn('Vandrelmoor plays without sound:', error);
      return;
    }
    this.gain = this.context.createGain();
    this.gain.gain.value = this.muted ? 0 : 1;
    this.gain.connect(this.context.destination);
    this.context.addEventListener('statechange', () => this.placeWaiting());
  }

  // Browsers let a context start only inside a gesture they count, and one that was
  // refused stays silent: every such gesture asks again, until it runs.
  unlock() {
    if (!this.context) this.create();
    if (!this.context || this.context.state !== 'suspended' || this.resting || this.heldAt >= 0) {
      return;
    }
    this.context.resume().then(() => this.placeWaiting(), () => {});
  }

  sampleRate() {
    return this.context ? this.context.sampleRate : 0;
  }

  // Samples of one tone (hz 0: a rest) whose first is `first` on the timeline.
  schedule(hz, samples, first) {
    const context = this.context;
    if (!context) return;
    if (context.state === 'running' && !this.resting && this.heldAt < 0) {
      this.place(hz, samples, first);
      return;
    }
    // `samples` lies in the program's memory, which goes on changing: keep a copy. A
    // sound whose time has gone by when the context runs again is not played late.
    const overAt = performance.now() + (0.1 + samples.length / context.sampleRate) * 1000;
    this.waiting.push({ hz, samples: samples.slice(), first, overAt });
    if (this.resting && this.heldAt < 0) this.wake();
  }

  wake() {
    this.resting = false;
    this.context.resume().then(() => this.placeWaiting(), () => {});
  }

  placeWaiting() {
    if (!this.context || this.context.state !== 'running' || this.resting || this.heldAt >= 0) return;
    const now = performance.now();
    const waiting = this.waiting;
    this.waiting = [];
    for (const { hz, samples, first, overAt } of waiting) {
      if (overAt > now) this.place(hz, samples, first);
    }
    this.restWhenQuiet();
  }

  // The timeline keeps one place on the audio clock, a tenth of a second ahead of it
  // (room for the program's wake-ups on a busy machine; nothing moves on the screen
  // while a tune plays), so notes join to the sample and a tune never drifts. Only a
  // span that would come too late to be heard on time, or (the two clocks having
  // drifted apart over a long silence) too early, moves the place.
  place(hz, samples, first) {
    const context = this.context;
    const rate = context.sampleRate;
    const ahead = 0.1 + (context.baseLatency || 0);
    let at = this.anchor + first / rate;
    if (at < context.currentTime + 0.005 || at > context.currentTime + 4 * ahead) {
      at = context.currentTime + ahead;
      this.anchor = at - first / rate;
    }
    if (tracing) hooks.sounds.push({ hz, first, count: samples.length, rate, at });
    this.soundingUntil = Math.max(this.soundingUntil, at + samples.length / rate);
    this.restWhenQuiet();
    if (hz <= 0 || samples.length === 0) return;
    const buffer = context.createBuffer(1, samples.length, rate);
    const channel = buffer.getChannelData(0);
    for (let i = 0; i < samples.length; ++i) channel[i] = samples[i] / 32768;
    const source = new AudioBufferSourceNode(context, { buffer });
    source.connect(this.gain);
    source.start(at);
  }

  restWhenQuiet() {
    clearTimeout(this.quietTimer);
    const context = this.context;
    const delayMs = Math.max(0, (this.soundingUntil - context.currentTime) * 1000) + kQuietMs;
    this.quietTimer = setTimeout(() => {
      if (context.state !== 'running' || context.currentTime < this.soundingUntil ||
          this.waiting.length > 0 || this.heldAt >= 0) {
        return;
      }
      this.resting = true;
      context.suspend().catch(() => {});
    }, delayMs);
  }

  // A pause stops the audio clock with the game's: what is scheduled sounds on from
  // the same place afterwards.
  hold(held) {
    if (!this.context) return;
    if (held) {
      if (this.heldAt >= 0) return;
      this.heldAt = performance.now();
      clearTimeout(this.quietTimer);
      this.context.suspend().catch(() => {});
      return;
    }
    if (this.heldAt < 0) return;
    const pausedMs = performance.now() - this.heldAt;
    for (const sound of this.waiting) sound.overAt += pausedMs;
    this.heldAt = -1;
    this.resting = false;
    this.context.resume().then(() => this.placeWaiting(), () => {});
  }

  toggleMute() {
    this.muted = !this.muted;
    localStorage.setItem('vandrelmoor-muted', this.muted ? '1' : '0');
    if (this.gain) this.gain.gain.value = this.muted ? 0 : 1;
  }
}

const speaker = new Speaker();

// --- Loading: the pictures once, each stage program's module when it is first needed --

// The manifest's entry of a site file: its name on the server and its size.
function siteFile(name) {
  const entry = site.files[name];
  if (!entry) throw new Error(`${name} is not in this build's site`);
  return entry;
}

// Bytes of the files the first program needs, for the progress shown while loading.
function countLoaded(bytes) {
  hooks.loaded += bytes;
  if (hooks.state === 'loading' && hooks.total > 0) {
    const kb = (n) => Math.round(n / 1024);
    showNotice(`Loading… ${kb(Math.min(hooks.loaded, hooks.total))} of ${kb(hooks.total)} KB`);
  }
}

// The body of `response`, counted as it arrives.
async function readCounted(response, counted) {
  if (!counted || !response.body) return response.arrayBuffer();
  const reader = response.body.getReader();
  const parts = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    parts.push(value);
    size += value.length;
    countLoaded(value.length);
  }
  const bytes = new Uint8Array(size);
  let at = 0;
  for (const part of parts) {
    bytes.set(part, at);
    at += part.length;
  }
  return bytes.buffer;
}

const pictures = new Map();
const picturesLoaded = Promise.all(
  site.pictures.map((name) => {
    let url;
    try {
      url = siteFile(`pictures/${name}`).url;
    } catch {
      return null;  // not in the site: the game says "File Not Found", as on the desktop
    }
    return fetch(url)
      .then((response) => (response.ok ? readCounted(response, true) : null))
      .then((data) => {
        // A picture that is not there is not in the program's folder either: the game
        // says "File Not Found", as it does on the desktop.
        if (data) pictures.set(name, new Uint8Array(data));
      })
      .catch(() => {});
  }));

const modules = new Map();

// Why `url` cannot be loaded as a script, for the report: not there, not fetched, or
// not sent as JavaScript (browsers run a module only when its type says JavaScript).
async function loadFailure(url, error) {
  try {
    const response = await fetch(url, { method: 'HEAD', cache: 'no-store' });
    if (!response.ok) return `${url} is not on the server (${response.status} ${response.statusText})`.trim();
    const type = (response.headers.get('Content-Type') || '').split(';')[0].trim();
    if (!/^(text|application)\/(x-)?(javascript|ecmascript)$/i.test(type)) {
      return `${url} came as ${type || 'no type'}, not as JavaScript: the server must send .js files as text/javascript`;
    }
  } catch (fetchError) {
    if (location.protocol === 'file:') return `${url} cannot be read from a file here: ${servedNote}`;
    return `${url} could not be fetched (${fetchError.message})`;
  }
  return `${url} could not be loaded (${error.message || error})`;
}

const servedNote = 'serve this folder with any web server and open its address';

// Loads of each program that failed. A browser may keep a failed import for its URL for
// as long as the page lives and answer every later import of it with the same failure,
// never asking the server again: a later load asks for the module under an address of
// its own (the query changes nothing the server sends) and has the WebAssembly checked
// with the server past the HTTP cache.
const failedLoads = new Map();

// The module factory and the compiled WebAssembly of stage program `name`; `counted`:
// its bytes count towards the loading progress. `fresh`: a new load, not one begun before
// (which may have asked before the files were there).
function loadProgram(name, counted = false, fresh = false) {
  if (!site.programs.includes(name)) {
    return Promise.reject(new Error(`there is no stage program ${name}`));
  }
  if (fresh || !modules.has(name)) {
    const script = siteFile(`${name}.js`);
    const wasm = siteFile(`${name}.wasm`);
    const failed = failedLoads.get(name) || 0;
    const address = failed ? `./${script.url}?again=${failed}` : `./${script.url}`;
    const cache = failed ? 'no-cache' : 'default';
    const loading = Promise.all([
      import(address).then(
        (module) => {
          if (counted) countLoaded(script.bytes);
          return module.default;
        },
        async (error) => { throw new Error(await loadFailure(script.url, error)); }),
      // The integrity check refuses bytes that are not this build's module.
      fetch(wasm.url, { credentials: 'same-origin', integrity: wasm.integrity, cache })
        .then((response) => {
          if (!response.ok) {
            throw new Error(`${wasm.url} is not on the server (${response.status} ${response.statusText})`.trim());
          }
          return readCounted(response, counted);
        })
        .then((bytes) => WebAssembly.compile(bytes))
        .catch(async (error) => {
          if (error.message.startsWith(wasm.url)) throw error;
          if (location.protocol === 'file:') {
            throw new Error(`${wasm.url} cannot be read from a file here: ${servedNote}`);
          }
          // The integrity check refuses a missing file's error page as well as the file
          // of another build: which of the two, the server says.
          const response = await fetch(wasm.url, { method: 'HEAD', cache: 'no-store' }).catch(() => null);
          if (response && !response.ok) {
            throw new Error(`${wasm.url} is not on the server (${response.status} ${response.statusText})`.trim());
          }
          throw new Error(response ? `${wasm.url} on the server is not the file of this page's build: ` +
                                     'the site holds files of two builds' :
                                     `${wasm.url} could not be loaded (${error.message})`);
        }),
    ]).then(([factory, compiled]) => ({ factory, wasm: compiled }));
    loading.catch(() => {
      failedLoads.set(name, (failedLoads.get(name) || 0) + 1);
      if (modules.get(name) === loading) modules.delete(name);
    });
    modules.set(name, loading);
  }
  return modules.get(name);
}

// --- A program's session: what the page holds for one running module -------------------

// Gives way to the browser's own tasks and comes straight back (no timer: timers that
// follow one another are held back to 4 ms).
const giveWayChannel = new MessageChannel();
const givingWay = [];
giveWayChannel.port1.onmessage = () => givingWay.shift()();

class Session {
  constructor(run, name, inheritedKeys) {
    this.run = run;
    this.recorded = !run.replay;
    this.firstOfRun = run.programs === 1;
    this.replay = run.replay;
    this.clip = run.clip;
    this.name = name;
    this.inherited = inheritedKeys;
    this.keys = [];
    this.wake = null;
    this.rearm = null;  // sets the running wait's timer again after a pause
    this.held = [];  // what a pause holds back: the program's ways back from giving way
    this.next = null;
    this.wanted = null;  // the hand-over asked for, while it could not be prepared
    this.lastError = '';
    this.cut = false;  // cut off from the page: a module that is not the program asked for
    this.endedAtMs = 0;
    this.files = pictures;
    this.traceWanted = tracing;
  }

  get virtual() {
    return this.run.speed === Infinity;
  }

  // The program's file `name` as DOS finds it: the one of that name, else the first (in
  // a fixed order) whose name matches it regardless of letter case; null when none does.
  file(name) {
    if (this.files.has(name)) return this.files.get(name);
    const lower = (text) => text.replace(/[A-Z]/g, (c) => c.toLowerCase());
    const matches = [...this.files.keys()].filter((n) => lower(n) === lower(name)).sort();
    return matches.length > 0 ? this.files.get(matches[0]) : null;
  }

  nowUs() {
    return this.run.nowUs();
  }

  advance(untilUs) {
    this.run.virtualUs = Math.max(this.run.virtualUs, untilUs);
  }

  localDayUs() {
    if (this.virtual) return (this.run.clockStartUs + this.run.virtualUs) % kUsPerDay;
    return localDayUs();
  }

  started(name, title, icon, size) {
    // The module's own word for what it is: a module of another program (the site's
    // files mixed up on the server) does not play in its place.
    if (name !== this.name) {
      this.run.wrongProgram(this, name);
      return;
    }
    hooks.program = name;
    document.title = title;
    if (icon && !document.querySelector('link[rel="icon"]')) setIcon(icon, size);
  }

  traceLine(line) {
    if (!this.cut) hooks.trace.push(line);
  }

  pushKey(key) {
    if (this.cut || this.keys.length >= kKeysKept) return;
    this.keys.push(key);
    if (this.wake) this.wake();
  }

  takeKey(beforeUs) {
    if (this.keys.length === 0) return null;
    if (beforeUs >= 0 && this.keys[0].atUs > beforeUs) return null;
    return this.keys.shift();
  }

  waitUntil(untilUs) {
    return new Promise((resolve) => {
      if (this !== current) return;
      if (this.keys.length > 0 && !this.run.paused) {
        resolve();
        return;
      }
      let timer = null;
      this.wake = () => {
        if (this.run.paused) return;
        clearTimeout(timer);
        this.wake = null;
        this.rearm = null;
        resolve();
      };
      // No limit: only a key press wakes the program, so an idle tab does nothing at all.
      this.rearm = () => {
        clearTimeout(timer);
        if (untilUs < 0 || this.run.paused) return;
        const ms = (untilUs - this.nowUs()) / 1000 / this.run.speed;
        timer = setTimeout(() => this.wake && this.wake(), Math.max(0, Math.ceil(ms)));
      };
      this.rearm();
    });
  }

  giveWay() {
    return new Promise((resolve) => {
      if (this !== current) return;
      givingWay.push(() => {
        if (this.run.paused) {
          this.held.push(resolve);
        } else {
          resolve();
        }
      });
      giveWayChannel.port2.postMessage(0);
    });
  }

  // The pause is over: the program goes on where it was held.
  resume() {
    const held = this.held;
    this.held = [];
    for (const resolve of held) resolve();
    if (this.rearm) this.rearm();
    if (this.keys.length > 0 && this.wake) this.wake();
  }

  present(rgba, width, height, top, rows) {
    if (this === current) present(rgba, width, height, top, rows);
  }

  sampleRate() {
    return speaker.sampleRate();
  }

  sound(hz, samples, first) {
    if (this !== current) return;
    // A virtual timeline runs far ahead of the audio clock, and a replay played faster
    // than recorded would run the notes into one another: their notes are noted, not played.
    if (this.run.speed !== 1) {
      if (tracing) hooks.sounds.push({ hz, first, count: samples.length, rate: speaker.sampleRate(), at: null });
      return;
    }
    speaker.schedule(hz, samples, first);
  }

  inheritedKeys() {
    return this.inherited;
  }

  recordingByte(byte) {
    this.run.recordingByte(byte);
  }

  replayPosition(entry, nowUs) {
    this.run.replay.entry = entry;
    this.run.replay.nowUs = nowUs;
  }

  replayReport(message) {
    this.run.report = message;
  }

  // RunProgram: the next program is loaded and compiled while this one still runs, so
  // a program that cannot start is reported by the one that called it.
  async prepare(name, keys) {
    try {
      const loaded = await loadProgram(name);
      this.next = { name, keys, loaded };
      return '';
    } catch (error) {
      // Kept for "Try again", with the screen as it was before the report.
      this.wanted = { name, keys, screen: keepScreen() };
      return error.message;
    }
  }

  ended(status) {
    this.run.ended(this, status);
  }
}

function setIcon(rgba, size) {
  const canvas = document.createElement('canvas');
  canvas.width = size;
  canvas.height = size;
  canvas.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(rgba), size, size), 0, 0);
  const link = document.createElement('link');
  link.rel = 'icon';
  link.href = canvas.toDataURL('image/png');
  document.head.appendChild(link);
}

// --- A run: the stage programs from the first one to the end of the game ----------------

let current = null;  // the session of the running program
let lastRun = null;  // the run that played last, for its recording
let failedRun = null;  // a run whose hand-over failed: { run, session } for "Try again"
// How long after a program starts the page fetches the one that usually follows it.
const kWarmUpMs = 2000;

function fail(text, retry = null) {
  setPaused(false);
  current = null;
  failedRun = retry;
  hooks.state = 'failed';
  showNotice(text, { again: true, retry: retry !== null, foot: true });
  if (!touch) (retry ? retryButton : againButton).focus({ preventScroll: true });
}

class Run {
  // `replay`: the recording to play, { bytes, name }; none for a game played here.
  // `clip`: the clip to make of it, { fromUs, toUs (negative: to the end), done }.
  constructor(replay = null, clip = null) {
    this.startMs = performance.now();
    this.started = new Date();
    this.clockStartUs = parseClock(params.get('clock')) ?? localDayUs();
    // The timeline: real time from the run's start, scaled by the speed (a replay's
    // choice), or virtual (speed Infinity), moving only where the program waits. A
    // pause holds it.
    this.speed = virtualTime ? Infinity : 1;
    this.anchorMs = this.startMs;
    this.anchorUs = 0;
    this.virtualUs = 0;
    this.pausedAt = -1;
    this.programs = 0;
    this.recordingText = '';
    this.recordingPending = [];
    this.replay = replay && { ...replay, entry: -1, nowUs: 0 };
    this.report = '';
    this.clip = clip && { ...clip, bytes: null, report: '', file: '' };
    if (clip) this.speed = Infinity;
  }

  get paused() {
    return this.pausedAt >= 0;
  }

  nowUs() {
    return this.timelineAt(performance.now());
  }

  // The timeline's time at performance.now() time `ms`.
  timelineAt(ms) {
    if (this.speed === Infinity) return this.virtualUs;
    const at = this.paused ? Math.min(ms, this.pausedAt) : ms;
    return this.anchorUs + (at - this.anchorMs) * 1000 * this.speed;
  }

  // The timeline goes on from its time at `ms`, leaving out the time since.
  resumeFrom(ms) {
    const us = this.timelineAt(ms);
    this.anchorMs = performance.now();
    this.anchorUs = us;
  }

  setSpeed(speed) {
    const us = this.nowUs();
    this.anchorMs = performance.now();
    this.anchorUs = us;
    this.virtualUs = us;
    this.speed = speed;
    // A program asleep until a moment reckoned at the old speed wakes to reckon again.
    if (current && current.run === this && current.wake) current.wake();
  }

  pause(paused) {
    if (paused === this.paused) return;
    if (paused) {
      this.pausedAt = performance.now();
      return;
    }
    this.resumeFrom(this.pausedAt);
    this.pausedAt = -1;
    if (current && current.run === this) current.resume();
  }

  recordingByte(byte) {
    if (byte !== 10) {
      this.recordingPending.push(byte);
      return;
    }
    this.recordingText += new TextDecoder().decode(new Uint8Array(this.recordingPending)) + '\n';
    this.recordingPending = [];
    // The run so far can be saved from its first line on, not only once it has ended.
    if (this === lastRun && saveRecordingButton.disabled) showSaveRecording();
  }

  // `pressed`: key presses the page took in for the previous program that it never
  // took from the page; like keys in the keyboard itself, they reach the next one.
  start(name, keys, loaded, pressed = []) {
    this.programs += 1;
    const session = new Session(this, name, keys);
    session.keys = pressed;
    current = session;
    // A clip's replay leaves the run it was made of the last one played.
    if (!this.clip) lastRun = this;
    failedRun = null;
    showSaveRecording();
    hooks.state = 'running';
    hooks.program = name;
    // The program that usually comes next is fetched and compiled while this one plays,
    // so the hand-over does not wait for the network.
    const following = site.programs[site.programs.indexOf(name) + 1];
    if (following) setTimeout(() => loadProgram(following).catch(() => {}), kWarmUpMs);
    loaded.factory({
      vandrelmoor: session,
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(loaded.wasm, imports).then(receive, (error) => {
          if (current === session) fail(`${name} could not start: ${error.message}`);
        });
        return {};
      },
      print: (line) => console.log(`${name}: ${line}`),
      printErr: (line) => console.warn(`${name}: ${line}`),
      onAbort: (what) => {
        if (current === session) fail(`${name} stopped with an error: ${what}`);
      },
    }).catch((error) => {
      if (current === session) fail(`${name} could not start: ${error.message || error}`);
    });
  }

  wrongProgram(session, name) {
    if (session !== current) return;
    // The module is cut off from the page (fail): it draws, sounds and hears nothing, and
    // its waits never come back.
    session.cut = true;
    fail(`The module sent as ${session.name} is ${name}: the server holds files of another ` +
         'build. Reload the page.');
  }

  ended(session, status) {
    if (session !== current) return;
    session.endedAtMs = performance.now();
    if (status === 0 && session.next) {
      const { name, keys, loaded } = session.next;
      this.start(name, keys, loaded, session.keys);
      return;
    }
    if (this.clip) {
      setPaused(false);
      current = null;
      this.clipEnded(status);
    } else if (this.replay) {
      setPaused(false);
      current = null;
      this.replayEnded(status);
    } else if (status === 0) {
      setPaused(false);
      current = null;
      hooks.state = 'ended';
      showNotice('The game has ended.', { again: true, foot: true });
      if (!touch) againButton.focus({ preventScroll: true });
    } else {
      const reason = session.lastError ? `: ${session.lastError}` : '';
      const handOver = status === 1 && session.wanted;
      fail(`The game stopped${status === 1 ? ' as the next stage program could not start' : ''}${reason}.`,
           handOver ? { run: this, session } : null);
    }
    showSaveRecording();
  }

  // "Try again" after a failed hand-over: the program is fetched again and starts as
  // it would have, with the keys, the timeline and the screen of that moment.
  async retry(session) {
    const { name, keys, screen } = session.wanted;
    hideNotice();
    hooks.state = 'running';
    current = session;  // until the program starts, the keys pressed go where they would
    try {
      const loaded = await loadProgram(name, false, true);
      if (current !== session) return;
      restoreScreen(screen);
      // The wait for the player after the report is no time of the game's.
      this.resumeFrom(session.endedAtMs);
      this.start(name, keys, loaded, session.keys);
    } catch (error) {
      if (current !== session) return;
      fail(`The game stopped as the next stage program could not start: ${error.message}.`,
           { run: this, session });
    }
  }

  // A replay ends as the recorded run did, or where it stopped fitting the program, with
  // the desktop's report.
  // The clip is the GIF the replay's programs wrote, whole even when it stopped short.
  clipEnded(status) {
    const { bytes, report, done } = this.clip;
    const stopped = this.report || (status !== 0 && status !== 3 && status < 128 ?
                                    `the replay stopped with status ${status}` : '');
    hooks.state = 'ended';
    if (!bytes || stopped) {
      hooks.state = 'failed';
      const text = `No clip: ${stopped || report || 'nothing was written'}`;
      showNotice(text, { again: true, foot: true });
      done.reject(new Error(text));
      return;
    }
    const name = this.replay.name.replace(/\.rec$/, '') + '.gif';
    download(new Blob([bytes], { type: 'image/gif' }), name);
    const size = `${Math.max(1, Math.round(bytes.length / 1024))} KB`;
    showNotice(report ? `The clip ${name} (${size}) ends early: ${report}` : `The clip ${name} (${size}) is saved.`,
               { again: true, foot: true });
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    done.resolve({ name, size: bytes.length, report, gif: btoa(text) });
  }

  replayEnded(status) {
    const report = this.report;
    hooks.replay.report = report;
    speedChoice.hidden = true;
    let text = 'The recording has played to its end.';
    hooks.state = 'ended';
    if (report && status === 3) {
      text = `The recording ends here: ${report}`;
    } else if (report) {
      hooks.state = 'failed';
      text = `The replay stopped: ${report}`;
    } else if (status > 128) {
      // The page has no stop signals: the recorded one ends the replay where it came.
      text = `The recorded run was stopped here by signal ${status - 128}; the replay ends with it.`;
    } else if (status !== 0) {
      hooks.state = 'failed';
      text = `The replay stopped with status ${status}.`;
    }
    showNotice(text, { again: true, foot: true });
  }
}

// The recording waiting to be played by the next run: from ?replay=, a file opened or
// dropped; none for a game.
let pendingReplay = null;

// The first program a recording's sections name, or nothing.
function replayProgram(bytes) {
  const match = /^[ \t]*program[ \t]+(\S+)/m.exec(new TextDecoder().decode(bytes));
  return match ? match[1] : null;
}

// `event`: the gesture that starts the run, whose moment it notes.
async function startRun(event) {
  hooks.startedAt = event ? event.timeStamp : performance.now();
  hideNotice();
  speaker.unlock();
  hooks.state = 'running';
  if (params.has('clock') && parseClock(params.get('clock')) === null) {
    fail(`?clock=${params.get('clock')} is not seconds since midnight (0 to below 86400, e.g. 43200 or 86399.9)`);
    return;
  }
  try {
    const replay = pendingReplay;
    const first = (replay && replayProgram(replay.bytes)) || firstProgram;
    const [loaded] = await Promise.all([loadProgram(first), picturesLoaded]);
    const run = new Run(replay);
    hooks.replay = replay && { name: replay.name, speed: run.speed, report: '' };
    speedChoice.hidden = !replay;
    if (replay) speedChoice.value = String(run.speed);
    againButton.textContent = replay ? 'Watch again' : 'Play again';
    run.start(first, [], loaded);
  } catch (error) {
    fail(`The game could not start: ${error.message}`);
  }
}

function playAgain(event) {
  hooks.state = 'prompt';
  startRun(event);
}

function tryAgain() {
  if (!failedRun) return;
  const { run, session } = failedRun;
  failedRun = null;
  run.retry(session);
}

// --- Pause ------------------------------------------------------------------------------

// Freezes the game where it is, as the window's Pause key does: the timeline stops, the
// tune holds, no key reaches the game; Pause again goes on exactly there.
function setPaused(paused) {
  if (paused && (hooks.state !== 'running' || !current)) return;
  if (paused === hooks.paused) return;
  hooks.paused = paused;
  pauseButton.setAttribute('aria-pressed', paused ? 'true' : 'false');
  speaker.hold(paused);
  if (current) current.run.pause(paused);
  if (paused) {
    showMessage('Paused \u2014 press Pause to go on', 0);
  } else {
    clearMessage();
  }
}

// --- Input: the keyboard, the on-screen keys, the page's buttons ------------------------

function keyFlags(event, repeat) {
  return (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
         (event.metaKey ? 8 : 0) | (event.getModifierState && event.getModifierState('CapsLock') ? 16 : 0) |
         (repeat ? 32 : 0);
}

// The moment a key went down on the run's timeline: the event's own time stamp, as the
// browser hands a key pressed while the program drew only when the program gives way.
function keyMoment(event) {
  const now = performance.now();
  const stamp = event.timeStamp;
  const at = stamp > now - 10000 && stamp <= now ? stamp : now;
  if (tracing) log(hooks.presses, { code: event.code, at });
  return current.run.timelineAt(at);
}

// A game key from the keyboard or the key row, in whatever state the page is; true when
// the page took it.
function gameKey(code, event, flags) {
  switch (hooks.state) {
    case 'prompt':
      startRun(event);
      return true;
    case 'ended':
    case 'failed':
      if (code !== 'Enter' && code !== 'Space') return false;
      if (failedRun) {
        tryAgain();
      } else {
        playAgain(event);
      }
      return true;
    case 'running':
      if (!current) return false;
      if (code === 'Pause') {
        setPaused(!hooks.paused);
        return true;
      }
      if (hooks.paused) return true;
      current.pushKey({ code, flags, atUs: keyMoment(event) });
      return true;
    default:
      return false;
  }
}

// A focused control of the page (reached with Tab) takes its own Enter and Space.
function onControl() {
  const focused = document.activeElement;
  return focused && focused.tagName === 'BUTTON' && !keyRow.contains(focused);
}

// Browsers let a page sound only from a gesture they count: a key, a mouse button going
// down, a touch or a pen lifted (not its touch going down), a click.
function countedGesture(event) {
  if (event.type === 'pointerdown') return event.pointerType === 'mouse';
  if (event.type === 'pointerup') return event.pointerType !== 'mouse';
  return true;
}

for (const type of ['keydown', 'pointerdown', 'pointerup', 'click']) {
  window.addEventListener(type, (event) => {
    if (event.isTrusted && countedGesture(event) && hooks.state !== 'loading') speaker.unlock();
  }, { capture: true });
}

window.addEventListener('keydown', (event) => {
  const chord = event.ctrlKey || event.altKey || event.metaKey;
  // The browser keeps its own shortcuts (chords, the F-keys: reload, fullscreen,
  // developer tools) and Tab, which moves the focus through the page's controls; the
  // game needs none of them. Chords and F-keys still reach a running game.
  const browsers = chord || /^F\d+$/.test(event.code);
  if (event.code === 'Tab' || event.code === '') return;
  // Ctrl+F8 mutes, as in the window.
  if (event.code === 'F8' && event.ctrlKey && !event.altKey && !event.metaKey) {
    event.preventDefault();
    if (!event.repeat) toggleMute();
    return;
  }
  if ((event.code === 'Enter' || event.code === 'Space') && onControl()) return;
  if (hooks.state !== 'running' && browsers) return;
  if (event.repeat && hooks.state !== 'running') return;
  if (gameKey(event.code, event, keyFlags(event, event.repeat)) && !browsers) event.preventDefault();
});

// The key row: a key goes down as a finger touches it (a mouse's button too); at the
// prompt the run starts only as the finger lifts, the gesture that lets the page sound.
for (const button of keyRow.querySelectorAll('button')) {
  button.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    button.classList.add('down');
    if (hooks.state === 'prompt' && event.pointerType !== 'mouse') return;
    gameKey(button.dataset.code, event, 0);
  });
  button.addEventListener('pointerup', (event) => {
    button.classList.remove('down');
    if (hooks.state === 'prompt' && event.pointerType !== 'mouse') gameKey(button.dataset.code, event, 0);
  });
  for (const type of ['pointercancel', 'pointerleave']) {
    button.addEventListener(type, () => button.classList.remove('down'));
  }
}

box.addEventListener('pointerdown', (event) => {
  if (hooks.state === 'prompt' && event.pointerType === 'mouse' && event.target !== leaveButton) {
    startRun(event);
  }
});
box.addEventListener('pointerup', (event) => {
  if (hooks.state === 'prompt' && event.pointerType !== 'mouse' && event.target !== leaveButton) {
    startRun(event);
  }
});

againButton.addEventListener('click', (event) => playAgain(event));
retryButton.addEventListener('click', tryAgain);

function toggleMute() {
  speaker.toggleMute();
  showMuted();
  showMessage(speaker.muted ? 'Sound off' : 'Sound on');
}

muteButton.addEventListener('click', toggleMute);

function showMuted() {
  muteButton.setAttribute('aria-pressed', speaker.muted ? 'true' : 'false');
  muteButton.textContent = speaker.muted ? 'Sound on' : 'Mute';
}

pauseButton.addEventListener('click', () => setPaused(!hooks.paused));

function toggleFullscreen() {
  if (document.fullscreenElement) {
    document.exitFullscreen().catch(() => {});
  } else if (document.documentElement.requestFullscreen) {
    document.documentElement.requestFullscreen().catch(() => {});
  }
}

fullscreenButton.addEventListener('click', toggleFullscreen);
leaveButton.addEventListener('click', toggleFullscreen);

shotButton.addEventListener('click', () => {
  const stamp = new Date().toISOString().replace(/[:.]/g, '-');
  const name = `vandrelmoor-${hooks.program || 'screen'}-${stamp}.png`;
  screenCanvas.toBlob((blob) => {
    if (!blob) return;
    download(blob, name);
    showMessage(name);
  }, 'image/png');
});

// --- Session recordings: saving the run's, playing one ---------------------------------

function twoDigits(n) {
  return String(n).padStart(2, '0');
}

function showSaveRecording() {
  saveRecordingButton.disabled = hooks.recording() === '';
  // Beside "Play again" once a run that left a recording has ended.
  saveClipButton.hidden = current !== null || notice.hidden || againButton.hidden || !lastRun ||
                          (!lastRun.replay && !lastRun.recordingText);
}

function stampOf(d) {
  return `${d.getFullYear()}${twoDigits(d.getMonth() + 1)}${twoDigits(d.getDate())}-` +
         `${twoDigits(d.getHours())}${twoDigits(d.getMinutes())}${twoDigits(d.getSeconds())}`;
}

// A clip of the run played last: its recording replayed on the virtual timeline, the
// modules writing the GIF as they go (hosts/clip, the desktop's encoder).
async function makeClip(from, to) {
  const run = lastRun;
  if (current || !run) throw new Error('a clip is made of a run that has ended');
  const replay = run.replay ?
    { bytes: run.replay.bytes, name: run.replay.name } :
    { bytes: new TextEncoder().encode(run.recordingText), name: `vandrelmoor-${stampOf(run.started)}.rec` };
  if (!replayProgram(replay.bytes)) throw new Error('the run left no recording to make a clip of');
  let done;
  const finished = new Promise((resolve, reject) => { done = { resolve, reject }; });
  const first = replayProgram(replay.bytes);
  const loaded = await Promise.all([loadProgram(first), picturesLoaded]).then(([program]) => program);
  const clipRun = new Run(replay, {
    fromUs: Math.max(0, from) * 1e6,
    toUs: to === null || to === undefined ? -1 : to * 1e6,
    done,
  });
  hooks.replay = { name: replay.name, speed: Infinity, report: '' };
  showNotice('Making the clip…', { foot: true });
  clipRun.start(first, [], loaded);
  showSaveRecording();
  return finished;
}

saveClipButton.addEventListener('click', () => {
  makeClip(0, null).catch((error) => showNotice(error.message, { again: true, foot: true }));
});

saveRecordingButton.addEventListener('click', () => {
  const text = hooks.recording();
  const run = lastRun;
  if (!text || !run) return;
  download(new Blob([text], { type: 'text/plain' }), `vandrelmoor-${stampOf(run.started)}.rec`);
});

function download(blob, name) {
  const link = document.createElement('a');
  link.download = name;
  link.href = URL.createObjectURL(blob);
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

// A recording from a file, played at once: the click or the drop is the gesture that lets
// the page sound.
async function watchFile(file, event) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  pendingReplay = { bytes, name: file.name };
  // The program playing now is left asleep where it is: nothing of it reaches the page.
  setPaused(false);
  current = null;
  failedRun = null;
  startRun(event);
}

openRecordingButton.addEventListener('click', () => recordingFile.click());
recordingFile.addEventListener('change', (event) => {
  const file = recordingFile.files[0];
  recordingFile.value = '';
  if (file) watchFile(file, event);
});
document.addEventListener('dragover', (event) => {
  if (event.dataTransfer && [...event.dataTransfer.types].includes('Files')) event.preventDefault();
});
document.addEventListener('drop', (event) => {
  const file = event.dataTransfer && event.dataTransfer.files[0];
  if (!file) return;
  event.preventDefault();
  watchFile(file, event);
});

speedChoice.addEventListener('change', () => {
  const speed = Number(speedChoice.value);
  if (current && current.run.replay) current.run.setSpeed(speed);
  if (hooks.replay) hooks.replay.speed = speed;
});

// ?replay=URL: a recording on this site, fetched while the page loads.
async function fetchReplay(address) {
  let url;
  try {
    url = new URL(address, location.href);
  } catch (error) {
    throw new Error(`?replay=${address} is no address`);
  }
  if (url.origin !== location.origin) {
    throw new Error(`?replay=${address} is not on this site: the page plays recordings from its own origin only`);
  }
  const response = await fetch(url, { credentials: 'same-origin' });
  if (!response.ok) throw new Error(`${address} is not on the server (${response.status} ${response.statusText})`.trim());
  const bytes = new Uint8Array(await response.arrayBuffer());
  return { bytes, name: decodeURIComponent(url.pathname.split('/').pop() || address) };
}

// A click leaves no focus on the page's buttons: Space and Enter stay game keys. Tab
// still reaches them.
for (const button of document.querySelectorAll('#bar button, #bar select, #leave')) {
  button.addEventListener('mousedown', (event) => event.preventDefault());
}

keyRow.hidden = !touch;
showMuted();
showSaveRecording();
fitView();

// The first program is loaded while the page waits for the gesture that lets it sound.
hooks.total = [`${firstProgram}.js`, `${firstProgram}.wasm`, ...site.pictures.map((p) => `pictures/${p}`)]
  .reduce((sum, name) => sum + (site.files[name] ? site.files[name].bytes : 0), 0);
countLoaded(0);
(async () => {
  if (params.has('replay')) pendingReplay = await fetchReplay(params.get('replay'));
  const first = (pendingReplay && replayProgram(pendingReplay.bytes)) || firstProgram;
  await Promise.all([loadProgram(first, first === firstProgram), picturesLoaded]);
})().then(
  () => {
    if (hooks.state === 'loading') {
      hooks.state = 'prompt';
      hooks.promptAt = performance.now();
      const what = pendingReplay ? 'watch the recording' : 'start';
      showNotice(touch ? `Tap to ${what}` : `Press a key or click to ${what}`);
      setTimeout(() => speaker.create(), 0);
    }
  },
  (error) => fail(`The game could not start: ${error.message}`));
