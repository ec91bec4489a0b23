// The desktop backend's window: opening and closing it at its place and
// size from the settings (kept there when it closes), the 320 x 200 image
// at 4:3 (QUORVELT_ASPECT=square or the settings: square pixels) with
// nearest-neighbour scaling and black bars, through a streaming texture or,
// where the graphics are drawn in software, straight into the window's
// surface row by row, and the overlay's lines over the picture.
#include "base/exit.h"
#include "platform/backend.h"
#include "platform/overlay.h"
#include "platform/platform.h"
#include "platform/platform_sdl.h"
#include "platform/session.h"
#include "platform/settings.h"
#include "platform/window_image.h"

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// The window and what it shows.
struct SdlVideo {
    SDL_Window* window;
    SDL_Renderer* renderer;
    SDL_Texture* texture;
    bool fullscreen;
    bool opened_once; // the settings' full screen is taken at the first open
    bool square_pixels;
    // Without a graphics processor (OpenGL drawn in software, or no
    // renderer but SDL's own software one) the image is scaled here, straight
    // into the window's surface, and only the rows that changed are redrawn
    // and sent: scaling a streaming texture in software costs far more.
    bool use_surface;
    bool surface_stale; // the window's surface must be redrawn whole
    // While the window is minimised or unmapped nobody can see it: shows
    // only keep the image and palette, and the first show after it comes
    // back draws it whole.
    bool missed_show;
    uint8_t shown_image[kImageBytes];
    uint8_t shown_palette[768];
    ChangedRows changed_rows; // what the show being drawn changed
    bool have_image;
    uint32_t surface_colour[256]; // the palette in the surface's pixel format
    WindowScaler scaler;
    std::vector<SDL_Rect> changed; // the window rectangles a show changed
    uint32_t overlay_version;      // of the lines last drawn over the picture
    std::string caption;           // what the window's title says after the name
    // The window as the player last left it, kept in the settings file when
    // the program ends; where it opened, to tell whether it was moved.
    bool place_known;
    WindowPlace place;
    bool opened_known;
    int opened_x;
    int opened_y;
};

SdlVideo video;

// True when SDL runs on a driver that shows nothing (no display was found
// and it fell back to one) although the user did not name it in
// SDL_VIDEODRIVER.
bool fell_back_to_no_display() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr) {
        return false;
    }
    bool shows_nothing = false;
    for (const char* name : {"offscreen", "dummy", "evdev"}) {
        shows_nothing = shows_nothing || SDL_strcasecmp(driver, name) == 0;
    }
    if (!shows_nothing) {
        return false;
    }
    // SDL_VIDEODRIVER may name several drivers, separated by commas.
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const size_t length = std::strlen(driver);
    for (const char* p = asked; p != nullptr && *p != '\0';) {
        const char* comma = std::strchr(p, ',');
        const size_t n = comma != nullptr ? static_cast<size_t>(comma - p) : std::strlen(p);
        if (n == length && SDL_strncasecmp(p, driver, n) == 0) {
            return false;
        }
        p = comma != nullptr ? comma + 1 : nullptr;
    }
    return true;
}

// Notes the window as it is now: full screen or not, and while it is not in
// full screen (where it has the desktop's size) its size, and its place on
// each axis it was moved along since it opened.
void note_window_place() {
    if (video.window == nullptr || !video.place_known) {
        return;
    }
    video.place.fullscreen = video.fullscreen;
    if (video.fullscreen) {
        return;
    }
    int w = 0;
    int h = 0;
    int x = 0;
    int y = 0;
    SDL_GetWindowSize(video.window, &w, &h);
    SDL_GetWindowPosition(video.window, &x, &y);
    video.place.width = w;
    video.place.height = h;
    if (!video.opened_known) {
        return;
    }
    if (x != video.opened_x) {
        video.place.x_set = true;
        video.place.x = x;
    }
    if (y != video.opened_y) {
        video.place.y_set = true;
        video.place.y = y;
    }
}

// Where the window opened, once it is shown in a window (not full screen).
void note_opened_place() {
    if (video.window == nullptr || video.fullscreen || video.opened_known) {
        return;
    }
    SDL_GetWindowPosition(video.window, &video.opened_x, &video.opened_y);
    video.opened_known = true;
}

} // namespace

// A file that can't be written is left as it is.
void sdl_keep_window() {
    try {
        note_window_place();
        if (video.place_known) {
            keep_window_settings(user_session.settings, video.place);
        }
    } catch (...) {
        // Out of memory: the file stays as it was.
    }
}

namespace {

// Where the image goes in a window of out_w x out_h.
SDL_Rect image_rect(int out_w, int out_h) {
    const PixelRect place = image_place(out_w, out_h, video.square_pixels);
    return SDL_Rect{place.x, place.y, place.w, place.h};
}

// Draws the changed parts of the shown image (all of it when `changed` is
// null) into the window's surface and sends what changed to the screen. A
// stale surface (new, resized, uncovered) is redrawn whole, black bars
// included.
void draw_surface_rows(const ChangedRows* changed) {
    SDL_Surface* surface = SDL_GetWindowSurface(video.window);
    if (surface == nullptr || surface->format->BytesPerPixel != 4 || !video.have_image) {
        return;
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        return;
    }
    const bool whole_window = video.surface_stale;
    if (whole_window) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        changed = nullptr;
    }
    const WindowPixels window{static_cast<uint32_t*>(surface->pixels), surface->pitch, surface->w,
                              surface->h};
    const PixelRect place = image_place(surface->w, surface->h, video.square_pixels);
    const std::vector<PixelRect>& rects =
        video.scaler.draw(video.shown_image, video.surface_colour, changed, window, place);
    if (!window_overlay.segments.empty() || !window_overlay.marks.empty()) {
        const auto map = [surface](OverlayColour c) {
            return SDL_MapRGB(surface->format, c.r, c.g, c.b);
        };
        draw_overlay_pixels(
            window_overlay, window, place,
            OverlayPixels{map(kOverlayLine), map(kOverlayBacking), map(kOverlayMark)});
    }
    video.changed.clear();
    for (const PixelRect& r : rects) {
        video.changed.push_back(SDL_Rect{r.x, r.y, r.w, r.h});
    }
    if (SDL_MUSTLOCK(surface)) {
        SDL_UnlockSurface(surface);
    }
    if (whole_window) {
        SDL_UpdateWindowSurface(video.window);
    } else if (!video.changed.empty()) {
        SDL_UpdateWindowSurfaceRects(video.window, video.changed.data(),
                                     static_cast<int>(video.changed.size()));
    }
    video.surface_stale = false;
}

// The palette in the pixel format of the window's surface.
void map_surface_colours() {
    SDL_Surface* surface = SDL_GetWindowSurface(video.window);
    if (surface == nullptr) {
        return;
    }
    for (int i = 0; i < 256; ++i) {
        const uint8_t* c = video.shown_palette + 3 * i;
        video.surface_colour[i] = SDL_MapRGB(surface->format, widen_component(c[0]),
                                             widen_component(c[1]), widen_component(c[2]));
    }
}

// Draws the image into the window, scaled to fit with black bars.
} // namespace

void sdl_render() {
    if (video.use_surface) {
        if (video.window != nullptr) {
            video.surface_stale = true;
            map_surface_colours();
            draw_surface_rows(nullptr);
        }
        return;
    }
    if (video.renderer == nullptr) {
        return;
    }
    int out_w = 0;
    int out_h = 0;
    SDL_GetRendererOutputSize(video.renderer, &out_w, &out_h);
    const SDL_Rect dst = image_rect(out_w, out_h);
    SDL_SetRenderDrawColor(video.renderer, 0, 0, 0, 255);
    SDL_RenderClear(video.renderer);
    SDL_RenderCopy(video.renderer, video.texture, nullptr, &dst);
    const int t = overlay_thickness(dst.w);
    const float sx = static_cast<float>(dst.w) / kScreenWidth;
    const float sy = static_cast<float>(dst.h) / kScreenHeight;
    // Lines `thickness` pixels wide from `offset` up and to the left.
    const auto draw_lines = [&](const std::vector<OverlaySegment>& segments, int thickness,
                                int offset) {
        for (const OverlaySegment& s : segments) {
            for (int oy = 0; oy < thickness; ++oy) {
                for (int ox = 0; ox < thickness; ++ox) {
                    const float ax = static_cast<float>(ox - offset);
                    const float ay = static_cast<float>(oy - offset);
                    SDL_RenderDrawLineF(video.renderer, dst.x + s.x1 * sx + ax,
                                        dst.y + s.y1 * sy + ay, dst.x + s.x2 * sx + ax,
                                        dst.y + s.y2 * sy + ay);
                }
            }
        }
    };
    if (!window_overlay.marks.empty()) {
        SDL_SetRenderDrawColor(video.renderer, kOverlayBacking.r, kOverlayBacking.g,
                               kOverlayBacking.b, 255);
        draw_lines(window_overlay.marks, 2 * t + 2, 1);
        SDL_SetRenderDrawColor(video.renderer, kOverlayMark.r, kOverlayMark.g, kOverlayMark.b, 255);
        draw_lines(window_overlay.marks, 2 * t, 0);
    }
    if (!window_overlay.segments.empty()) {
        const PixelRect place{dst.x, dst.y, dst.w, dst.h};
        SDL_SetRenderDrawColor(video.renderer, kOverlayBacking.r, kOverlayBacking.g,
                               kOverlayBacking.b, 255);
        for (const OverlayBox& box : window_overlay.backings) {
            const PixelRect r = overlay_box_pixels(box, place);
            const SDL_Rect rect{r.x, r.y, r.w, r.h};
            SDL_RenderFillRect(video.renderer, &rect);
        }
        SDL_SetRenderDrawColor(video.renderer, kOverlayLine.r, kOverlayLine.g, kOverlayLine.b, 255);
        draw_lines(window_overlay.segments, t, 0);
    }
    SDL_RenderPresent(video.renderer);
}

// True when OpenGL here is drawn by the processor (Mesa's llvmpipe and
// softpipe, or another software rasteriser): its renderer would then scale
// every frame in software. Asked once, with a small hidden window.
namespace {

bool opengl_in_software() {
    static int answer = -1;
    if (answer >= 0) {
        return answer == 1;
    }
    answer = 0;
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (probe == nullptr) {
        return false;
    }
    if (SDL_GLContext context = SDL_GL_CreateContext(probe)) {
        using GetString = const unsigned char* (*)(unsigned int);
        auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
        constexpr unsigned int kGlRenderer = 0x1F01;
        const char* name = get_string != nullptr
                               ? reinterpret_cast<const char*>(get_string(kGlRenderer))
                               : nullptr;
        if (name != nullptr) {
            for (const char* soft :
                 {"llvmpipe", "softpipe", "Software Rasterizer", "SWR", "swrast"}) {
                if (std::strstr(name, soft) != nullptr) {
                    answer = 1;
                }
            }
        }
        SDL_GL_DeleteContext(context);
    }
    SDL_DestroyWindow(probe);
    return answer == 1;
}

} // namespace

namespace {

// Full screen where no window manager would carry out SDL's request (the
// window would keep its size while SDL draws for the screen's, and leave it
// at the screen's size): a window without borders over the whole display,
// and back to the windowed size and place the player left.
void fill_screen(bool on) {
    if (on) {
        SDL_Rect bounds;
        const int index = SDL_GetWindowDisplayIndex(video.window);
        if (SDL_GetDisplayBounds(index < 0 ? 0 : index, &bounds) != 0) {
            return;
        }
        SDL_SetWindowBordered(video.window, SDL_FALSE);
        SDL_SetWindowPosition(video.window, bounds.x, bounds.y);
        SDL_SetWindowSize(video.window, bounds.w, bounds.h);
        SDL_RaiseWindow(video.window);
        return;
    }
    SDL_SetWindowBordered(video.window, SDL_TRUE);
    SDL_SetWindowSize(video.window, video.place.width, video.place.height);
    SDL_SetWindowPosition(video.window, video.place.x_set ? video.place.x : SDL_WINDOWPOS_CENTERED,
                          video.place.y_set ? video.place.y : SDL_WINDOWPOS_CENTERED);
}

// Puts the open window in full screen or out of it, as video.fullscreen says.
void apply_fullscreen() {
    if (sdl_window_manager_runs()) {
        SDL_SetWindowFullscreen(video.window, video.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    } else {
        fill_screen(video.fullscreen);
    }
}

} // namespace

void sdl_toggle_fullscreen() {
    if (video.window == nullptr) {
        return;
    }
    // The windowed size and place before full screen takes the desktop's.
    note_window_place();
    video.fullscreen = !video.fullscreen;
    apply_fullscreen();
    note_opened_place();
    video.surface_stale = true;
    sdl_render();
}

namespace {

void close_window() {
    if (video.window == nullptr) {
        return;
    }
    sdl_keep_window();
    sdl_input_window_closed();
    if (video.texture != nullptr) {
        SDL_DestroyTexture(video.texture);
    }
    if (video.renderer != nullptr) {
        SDL_DestroyRenderer(video.renderer);
    }
    SDL_DestroyWindow(video.window);
    video.caption.clear();
    video.use_surface = false;
    video.have_image = false;
    video.texture = nullptr;
    video.renderer = nullptr;
    video.window = nullptr;
}

[[noreturn]] void window_failed(const char* what) {
    std::fprintf(stderr, "QUORVELT: can't %s: %s\n", what, SDL_GetError());
    close_window();
    end_program(1);
}
} // namespace

void backend_open_window() {
    const Settings& settings = user_session.settings;
    if (video.window != nullptr) {
        return;
    }
    if (!sdl_init_video()) {
        window_failed("start the video");
    }
    // Without a display SDL may fall back to a driver that shows nothing:
    // the program would wait for keys nobody can give. Only a driver named
    // on purpose (SDL_VIDEODRIVER=dummy) runs without one. Exit code 1, as
    // for a window that can't be opened.
    if (fell_back_to_no_display()) {
        std::fprintf(
            stderr, "no display found: set DISPLAY, or SDL_VIDEODRIVER=dummy to run without one\n");
        end_program(1);
    }
    // Decided before the window exists, so that it is made for its path
    // (the window surface must not be an OpenGL texture drawn in software).
    const bool software_gl = opengl_in_software();
    if (software_gl) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    // --aspect, then QUORVELT_ASPECT, then the settings file.
    const char* aspect = std::getenv("QUORVELT_ASPECT");
    if (settings.flag_aspect != Aspect::kUnset) {
        video.square_pixels = settings.flag_aspect == Aspect::kSquare;
    } else if (aspect != nullptr) {
        video.square_pixels = std::strcmp(aspect, "square") == 0;
    } else {
        video.square_pixels = settings.file_aspect == Aspect::kSquare;
    }
    if (!video.opened_once) {
        // Later opens keep what Alt+Enter made of it.
        video.opened_once = true;
        video.fullscreen = settings.fullscreen;
        video.place = window_place_of(settings);
        video.place_known = true;
    }
    sdl_tune_controllers();
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    // Without a window manager the window opens at its size and is then
    // made to fill the screen.
    const bool fill_after = video.fullscreen && !sdl_window_manager_runs();
    if (video.fullscreen && !fill_after) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    const int x = settings.window_x_set ? settings.window_x : SDL_WINDOWPOS_CENTERED;
    const int y = settings.window_y_set ? settings.window_y : SDL_WINDOWPOS_CENTERED;
    video.window =
        SDL_CreateWindow("QUORVELT", x, y, settings.window_width, settings.window_height, flags);
    if (video.window == nullptr) {
        window_failed("open the window");
    }
    video.opened_known = false;
    if (fill_after) {
        fill_screen(true);
    }
    note_opened_place();
    video.use_surface = software_gl;
    if (!video.use_surface) {
        // Not tied to the display's refresh: the program paces itself.
        video.renderer = SDL_CreateRenderer(video.window, -1, 0);
        SDL_RendererInfo info;
        if (video.renderer != nullptr && SDL_GetRendererInfo(video.renderer, &info) == 0 &&
            (info.flags & SDL_RENDERER_SOFTWARE) != 0) {
            // SDL's own software renderer: the window's surface does better.
            SDL_DestroyRenderer(video.renderer);
            video.renderer = nullptr;
            video.use_surface = true;
        }
    }
    if (video.use_surface) {
        SDL_Surface* surface = SDL_GetWindowSurface(video.window);
        if (surface == nullptr || surface->format->BytesPerPixel != 4) {
            // An unusual surface format: let a renderer deal with it.
            video.use_surface = false;
        }
    }
    if (!video.use_surface) {
        if (video.renderer == nullptr) {
            video.renderer = SDL_CreateRenderer(video.window, -1, 0);
        }
        if (video.renderer == nullptr) {
            video.renderer = SDL_CreateRenderer(video.window, -1, SDL_RENDERER_SOFTWARE);
        }
        if (video.renderer == nullptr) {
            window_failed("draw into the window");
        }
        video.texture = SDL_CreateTexture(video.renderer, SDL_PIXELFORMAT_ARGB8888,
                                          SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
        if (video.texture == nullptr) {
            window_failed("make the screen image");
        }
        SDL_SetTextureScaleMode(video.texture, SDL_ScaleModeNearest);
    }
    video.have_image = false;
    video.surface_stale = true;
    sdl_render();
}

void backend_close_window() {
    close_window();
}

void backend_show(const uint8_t* image, const uint8_t* palette, bool) {
    if (video.window != nullptr &&
        (SDL_GetWindowFlags(video.window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0) {
        // Colouring and scaling an image nobody sees is most of what a
        // frame costs: keep it for when the window comes back (an expose
        // draws what is kept).
        std::memcpy(video.shown_image, image, kImageBytes);
        std::memcpy(video.shown_palette, palette, sizeof video.shown_palette);
        video.have_image = true;
        video.missed_show = true;
        return;
    }
    if (video.missed_show) {
        video.missed_show = false;
        video.surface_stale = true;
    }
    if (video.window != nullptr && window_overlay.caption != video.caption) {
        video.caption = window_overlay.caption;
        const std::string title =
            video.caption.empty() ? std::string("QUORVELT") : "QUORVELT - " + video.caption;
        SDL_SetWindowTitle(video.window, title.c_str());
    }
    if (!window_overlay.segments.empty() || !window_overlay.marks.empty() ||
        window_overlay.version != video.overlay_version) {
        // Lines over the picture cross rows that did not change: redraw all.
        video.overlay_version = window_overlay.version;
        video.surface_stale = true;
    }
    if (video.use_surface) {
        if (video.window == nullptr) {
            return;
        }
        // Only the rows that differ from what the window shows are drawn;
        // a new palette or a fresh surface redraws everything.
        const bool all = video.surface_stale || !video.have_image ||
                         std::memcmp(video.shown_palette, palette, sizeof video.shown_palette) != 0;
        const bool any = all || find_changed_rows(video.shown_image, image, video.changed_rows);
        std::memcpy(video.shown_image, image, kImageBytes);
        video.have_image = true;
        if (all) {
            std::memcpy(video.shown_palette, palette, sizeof video.shown_palette);
            map_surface_colours();
            draw_surface_rows(nullptr);
        } else if (any) {
            draw_surface_rows(&video.changed_rows);
        }
        return;
    }
    if (video.texture == nullptr) {
        return;
    }
    // The palette holds 6-bit components; widen them to 8 bits once per
    // entry, then look every screen byte up.
    uint32_t colour[256];
    for (int i = 0; i < 256; ++i) {
        const uint32_t r = widen_component(palette[3 * i + 0]);
        const uint32_t g = widen_component(palette[3 * i + 1]);
        const uint32_t b = widen_component(palette[3 * i + 2]);
        colour[i] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(video.texture, nullptr, &pixels, &pitch) != 0) {
        return;
    }
    for (int y = 0; y < kScreenHeight; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
        const uint8_t* src = image + y * kScreenWidth;
        for (int x = 0; x < kScreenWidth; ++x) {
            row[x] = colour[src[x]];
        }
    }
    SDL_UnlockTexture(video.texture);
    sdl_render();
}