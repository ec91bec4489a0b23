// The desktop backend's game controllers, plugged in before or while the
// program runs: their buttons and sticks become keystrokes and mouse motion
// through controller_map.cpp (which knows nothing of SDL), handed on as the
// keyboard's and the mouse's are.
#include "platform/backend.h"
#include "platform/controller_map.h"
#include "platform/platform_sdl.h"
#include "platform/session.h"
#include "platform/settings.h"

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// The game controllers open now, and what their buttons and sticks do.
struct SdlControllers {
    std::vector<SDL_GameController*> controllers;
    ControllerMap pad;
};

SdlControllers pads;

// SDL's controller numbering is the one controller_map.h takes.
constexpr bool same_number(int sdl_value, int pad_value) {
    return sdl_value == pad_value;
}
static_assert(same_number(SDL_CONTROLLER_BUTTON_A, kPadA) &&
                  same_number(SDL_CONTROLLER_BUTTON_START, kPadStart) &&
                  same_number(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kPadLeftShoulder) &&
                  same_number(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kPadDpadRight),
              "controller buttons");
static_assert(same_number(SDL_CONTROLLER_AXIS_LEFTX, kPadLeftX) &&
                  same_number(SDL_CONTROLLER_AXIS_LEFTY, kPadLeftY) &&
                  same_number(SDL_CONTROLLER_AXIS_TRIGGERLEFT, kPadTriggerLeft) &&
                  same_number(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, kPadTriggerRight),
              "controller axes");

// Passes on what the controllers gave, as the keyboard and mouse pass
// theirs; a keystroke only into an empty key buffer (pad_hand_on).
void pass_pad_output(PadOutput& out) {
    pad_hand_on(pads.pad, !platform_keystroke_waiting(), out);
    for (const PadKeystroke& key : out.keys) {
        platform_push_keystroke(key.character, key.scan);
    }
    sdl_add_motion(out.dx, out.dy);
    out = PadOutput{};
}

void controller_added(int device_index) {
    SDL_GameController* pad = SDL_GameControllerOpen(device_index);
    if (pad == nullptr) {
        std::fprintf(stderr, "QUORVELT: can't use game controller %d: %s\n", device_index,
                     SDL_GetError());
        return;
    }
    for (SDL_GameController* open : pads.controllers) {
        if (open == pad) {
            return; // already open: SDL counts the opens, one close is enough
        }
    }
    pads.controllers.push_back(pad);
}

// A controller pulled out: nothing it held stays held (a button held on
// another one must be pressed again to repeat).
void controller_removed(SDL_JoystickID id) {
    for (size_t i = 0; i < pads.controllers.size(); ++i) {
        SDL_Joystick* stick = SDL_GameControllerGetJoystick(pads.controllers[i]);
        if (stick != nullptr && SDL_JoystickInstanceID(stick) == id) {
            SDL_GameControllerClose(pads.controllers[i]);
            pads.controllers.erase(pads.controllers.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    pad_release_all(pads.pad);
}

} // namespace

bool sdl_controller_event(const SDL_Event& event) {
    PadOutput out;
    const uint64_t now = backend_clock_ns();
    switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
        controller_added(event.cdevice.which);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        controller_removed(event.cdevice.which);
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        pad_button(pads.pad, event.cbutton.button, event.type == SDL_CONTROLLERBUTTONDOWN, now,
                   out);
        break;
    case SDL_CONTROLLERAXISMOTION:
        pad_axis(pads.pad, event.caxis.axis, event.caxis.value, now, out);
        break;
    default:
        return false;
    }
    pass_pad_output(out);
    return true;
}

void sdl_controller_tick(uint64_t now) {
    PadOutput out;
    pad_tick(pads.pad, now, out);
    pass_pad_output(out);
}

void sdl_tune_controllers() {
    pads.pad.tuning.dead_zone = user_session.settings.pad_dead_zone;
    pads.pad.tuning.sensitivity = user_session.settings.pad_sensitivity;
}