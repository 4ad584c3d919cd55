// SPDX-License-Identifier: MIT
// What the page gives the program (web/host_lib.js, which hands each call to page.js).
// Every function returns at once except web_sync_save and web_yield, which sleep
// (Asyncify) and let the browser run.
#pragma once

#include <cstdint>

extern "C" {
// Retrace `pass` begins. `rgba` is the new picture (320x200, 4 bytes a pixel), or null
// when it has not changed since the last one.
void web_present(const uint8_t* rgba, uint32_t pass);

// Bits of the page's state: 1 hidden (another tab, a minimised window), 2 has the focus, 4
// covered by the page's own (the settings, or the keys on a phone).
int web_page_state();

// The oldest key event from the keyboard: -1 for none, else its bits: 1 pressed (0
// released), 2 a repeat. Its KeyboardEvent.code and its label (what it types unshifted,
// or empty) are written NUL-terminated to `code` and `label`, cut to `size` bytes.
int web_take_key(char* code, char* label, int size);

// The oldest press or release of an on-screen control: -1 for none, 1 pressed, 0 let go
// of. The control's name (as the controller bindings name them) goes to `control`.
int web_take_touch(char* control, int size);

// Writes the pads with the standard mapping, at most `pads`, each as 1 + 17 + 2 + 4
// numbers (index; buttons 0 to 16 pressed as 0 or 1; the triggers' values; the axes), and
// returns how many.
int web_read_gamepads(double* out, int pads);

// Settings the player saved on the page since the last call (TOML; the first call gives
// those stored): a string from malloc for the caller to free, or null.
char* web_take_settings();

// The oldest saved game waiting to be put in the PC's current directory: bytes from malloc
// for the caller to free, their number in `size`, where they come from in `origin` (a
// SaveOrigin) and what to call them in `name` (a file's name, cut to `nameSize` bytes);
// null when none is waiting. web_save_file_taken answers whether it was put in place (1)
// or refused (0).
uint8_t* web_take_save_file(int* size, int* origin, char* name, int nameSize);
void web_save_file_taken(int taken);

// Writes the saved game in the PC's current directory to the browser's storage and sleeps
// until it is there, refused, or past the time limit: 0 kept; -1 not kept, the browser's
// reason written to `reason` (cut to `size` bytes).
int web_sync_save(char* reason, int size);
// Gives the browser a turn (a task of its own) before going on.
void web_yield();

// The page's layout: 1 for whole multiples of the picture only.
void web_set_integer_scaling(int on);
// The default settings text, for the page's settings panel.
void web_offer_default_settings(const char* toml);
// The controls for the legend beside the picture: the JSON of webControlsJson.
void web_set_controls(const char* json);
// A key or a control bound to one of the host's actions was pressed (1) or let go of (0):
// `action` in HostAction's order (0 help, 1 fullscreen, 2 screenshot, 3 save-state, ...).
void web_host_action(int action, int pressed);
// The save state slots (web/state_slots.js). A key or control bound to a state action was
// pressed (`action` in HostAction's order); the page chooses the slot, and queues a save
// or a load of it.
void web_state_action(int action);
// The oldest state request of the page: -1 for none, 0 save, 1 load, 2 upload (a file the
// player gave, its bytes from malloc for the caller to free in `bytes`, their number in
// `size`, the file's name in `name`, cut to `nameSize` bytes); its slot in `slot`.
int web_take_state_request(int* slot, uint8_t** bytes, int* size, char* name, int nameSize);
// The state file a slot holds: bytes from malloc for the caller to free, their number in
// `size`; null when it holds none.
uint8_t* web_slot_state(int slot, int* size);
// Keeps a state file in a slot, with its thumbnail (160x100, 4 bytes a pixel) and frame;
// the page stores it in the browser's storage in its own time and says if it cannot.
void web_keep_state(int slot, const uint8_t* bytes, int size, const uint8_t* rgba, uint32_t frame);
// Shows the slot over the picture for a few seconds, with a note ("loaded", "not loaded").
void web_show_slot(int slot, const char* note);
// How the picture is enlarged: 0 sharp, 1 nearest, 2 crt (PictureFilter's order).
void web_set_filter(int filter);
// While the player's name is picked: what to say about picking it with a gamepad and with
// the on-screen controls (each has a letter of its own); both empty when no name is
// picked, the gamepad's also when there is no gamepad.
void web_set_picker(const char* pad, const char* touch);
// 1 while the game stands still because the page is hidden or has lost the focus.
void web_set_paused(int paused);
// A line for the player: 0 news, 1 a warning.
void web_report(int kind, const char* text);

// 1 when the page asks for the game's state (for tests of play with real key events);
// web_set_state answers with the JSON of --dump-state.
int web_state_requested();
void web_set_state(const char* json);

// The scenario's state dump (the JSON of --dump-state), the timedemo's result line.
void web_set_dump(const char* json);
void web_set_timedemo(const char* text);
// The program has ended: its exit text (the text it wrote, or the error) and exit code.
void web_ended(const char* text, int code);
}
