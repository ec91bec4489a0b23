// The browser backend: the backend contract of backend.h in a web page,
// built to WebAssembly with Emscripten. This is the only file of the program
// that speaks to the browser; the page around it (web/) gives it a canvas
// of 320 x 200 pixels, a text panel for messages, and the program's folder.
//
// The program's waits (the title, the fade, key waits, the frame pacing)
// block, as they do on the desktop: a sleep here unwinds the WebAssembly
// stack back to the browser (Asyncify, emscripten_sleep) and rewinds it
// when the time is up, so the browser runs its events and paints meanwhile.
//
// A shown image is kept here and painted by the page at its next animation
// frame, coloured into RGBA then: at most once a display frame however fast
// the program shows (a --timedemo, a slow display), and not at all in a
// hidden tab. Keys and the mouse
// follow web_input.h.
//
// The lines over the picture (overlay.h: the confirmations, the dock sign)
// go to the page, which draws them on a canvas of their own over the
// picture's, at the display's resolution: the 320 x 200 image stays as it
// is. The window's caption (a flight played for show says so) goes into the
// tab's title. A click on the picture during a replay is a key
// typed at the keyboard for the tap: it ends a flight played for show, as
// any key does, and leaves a --play replay going, as any key but Esc does.
//
// The clock is performance.now(). With ?clock=virtual (for tests) it moves
// only by the program's sleeps, from 0, as the scripted backend's does (the
// sleeps still take their time): what the program draws by the clock (a
// rotor's turn, the bob of a walk) then depends on the frames alone, and a
// frame can be compared with the headless runner's of the same number.
#include "platform/backend.h"
#include "platform/keymap.h"
#include "platform/overlay.h"
#include "platform/platform.h"
#include "platform/tap.h"
#include "platform/web_input.h"
#include "platform/window_image.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// The longest the program may run without giving the browser a turn: input
// and painting wait meanwhile.
constexpr double kLongestRunMs = 50.0;
// How often a text-mode key wait looks for a key.
constexpr unsigned kTextKeyPollMs = 20;

struct WebState {
    bool listening;
    int virtual_clock = -1; // -1 not asked yet, 0 the real clock, 1 virtual
    uint64_t virtual_ns;
    bool window_open;
    double last_yield_ms;
    uint32_t frames_shown;
    // What the program showed last (palette indices, 6-bit palette), and
    // what the canvas shows: a shown image is coloured only when the page
    // paints, at most once a display frame, and only when it changed.
    bool paint_asked;  // the page will call web_paint_image at its next animation frame
    bool have_painted; // painted_image and painted_palette hold what the canvas shows
    // Summed over the frames, from the end of the wait before each to its
    // show: what the frames cost (the page's benchmark reads it).
    double woke_ms;
    double work_ms;
    uint32_t work_frames;
    uint8_t shown_image[kImageBytes];
    uint8_t shown_palette[768];
    uint8_t painted_image[kImageBytes];
    uint8_t painted_palette[768];
    uint32_t rgba[kImageBytes]; // the painted image coloured, as the canvas takes it
    // Keys typed while no picture is shown, for backend_text_read_key.
    int text_keys[16];
    int text_key_count;
    std::string caption; // what the tab's title says after the name
    uint32_t overlay_version; // of the lines over the picture the page has
};

WebState web;

const char* const kCanvas = "#screen";

// clang-format off
// The page's hooks (web/page.js): quorvelt.showPicture(open), paint(ptr),
// writeText(text), toggleFullscreen(), waitingForKey(waiting),
// setCaption(caption), setOverlay(segments).
EM_JS(void, page_show_picture, (int open), {
    Module.quorvelt.showPicture(open !== 0);
});
EM_JS(void, page_paint, (), {
    Module.quorvelt.paint();
});
EM_JS(void, page_write_text, (const char* text, size_t length), {
    var s = "";
    for (var i = 0; i < length; ++i) {
        s += String.fromCharCode(HEAPU8[text + i]);
    }
    Module.quorvelt.writeText(s);
});
EM_JS(void, page_toggle_fullscreen, (), {
    Module.quorvelt.toggleFullscreen();
});
EM_JS(int, page_virtual_clock, (), {
    return Module.quorvelt.virtualClock ? 1 : 0;
});
EM_JS(void, page_waiting_for_key, (int waiting), {
    Module.quorvelt.waitingForKey(waiting !== 0);
});
EM_JS(void, page_set_caption, (const char* caption), {
    var s = "";
    for (var i = caption; HEAPU8[i] !== 0; ++i) {
        s += String.fromCharCode(HEAPU8[i]);
    }
    Module.quorvelt.setCaption(s);
});
// Segments, boxes and marks of four floats each (x1, y1, x2, y2) in image
// coordinates.
EM_JS(void, page_set_overlay,
      (const float* segments, size_t count, const float* boxes, size_t box_count,
       const float* marks, size_t mark_count),
      {
          Module.quorvelt.setOverlay(
              HEAPF32.slice(segments >> 2, (segments >> 2) + 4 * count),
              HEAPF32.slice(boxes >> 2, (boxes >> 2) + 4 * box_count),
              HEAPF32.slice(marks >> 2, (marks >> 2) + 4 * mark_count));
      });
// A turn for the browser without the few milliseconds a timer of 0 costs.
EM_ASYNC_JS(void, page_yield, (), {
    await new Promise(function(resume) {
        var channel = new MessageChannel();
        channel.port1.onmessage = function() { resume(); };
        channel.port2.postMessage(0);
    });
});
// clang-format on

unsigned modifiers_of(const EmscriptenKeyboardEvent& e) {
    unsigned modifiers = 0;
    if (e.shiftKey) {
        modifiers |= kModShift;
    }
    if (e.ctrlKey) {
        modifiers |= kModCtrl;
    }
    if (e.altKey) {
        modifiers |= kModAlt;
    }
    return modifiers;
}

// A key typed at the text panel: its character, as a terminal gives it.
int text_key_code(const EmscriptenKeyboardEvent& e) {
    if (std::strcmp(e.code, "Enter") == 0 || std::strcmp(e.code, "NumpadEnter") == 0) {
        return 13;
    }
    if (std::strcmp(e.code, "Escape") == 0) {
        return 27;
    }
    if (std::strcmp(e.code, "Backspace") == 0) {
        return 8;
    }
    const unsigned char first = static_cast<unsigned char>(e.key[0]);
    if (first != 0 && e.key[1] == 0 && first < 128) {
        return first;
    }
    return 0;
}

EM_BOOL on_key_down(int, const EmscriptenKeyboardEvent* e, void*) {
    if (e->metaKey) {
        return EM_FALSE; // the system's and the browser's shortcuts
    }
    if (!web.window_open) {
        const int key = text_key_code(*e);
        if (key != 0 && web.text_key_count < 16) {
            web.text_keys[web.text_key_count++] = key;
        }
        return EM_FALSE;
    }
    switch (web_key_down(e->code, e->repeat != 0, modifiers_of(*e), emscripten_get_now())) {
    case kWebKeyTaken:
        return EM_TRUE;
    case kWebKeyFullscreen:
        page_toggle_fullscreen();
        return EM_TRUE;
    case kWebKeyFreeMouse:
        emscripten_exit_pointerlock();
        return EM_TRUE;
    case kWebKeyBrowserEsc:
    case kWebKeyIgnored:
        break;
    }
    return EM_FALSE;
}

EM_BOOL on_key_up(int, const EmscriptenKeyboardEvent* e, void*) {
    return web_key_up(e->code) && web.window_open ? EM_TRUE : EM_FALSE;
}

EM_BOOL on_mouse_down(int, const EmscriptenMouseEvent* e, void*) {
    if (!web.window_open) {
        return EM_FALSE;
    }
    if (tap::mode() == tap::Mode::kReplay) {
        web_queue_keystroke(' ', 0x39); // Space, as the keyboard gives it
    }
    if (web_mouse_down(e->button)) {
        emscripten_request_pointerlock(kCanvas, EM_FALSE);
    }
    return EM_TRUE;
}

EM_BOOL on_mouse_up(int, const EmscriptenMouseEvent* e, void*) {
    web_mouse_up(e->button);
    return EM_FALSE;
}

EM_BOOL on_mouse_move(int, const EmscriptenMouseEvent* e, void*) {
    web_mouse_move(static_cast<int32_t>(e->movementX), static_cast<int32_t>(e->movementY));
    return EM_FALSE;
}

EM_BOOL on_pointer_lock(int, const EmscriptenPointerlockChangeEvent* e, void*) {
    web_pointer_lock_changed(e->isActive != 0, emscripten_get_now());
    return EM_FALSE;
}

EM_BOOL on_blur(int, const EmscriptenFocusEvent*, void*) {
    web_focus_lost();
    return EM_FALSE;
}

void listen() {
    if (web.listening) {
        return;
    }
    web.listening = true;
    reset_web_input();
    const char* doc = EMSCRIPTEN_EVENT_TARGET_DOCUMENT;
    emscripten_set_keydown_callback(doc, nullptr, EM_TRUE, on_key_down);
    emscripten_set_keyup_callback(doc, nullptr, EM_TRUE, on_key_up);
    emscripten_set_mousedown_callback(kCanvas, nullptr, EM_TRUE, on_mouse_down);
    emscripten_set_mouseup_callback(doc, nullptr, EM_TRUE, on_mouse_up);
    emscripten_set_mousemove_callback(doc, nullptr, EM_TRUE, on_mouse_move);
    emscripten_set_pointerlockchange_callback(doc, nullptr, EM_TRUE, on_pointer_lock);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, on_blur);
    web.last_yield_ms = emscripten_get_now();
}

bool virtual_clock() {
    if (web.virtual_clock < 0) {
        web.virtual_clock = page_virtual_clock();
    }
    return web.virtual_clock != 0;
}

void yield_to_browser() {
    page_yield();
    web.last_yield_ms = emscripten_get_now();
    web.woke_ms = web.last_yield_ms;
}

} // namespace

// For the page and its tests: the last image shown (palette indices), its
// palette (6-bit components) and the count of frames shown.
extern "C" {
EMSCRIPTEN_KEEPALIVE const uint8_t* web_shown_image() {
    return web.shown_image;
}
EMSCRIPTEN_KEEPALIVE const uint8_t* web_shown_palette() {
    return web.shown_palette;
}
// The page's animation frame: the last image shown, coloured into RGBA
// (bytes R, G, B, A), or null when the canvas shows it already (a still
// picture, docked or walking without moving, is painted once).
EMSCRIPTEN_KEEPALIVE const uint32_t* web_paint_image() {
    web.paint_asked = false;
    if (web.have_painted && std::memcmp(web.painted_image, web.shown_image, kImageBytes) == 0 &&
        std::memcmp(web.painted_palette, web.shown_palette, sizeof web.shown_palette) == 0) {
        return nullptr;
    }
    web.have_painted = true;
    std::memcpy(web.painted_image, web.shown_image, kImageBytes);
    std::memcpy(web.painted_palette, web.shown_palette, sizeof web.painted_palette);
    // Little-endian 0xAABBGGRR.
    uint32_t colour[256];
    for (int i = 0; i < 256; ++i) {
        const uint32_t r = widen_component(web.shown_palette[3 * i + 0]);
        const uint32_t g = widen_component(web.shown_palette[3 * i + 1]);
        const uint32_t b = widen_component(web.shown_palette[3 * i + 2]);
        colour[i] = 0xFF000000u | (b << 16) | (g << 8) | r;
    }
    for (int i = 0; i < kImageBytes; ++i) {
        web.rgba[i] = colour[web.shown_image[i]];
    }
    return web.rgba;
}
EMSCRIPTEN_KEEPALIVE uint32_t web_frames_shown() {
    return web.frames_shown;
}
// Milliseconds the frames took from the end of the wait before each to its
// show, and how many frames that is.
EMSCRIPTEN_KEEPALIVE double web_frame_work_ms() {
    return web.work_ms;
}
EMSCRIPTEN_KEEPALIVE uint32_t web_frame_work_count() {
    return web.work_frames;
}
}

void backend_open_window() {
    listen();
    if (!web.window_open) {
        web.window_open = true;
        page_show_picture(1);
    }
}

void backend_close_window() {
    if (web.window_open) {
        web.window_open = false;
        emscripten_exit_pointerlock();
        page_show_picture(0);
    }
}

void backend_show(const uint8_t* image, const uint8_t* palette, bool is_frame) {
    if (window_overlay.caption != web.caption) {
        web.caption = window_overlay.caption;
        page_set_caption(web.caption.c_str());
    }
    if (window_overlay.version != web.overlay_version) {
        web.overlay_version = window_overlay.version;
        static_assert(sizeof(OverlaySegment) == 4 * sizeof(float), "four floats a segment");
        static_assert(sizeof(OverlayBox) == 4 * sizeof(float), "four floats a box");
        page_set_overlay(reinterpret_cast<const float*>(window_overlay.segments.data()),
                         window_overlay.segments.size(),
                         reinterpret_cast<const float*>(window_overlay.backings.data()),
                         window_overlay.backings.size(),
                         reinterpret_cast<const float*>(window_overlay.marks.data()),
                         window_overlay.marks.size());
    }
    std::memcpy(web.shown_image, image, kImageBytes);
    std::memcpy(web.shown_palette, palette, sizeof web.shown_palette);
    if (!web.paint_asked) {
        web.paint_asked = true;
        page_paint();
    }
    if (is_frame) {
        ++web.frames_shown;
        if (web.woke_ms > 0.0) {
            web.work_ms += emscripten_get_now() - web.woke_ms;
            ++web.work_frames;
            web.woke_ms = 0.0;
        }
        // A program that computes frame after frame without a wait (a slow
        // machine: no time left to sleep) still lets the page breathe.
        if (emscripten_get_now() - web.last_yield_ms > kLongestRunMs) {
            yield_to_browser();
        }
    }
}

bool backend_poll_events() {
    listen();
    // Events come in while the program sleeps; what they did to the
    // keyboard waits for this poll.
    web_apply_input();
    return false;
}

// The page offers no definition viewer: its wheel scrolls the page.
int32_t backend_read_wheel() {
    return 0;
}

void backend_read_mouse(int32_t* dx, int32_t* dy, uint8_t* buttons) {
    web_take_mouse(dx, dy, buttons);
}

uint64_t backend_clock_ns() {
    if (virtual_clock()) {
        return web.virtual_ns;
    }
    // performance.now(), in milliseconds since the page began.
    return static_cast<uint64_t>(emscripten_get_now() * 1000000.0);
}

void backend_sleep_ns(uint64_t ns) {
    if (virtual_clock()) {
        web.virtual_ns += ns;
    }
    // Timers count whole milliseconds; a shorter sleep is one turn of the
    // browser's event loop.
    const uint64_t ms = (ns + 999999u) / 1000000u;
    if (ms == 0) {
        yield_to_browser();
        return;
    }
    emscripten_sleep(static_cast<unsigned>(ms));
    web.last_yield_ms = emscripten_get_now();
    web.woke_ms = web.last_yield_ms;
}

void backend_write_text(const char* text, size_t length) {
    page_write_text(text, length);
}

int backend_text_read_key() {
    // The text panel is the terminal: wait for a key typed at it.
    listen();
    web.text_key_count = 0;
    page_waiting_for_key(1);
    while (web.text_key_count == 0) {
        emscripten_sleep(kTextKeyPollMs);
    }
    page_waiting_for_key(0);
    const int key = web.text_keys[0];
    web.text_key_count = 0;
    return key;
}

uint64_t backend_free_memory() {
    // The most a 32-bit WebAssembly memory can grow to.
    return 2147483648ull;
}

const char* backend_own_file() {
    return nullptr;
}

uint8_t backend_lock_flags() {
    // A page learns the lock states only from key events.
    return 0;
}
