// SPDX-License-Identifier: GPL-2.0-or-later
// The module's side of the calls in page.h: each forwards to the session object the page
// handed this module as Module.vandrelmoor (see page/vandrelmoor.js). The page never
// calls into the module: while the module sleeps in a wait, its stack is unwound, so
// everything the page has for it (key presses, the end of a wait) waits in the session
// until the module asks.
mergeInto(LibraryManager.library, {
  vm_page_now_us: function() {
    return Module.vandrelmoor.nowUs();
  },

  vm_page_local_day_us: function() {
    return Module.vandrelmoor.localDayUs();
  },

  vm_page_virtual: function() {
    return Module.vandrelmoor.virtual ? 1 : 0;
  },

  vm_page_advance_us: function(until) {
    Module.vandrelmoor.advance(until);
  },

  vm_page_real_us: function() {
    return performance.now() * 1000;
  },

  vm_page_started: function(name, title, icon, size) {
    const rgba = size > 0 ? HEAPU8.slice(icon, icon + size * size * 4) : null;
    Module.vandrelmoor.started(UTF8ToString(name), UTF8ToString(title), rgba, size);
  },

  vm_page_file_size: function(name) {
    const bytes = Module.vandrelmoor.file(UTF8ToString(name));
    return bytes ? bytes.length : -1;
  },

  vm_page_file_read: function(name, offset, out, count) {
    const bytes = Module.vandrelmoor.file(UTF8ToString(name));
    if (!bytes || offset >= bytes.length) return 0;
    const part = bytes.subarray(offset, Math.min(bytes.length, offset + count));
    HEAPU8.set(part, out);
    return part.length;
  },

  vm_page_trace_device__deps: ['$FS'],
  vm_page_trace_device: function(path, size) {
    const session = Module.vandrelmoor;
    if (!session.traceWanted) return 0;
    // A character device whose writes go to the page, a line at a time.
    const name = 'vandrelmoor-trace';
    const pending = [];
    FS.createDevice('/dev', name, null, function(byte) {
      if (byte === 10) {
        session.traceLine(new TextDecoder().decode(new Uint8Array(pending)));
        pending.length = 0;
      } else {
        pending.push(byte);
      }
    });
    stringToUTF8('/dev/' + name, path, size);
    return 1;
  },

  vm_page_recording_device__deps: ['$FS'],
  vm_page_recording_device: function(path, size, first) {
    const session = Module.vandrelmoor;
    if (!session.recorded) return 0;
    // Its writes go to the run's recording in the page, which outlives this module.
    const name = 'vandrelmoor-recording';
    FS.createDevice('/dev', name, null, function(byte) {
      session.recordingByte(byte);
    });
    stringToUTF8('/dev/' + name, path, size);
    HEAP32[first >> 2] = session.firstOfRun ? 1 : 0;
    return 1;
  },

  vm_page_replay__deps: ['$FS'],
  vm_page_replay: function(path, pathSize, name, nameSize, entry, now) {
    const replay = Module.vandrelmoor.replay;
    if (!replay) return 0;
    const file = '/vandrelmoor-replay.rec';
    FS.writeFile(file, replay.bytes);
    stringToUTF8(file, path, pathSize);
    stringToUTF8(replay.name, name, nameSize);
    HEAPF64[entry >> 3] = replay.entry;
    HEAPF64[now >> 3] = replay.nowUs;
    return 1;
  },

  vm_page_replay_position: function(entry, now) {
    Module.vandrelmoor.replayPosition(entry, now);
  },

  vm_page_replay_report: function(message) {
    Module.vandrelmoor.replayReport(UTF8ToString(message));
  },

  vm_page_clip__deps: ['$FS'],
  vm_page_clip: function(path, size, from, to, first) {
    const clip = Module.vandrelmoor.clip;
    if (!clip) return 0;
    // The GIF goes on from program to program: each module gets what the last one left.
    const file = '/vandrelmoor-clip.gif';
    if (clip.bytes) FS.writeFile(file, clip.bytes);
    stringToUTF8(file, path, size);
    HEAPF64[from >> 3] = clip.fromUs;
    HEAPF64[to >> 3] = clip.toUs;
    HEAP32[first >> 2] = clip.bytes ? 0 : 1;
    clip.file = file;
    return 1;
  },

  vm_page_clip_report: function(message) {
    Module.vandrelmoor.clip.report = UTF8ToString(message);
  },

  vm_page_ended__deps: ['$FS'],
  vm_page_ended: function(status) {
    const clip = Module.vandrelmoor.clip;
    if (clip && clip.file) {
      try {
        clip.bytes = FS.readFile(clip.file);
      } catch (error) {
        clip.report = clip.report || `the clip could not be read back: ${error.message}`;
      }
    }
    Module.vandrelmoor.ended(status);
  },

  vm_page_take_key: function(before, code, size, flags, at) {
    const key = Module.vandrelmoor.takeKey(before);
    if (!key) return 0;
    stringToUTF8(key.code, code, size);
    HEAP32[flags >> 2] = key.flags;
    HEAPF64[at >> 3] = key.atUs;
    return 1;
  },

  vm_page_wait: function(until) {
    return Asyncify.handleAsync(function() {
      return Module.vandrelmoor.waitUntil(until);
    });
  },

  vm_page_yield: function() {
    return Asyncify.handleAsync(function() {
      return Module.vandrelmoor.giveWay();
    });
  },

  vm_page_present: function(rgba, width, height, top, rows) {
    Module.vandrelmoor.present(HEAPU8.subarray(rgba, rgba + width * rows * 4), width, height,
                               top, rows);
  },

  vm_page_sample_rate: function() {
    return Module.vandrelmoor.sampleRate();
  },

  vm_page_sound: function(hz, samples, count, first) {
    Module.vandrelmoor.sound(hz, HEAP16.subarray(samples >> 1, (samples >> 1) + count), first);
  },

  vm_page_inherited_keys: function(pairs, max) {
    const keys = Module.vandrelmoor.inheritedKeys();
    const count = Math.min(keys.length, max);
    for (let i = 0; i < count; ++i) {
      HEAPU8[pairs + 2 * i] = keys[i][0];
      HEAPU8[pairs + 2 * i + 1] = keys[i][1];
    }
    return count;
  },

  vm_page_prepare: function(name, pairs, count) {
    const program = UTF8ToString(name);
    const keys = [];
    for (let i = 0; i < count; ++i) keys.push([HEAPU8[pairs + 2 * i], HEAPU8[pairs + 2 * i + 1]]);
    return Asyncify.handleAsync(function() {
      return Module.vandrelmoor.prepare(program, keys).then(function(reason) {
        Module.vandrelmoor.lastError = reason;
        return reason === '' ? 1 : 0;
      });
    });
  },

  vm_page_error: function(reason, size) {
    stringToUTF8(Module.vandrelmoor.lastError || '', reason, size);
  },
});
