// SPDX-License-Identifier: GPL-2.0-or-later
// The browser host's calls into the page that runs the module (page_library.js). Each
// call forwards to the session object the page gave this module; the page owns the
// canvas, the keyboard, the audio and the hand-over, which outlive one stage program.
// Times are microseconds as doubles: JavaScript numbers carry them exactly.
#pragma once

#include <cstdint>

extern "C" {

// --- Clock ------------------------------------------------------------------------
// The run's timeline: microseconds since the page started the run's first program.
double vm_page_now_us();
// The local time of day, in microseconds since midnight (on a virtual timeline: the
// time of day the run started at plus the timeline's time).
double vm_page_local_day_us();
// 1 when the page runs the game on a virtual timeline: time moves only where the program
// waits, as on the headless host, and keys are taken at idle points only.
int vm_page_virtual();
// On a virtual timeline: the timeline moves on to `until_us` (never back).
void vm_page_advance_us(double until_us);
// Real microseconds on the page's own clock, for pacing the page's work whatever the
// timeline does.
double vm_page_real_us();

// --- Program ------------------------------------------------------------------------
// The program tells the page its name, its title and its icon (size 0: none).
void vm_page_started(const char* name, const char* title, const std::uint8_t* icon_rgba,
                     int icon_size);
// --- Files --------------------------------------------------------------------------
// The size of the page's file `name` (its pictures): the one of that name, else one
// whose name matches it regardless of letter case; -1 when the page has none (a picture
// it could not fetch is not there).
double vm_page_file_size(const char* name);
// Copies up to `count` bytes of that file from `offset` on into `out`; returns how many.
int vm_page_file_read(const char* name, double offset, std::uint8_t* out, int count);
// The trace device's path into `path` (at most `size` bytes); 0 when no trace is wanted.
int vm_page_trace_device(char* path, int size);
// The program has ended with `status`; after a successful vm_page_prepare, the page
// then starts the next program.
void vm_page_ended(int status);

// --- Keys --------------------------------------------------------------------------
// The oldest key press the page has queued, when it went down at or before `before_us`
// on the timeline (negative: any): its KeyboardEvent.code into `code` (at most `size`
// bytes), its modifier bits into `flags` (see web_keys.h) and its moment into `at_us`.
// Returns 0 when there is none.
int vm_page_take_key(double before_us, char* code, int size, int* flags, double* at_us);

// --- Waiting (these suspend the module through Asyncify) ---------------------------
// Sleeps until the timeline reaches `until_us` (negative: no limit) or a key press is
// queued, whichever comes first; at once when one is queued already.
void vm_page_wait(double until_us);
// Lets the browser run its own tasks (input events, painting) and comes straight back.
void vm_page_yield();

// --- Screen and sound -------------------------------------------------------------
// Shows rows `top` to `top + rows - 1` of a width x height frame on the screen at once:
// `rgba` holds those rows, 4 bytes a pixel. A frame of another size than the one shown
// comes whole.
void vm_page_present(const std::uint8_t* rgba, int width, int height, int top, int rows);
// The audio output's sample rate; 0 when the page has no sound.
int vm_page_sample_rate();
// Sounds `count` samples of a tone of `hz` (0: silence) whose first sample is number
// `first_sample` on the timeline (at the page's sample rate).
void vm_page_sound(int hz, const std::int16_t* samples, int count, double first_sample);

// --- Session recordings -------------------------------------------------------------
// The recording device's path into `path` (at most `size` bytes): its writes go to the
// page's recording of the run, kept in memory across the hand-overs. Returns 0 when the
// run is not recorded (a replay). `first` is set to 1 for the run's first program, which
// starts the recording with its header.
int vm_page_recording_device(char* path, int size, int* first);
// A replay: the recording's path in the module's folder into `path`, its name for the
// messages into `name`, and where this program's section begins into `entry` and
// `now_us` (entry negative: the first program, just after the header). Returns 0 when
// the run is no replay.
int vm_page_replay(char* path, int path_size, char* name, int name_size, double* entry,
                   double* now_us);
// The replay hands over with the next section at `entry`, having reached `now_us`.
void vm_page_replay_position(double entry, double now_us);
// A replay stopped before the program's own end (it no longer fits, or the recording
// ends): the one-line report the desktop gives, for the page to show.
void vm_page_replay_report(const char* message);

// A clip of the run: the path of its GIF in the module's folder into `path` (the page has
// put there what the run's earlier programs wrote, unless `first` is set to 1) and the
// stretch of the timeline it covers into `from_us` and `to_us` (negative: to the end).
// Returns 0 when no clip is wanted. The page takes the file when the program has ended.
int vm_page_clip(char* path, int size, double* from_us, double* to_us, int* first);
// The clip stopped short (its bound, a write): the one-line reason.
void vm_page_clip_report(const char* message);

// --- Hand-over -------------------------------------------------------------------------
// The keys the previous program of the run left queued, as character and scan-code
// pairs, into `pairs` (room for `max_keys`); returns how many.
int vm_page_inherited_keys(std::uint8_t* pairs, int max_keys);
// Loads and compiles the stage program `name` so that it can start once this one has
// ended, passing on `count` queued keys (character and scan-code pairs). Returns 1 when
// it is ready; else 0, with the reason from vm_page_error.
int vm_page_prepare(const char* name, const std::uint8_t* pairs, int count);
void vm_page_error(char* reason, int size);
}
