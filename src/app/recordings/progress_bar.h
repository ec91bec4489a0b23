// A progress bar on standard error for a long job counted in frames: the
// frames done, frames a second and the time left, redrawn in place at most
// ten times a second. Nothing at all is written when standard error is not
// a terminal, so logs and pipes see only the job's own lines.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

class ProgressBar {
  public:
    // `total`: the frames of the whole job. `enabled`: draw at all (false
    // when standard error is not a terminal: progress_bar_wanted()).
    ProgressBar(uint64_t total, bool enabled);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // `done` frames of the total are done.
    void update(uint64_t done);
    // Takes the bar off the terminal's line (idempotent), so that what is
    // written next starts on a clean line.
    void clear();

  private:
    uint64_t total_;
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_draw_;
};

// True when standard error is a terminal.
bool progress_bar_wanted();

// The bar's line for `done` of `total` frames after `seconds`, fitted into
// `columns` characters, e.g.
//   "[#########           ]  812/1651 frames  2345 fps  0:01 left"
std::string progress_line(uint64_t done, uint64_t total, double seconds, int columns);
