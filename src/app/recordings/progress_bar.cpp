// The export's progress bar.
#include "app/recordings/progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

// Keeps a single status line on standard error, redrawn in place. Each update that is due formats
// the counts through progress_line for the terminal's current width and writes over the former
// line; clear, which the destructor also runs, wipes it. Time runs from construction, so the rate
// and the time left are averages over the whole run.
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

int terminal_columns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return 80;
}

// Writes past stdio's buffers, looping because write may take only part of the text. On failure
// the rest is dropped, since the line is only for show.
void write_stderr(const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data() + at, text.size() - at);
        if (n <= 0) {
            return;
        }
        at += static_cast<size_t>(n);
    }
}

} // namespace

bool progress_bar_wanted() {
    return isatty(STDERR_FILENO) == 1;
}

// With 50 of 200 done in 2 s on 80 columns: 25 fps, 150 / 25 = 6 s left, a tail of 38 characters,
// so a bar 39 wide with 9 filled.
std::string progress_line(uint64_t done, uint64_t total, double seconds, int columns) {
    // Keeps total - done from wrapping round and the filled part within the bar.
    done = std::min(done, total);
    char figures[96];
    const double fps = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    // The count of frames done as wide as the total, so that the line
    // keeps its length as the count grows.
    const int digits = std::snprintf(nullptr, 0, "%llu", static_cast<unsigned long long>(total));
    if (done > 0 && fps > 0) {
        const uint64_t left = static_cast<uint64_t>(static_cast<double>(total - done) / fps + 0.5);
        std::snprintf(figures, sizeof figures, "  %*llu/%llu frames  %5.0f fps  %llu:%02llu left",
                      digits, static_cast<unsigned long long>(done),
                      static_cast<unsigned long long>(total), fps,
                      static_cast<unsigned long long>(left / 60),
                      static_cast<unsigned long long>(left % 60));
    } else {
        std::snprintf(figures, sizeof figures, "  %*llu/%llu frames", digits,
                      static_cast<unsigned long long>(done),
                      static_cast<unsigned long long>(total));
    }
    const std::string tail = figures;
    // The bar takes what the figures leave, between 10 and 40 columns; on a
    // narrow terminal only the figures.
    const int room = columns - 1 - static_cast<int>(tail.size()) - 2;
    // One column stays free so the line can't wrap, which would leave "\r" on the wrong row.
    if (room < 10) {
        return tail.substr(2);
    }
    const int width = std::min(room, 40);
    const int filled =
        total > 0 ? static_cast<int>(static_cast<double>(done) * width / static_cast<double>(total))
                  : 0;
    return "[" + std::string(static_cast<size_t>(filled), '#') +
           std::string(static_cast<size_t>(width - filled), ' ') + "]" + tail;
}

// Setting the last draw one interval back lets the first update draw at once.
ProgressBar::ProgressBar(uint64_t total, bool enabled)
    : total_(total), enabled_(enabled), start_(std::chrono::steady_clock::now()),
      last_draw_(start_ - kRedrawEvery) {}

ProgressBar::~ProgressBar() {
    clear();
}

void ProgressBar::update(uint64_t done) {
    if (!enabled_) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // The final count is drawn however soon it comes.
    if (now - last_draw_ < kRedrawEvery && done < total_) {
        return;
    }
    last_draw_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    // "\033[K" erases what a longer former line left behind.
    write_stderr("\r" + progress_line(done, total_, seconds, terminal_columns()) + "\033[K");
    shown_ = true;
}

void ProgressBar::clear() {
    // A bar that never drew writes nothing here.
    if (shown_) {
        write_stderr("\r\033[K");
        shown_ = false;
    }
}
