// A video of 320 x 200 frames written as they come, through FFmpeg's
// libraries: each frame scaled with nearest-neighbour pixels to the video's
// size, at the flight's frame rate (one frame every kFrameSpacingNs), coded
// as VP9 in WebM or as H.264 in MP4 (VP8 and MPEG-4 part 2 where the
// libraries lack those encoders).
#pragma once

#include <cstdint>
#include <string>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

enum class VideoKind { kWebm, kMp4 };

class VideoWriter {
  public:
    VideoWriter() = default;
    ~VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // Starts a video of `width` x `height` (both even) into the open,
    // seekable file `fd` (which stays the caller's). Returns "" or why it
    // can't.
    std::string open(int fd, VideoKind kind, int width, int height);
    // Adds a frame: 64000 bytes of colour indices, 768 bytes of 6-bit
    // palette. Returns "" or why it could not be coded or written; after a
    // failure nothing more is written.
    std::string add_frame(const uint8_t* image, const uint8_t* palette);
    // Codes what the encoder holds back, writes the end of the file and
    // flushes it to `fd`. Returns "" or why it could not.
    std::string finish();

    // The encoder's name ("libvpx-vp9", "libx264", ...).
    const std::string& codec_name() const {
        return codec_name_;
    }
    uint32_t frames_written() const {
        return frames_;
    }

  private:
    static int write_packet(void* opaque, uint8_t* data, int size);
    static int64_t seek(void* opaque, int64_t offset, int whence);
    std::string fail(const std::string& what, int code);
    // Writes every packet the encoder has ready.
    std::string drain();
    void release();

    int fd_ = -1;
    std::string error_;
    std::string codec_name_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVStream* stream_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* scaler_ = nullptr;
    uint8_t* io_buffer_ = nullptr;
    bool header_written_ = false;
    uint32_t frames_ = 0;
};
