// The page keeps no settings file and takes no settings flags: its window
// is the canvas, and its words come from the page's ?args=. Its settings are
// the desktop's defaults for what it has (the confirmations on); what it
// takes from the page is the wait of attract mode, from the page's ?attract=N (web/page.js
// reads it: 30 unless given, 0 for never).
#include "app/program/settings_options.h"
#include "platform/session.h"

#include <emscripten.h>

namespace {

// clang-format off
EM_JS(int, page_attract_seconds, (), {
    return Module.quorvelt.attractSeconds | 0;
});
// clang-format on

} // namespace

int load_settings(std::vector<std::string>& words) {
    (void)words;
    // As on the desktop: what a key did is said over the picture (F8 turns
    // it off and on).
    user_session.settings.confirmations = true;
    user_session.settings.attract_seconds = page_attract_seconds();
    return -1;
}

std::string settings_help() {
    return "  (none in the web page; its address takes ?attract=N: after N seconds at the\n"
           "  title without a key, ATTRACT.QRF plays behind it, any key or a click on the\n"
           "  picture returns; 0: never, 30 unless given)\n";
}
