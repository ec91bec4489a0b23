// The session: what lasts from the program's launch to its end, across
// every reset_program_state. The player's settings (with the F8 switch of
// the confirmations), the holds a flight played for show puts on the file
// writes, the text output and the window, and the attract mode's wait at
// the title. Each field's meaning belongs to the module that reads it; the
// fields live here, in the lowest layer that can hold them all, so that a
// reset of the program leaves them alone and one reset_session puts them
// all back.
//
// A flight played for show never changes the session: it keeps a copy
// (KeptSession) and puts it back however the flight ends.
#pragma once

#include "platform/settings.h"

#include <csignal>
#include <cstdint>

struct Session {
    // The desktop program's settings, read once at start
    // (app/program/settings_options.h). settings.confirmations is also the
    // switch F8 turns (app/program/confirmations.h).
    Settings settings;

    // While set, write_file_atomic, write_file_start_atomic and
    // create_file_exclusive (platform/files.h) write nothing and fail as on
    // a disk that can't be written.
    bool file_writes_held = false;
    // While set, out_printf and the fatal-error routine (platform/system.h)
    // print nothing.
    bool text_output_held = false;
    // While set, out_printf prints nothing but the fatal-error routine still
    // does: the program started again after a flight played for show does
    // not tell its loading a second time. Its first title frame
    // (app/recordings/attract.cpp) and any return to text mode
    // (platform/platform.h) let go of it.
    bool startup_text_held = false;
    // While set, set_text_mode (platform/platform.h) leaves the window open
    // for the next start of the program in it.
    bool window_held = false;

    // How the desktop program answers a signal that asks it to end (SIGINT,
    // SIGTERM, SIGHUP). Its handler reads these (platform_sdl.cpp), hence
    // their type. Usually the program ends as Esc does at its next look at
    // the input, or within a second when it is too busy to look, or at once
    // on a second signal.
    //
    // While set, a command that never looks at the input (check, sheet)
    // ends at once by the signal, as a command of the shell does.
    volatile sig_atomic_t signals_end_at_once = 0;
    // While set (a recording is being written), there is no second's
    // deadline: the program ends at its next look however long the frame
    // takes, so that what it writes is finished.
    volatile sig_atomic_t quit_deadline_held = 0;
    // The exit code when a second signal (or the deadline) ends the program
    // at once, before it could end in order.
    volatile sig_atomic_t cut_short_code = 0;

    // Called once every title frame while set, before the frame is drawn
    // (world/title.h); it may leave the title by throwing. The desktop
    // program's attract mode sets it (app/recordings/attract.cpp).
    void (*title_frame_hook)() = nullptr;
    // The attract mode's wait at the title, on the backend's clock: started
    // at the first title frame (at since_ns), over after wait_ns.
    bool title_wait_started = false;
    uint64_t title_wait_since_ns = 0;
    uint64_t title_wait_ns = 0;
};

extern Session user_session;

// The session of a program just launched: the settings' defaults, nothing
// held, no title hook. The program calls it once at launch, and every test
// that resets the program state calls it with that reset.
void reset_session();

// Keeps a copy of the session while it lives and puts it back when it goes
// out of scope, by a return or an exception: what happens meanwhile (a
// hold put on, a setting switched by a key) does not outlast it.
class KeptSession {
  public:
    KeptSession() : kept_(user_session) {}
    ~KeptSession() {
        user_session = kept_;
    }
    KeptSession(const KeptSession&) = delete;
    KeptSession& operator=(const KeptSession&) = delete;

  private:
    Session kept_;
};
