// An animated GIF of 320 x 200 frames written as they come, through giflib:
// every frame's pixels and palette kept exactly (the palette's 6-bit
// components widened as the desktop widens them), each frame stored as the
// rectangle that changed since the one before (its unchanged pixels
// transparent), a frame whose palette changed stored whole, a run of equal
// frames kept as one frame shown for their time together, and the whole
// looping forever.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The time, in hundredths of a second rounded to the nearest, at which the
// n-th frame of a flight ends (frames spaced as the main loop spaces them).
// A GIF frame that covers flight frames a to b (counted from 0, b
// excluded) is shown for gif_centiseconds(b) - gif_centiseconds(a), so the
// rounding never adds up: n frames always last gif_centiseconds(n).
uint64_t gif_centiseconds(uint64_t frames);

struct GifFileType;

class GifWriter {
  public:
    GifWriter() = default;
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // Starts a GIF into the open file `fd` (which stays the caller's).
    // Returns "" or why it can't.
    std::string open(int fd);
    // Adds a frame (64000 bytes of colour indices, 768 bytes of 6-bit
    // palette) shown for `centiseconds`. Returns "" or why the file could
    // not be written; after a failure nothing more is written.
    std::string add_frame(const uint8_t* image, const uint8_t* palette, uint32_t centiseconds);
    // Writes the last frame and the end of the file, and flushes it to
    // `fd`. Returns "" or why it could not.
    std::string finish();

    // Frames in the file: equal frames in a row count once.
    uint32_t frames_written() const {
        return frames_written_;
    }
    uint64_t bytes_written() const {
        return bytes_written_;
    }

  private:
    // giflib's output: into buffer_, written to fd_ a block at a time.
    static int output(GifFileType* gif, const uint8_t* bytes, int length);
    std::string write_pending();
    bool flush_buffer();
    std::string gif_failure(const char* what);

    int fd_ = -1;
    GifFileType* gif_ = nullptr;
    std::string error_;
    // The frame waiting to be written: shown longer while equal frames come.
    bool has_pending_ = false;
    std::vector<uint8_t> pending_image_;
    std::vector<uint8_t> pending_palette_;
    uint32_t pending_centiseconds_ = 0;
    // What the GIF shows after the frames written so far.
    bool has_shown_ = false;
    std::vector<uint8_t> shown_image_;
    std::vector<uint8_t> shown_palette_;
    std::vector<uint8_t> global_palette_;
    std::vector<uint8_t> buffer_;
    std::vector<uint8_t> row_; // a row with its unchanged pixels transparent
    uint32_t frames_written_ = 0;
    uint64_t bytes_written_ = 0;
};
