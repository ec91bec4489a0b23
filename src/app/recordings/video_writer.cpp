// The video of an export, through libavcodec, libavformat and libswscale.
#include "app/recordings/video_writer.h"

#include "app/program/main_loop.h"
#include "platform/platform.h"
#include "platform/window_image.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Turns pictures of palette indices into a WebM or MP4 video on a descriptor the caller has
// opened. open sets up muxer, encoder, output callbacks and scaler, and writes the container's
// header; add_frame converts one picture, sends it to the encoder and drains the finished packets
// into the muxer; finish empties the encoder and writes the trailer. The muxer's bytes reach the
// descriptor through write_packet and seek. The first error stays in error_ and makes later calls
// to add_frame and finish return it.
constexpr int kIoBufferBytes = 1 << 16;

// A keyframe about every four seconds, so that a player can seek.
constexpr int kKeyframeEvery = 146;

// The encoders tried for each kind, best first, with their settings: a
// quality that keeps the glow's thin lines, at more than three times real
// time on one core for a busy flight at 960 x 720.
struct EncoderChoice {
    const char* name;
    const char* options; // key=value pairs for av_dict_parse_string
};
// With VP9, b=0 leaves the quality to crf alone; VP8 takes b as the ceiling on the bit rate that
// crf may use.
constexpr EncoderChoice kWebmEncoders[] = {
    {"libvpx-vp9", "deadline=realtime:cpu-used=8:crf=36:b=0:lag-in-frames=0:row-mt=1:tile-columns=2"},
    {"libvpx", "deadline=realtime:cpu-used=8:crf=8:b=4000000"},
};
constexpr EncoderChoice kMp4Encoders[] = {
    {"libx264", "preset=superfast:crf=20"},
    {"mpeg4", "qscale=3"},
};

// The processors this process may run on (taskset, a container's share),
// up to eight: threads beyond them only take turns.
int encoder_threads() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // If the system can't tell, one thread is used. With 12 processors allowed the result is 8,
    // with 3 it is 3.
    const int available =
        sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return std::max(1, std::min(8, available));
}

std::string av_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof text);
    return text;
}

} // namespace

VideoWriter::~VideoWriter() {
    release();
}

// Works after an open that stopped at any step, since the frees accept null, and a second call
// finds nothing left. The output context goes before format_, which does not free a custom one
// itself. The stream belongs to format_, and the descriptor is not closed here.
void VideoWriter::release() {
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    if (format_ != nullptr) {
        if (format_->pb != nullptr) {
            // The context's buffer may have been replaced: free the one it
            // holds now.
            av_freep(&format_->pb->buffer);
            avio_context_free(&format_->pb);
            // This buffer went with the output context; clearing the pointer keeps the last line
            // from freeing it twice. That line matters when open got the buffer but no context to
            // hold it.
            io_buffer_ = nullptr;
        }
        avformat_free_context(format_);
        format_ = nullptr;
    }
    av_freep(&io_buffer_);
}

// libavformat calls this to empty its buffer. write may take less than asked: of 65536 bytes it
// may take 40000, and the next turn goes on from there. The system's own reason is stored in
// error_ first, so that fail keeps it in place of a more general one.
int VideoWriter::write_packet(void* opaque, uint8_t* data, int size) {
    VideoWriter* self = static_cast<VideoWriter*>(opaque);
    int at = 0;
    while (at < size) {
        const ssize_t n = ::write(self->fd_, data + at, static_cast<size_t>(size - at));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so EIO stands for it; going on would risk looping
            // for ever.
            const int error = n < 0 ? errno : EIO;
            if (self->error_.empty()) {
                self->error_ = std::strerror(error);
            }
            return AVERROR(error);
        }
        at += static_cast<int>(n);
    }
    return size;
}

int64_t VideoWriter::seek(void* opaque, int64_t offset, int whence) {
    VideoWriter* self = static_cast<VideoWriter*>(opaque);
    // A question about the file's size, not a move: the position must stay where it is.
    if (whence == AVSEEK_SIZE) {
        struct stat st;
        return fstat(self->fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
    }
    // AVSEEK_FORCE is a flag of libavformat's that lseek doesn't know. The MP4 muxer goes back to
    // fill in sizes, so the descriptor must be seekable.
    const off_t at = lseek(self->fd_, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}

// Returns the first error, which need not be `what`: on a full disk write_packet has already
// stored the system's text, and that is returned. A code of 0 means that there is no library error
// to add.
std::string VideoWriter::fail(const std::string& what, int code) {
    if (error_.empty()) {
        error_ = what + (code != 0 ? ": " + av_text(code) : "");
    }
    return error_;
}

// On failure, what has been allocated stays until release, and header_written_ stays false, so
// add_frame and finish refuse to work.
std::string VideoWriter::open(int fd, VideoKind kind, int width, int height) {
    fd_ = fd;
    // The libraries' notes (the encoder's settings and figures) are not
    // for the user; their errors are.
    av_log_set_level(AV_LOG_ERROR);
    const char* muxer = kind == VideoKind::kWebm ? "webm" : "mp4";
    int code = avformat_alloc_output_context2(&format_, nullptr, muxer, nullptr);
    if (code < 0 || format_ == nullptr) {
        return fail(std::string("no ") + muxer + " muxer in libavformat", code);
    }
    const AVCodec* codec = nullptr;
    const char* options = "";
    const auto choose = [&](const EncoderChoice* first, const EncoderChoice* end) {
        // Only an encoder's presence in the library counts: if the chosen one then fails to open,
        // the next is not tried.
        for (const EncoderChoice* c = first; c != end && codec == nullptr; ++c) {
            codec = avcodec_find_encoder_by_name(c->name);
            options = c->options;
        }
    };
    if (kind == VideoKind::kWebm) {
        choose(std::begin(kWebmEncoders), std::end(kWebmEncoders));
    } else {
        choose(std::begin(kMp4Encoders), std::end(kMp4Encoders));
    }
    if (codec == nullptr) {
        return fail(std::string("libavcodec has no encoder for ") + muxer, 0);
    }
    codec_name_ = codec->name;
    codec_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (codec_ == nullptr || frame_ == nullptr || packet_ == nullptr) {
        return fail("out of memory", 0);
    }
    codec_->width = width;
    codec_->height = height;
    // Colour is kept at half the resolution in both directions; libx264 accepts this only for an
    // even width and height.
    codec_->pix_fmt = AV_PIX_FMT_YUV420P;
    // One frame every kFrameSpacingNs nanoseconds, exactly.
    codec_->time_base = AVRational{static_cast<int>(kFrameSpacingNs), 1000000000};
    codec_->framerate = AVRational{1000000000, static_cast<int>(kFrameSpacingNs)};
    codec_->gop_size = kKeyframeEvery;
    codec_->thread_count = encoder_threads();
    codec_->sample_aspect_ratio = AVRational{1, 1};
    // What swscale's conversion from RGB gives.
    codec_->color_range = AVCOL_RANGE_MPEG;
    codec_->colorspace = AVCOL_SPC_SMPTE170M;
    codec_->color_primaries = AVCOL_PRI_SMPTE170M;
    codec_->color_trc = AVCOL_TRC_SMPTE170M;
    // A fixed quantiser of 3, given in the encoder's lambda units: FF_QP2LAMBDA is 118, so
    // global_quality is 354.
    if (std::strcmp(codec->name, "mpeg4") == 0) {
        codec_->flags |= AV_CODEC_FLAG_QSCALE;
        codec_->global_quality = FF_QP2LAMBDA * 3;
    }
    // MP4 keeps the codec's setup data once in its header instead of in the keyframes. The encoder
    // must know this before it is opened.
    if ((format_->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    AVDictionary* settings = nullptr;
    av_dict_parse_string(&settings, options, "=", ":", 0);
    if (codec_->thread_count == 1 && std::strcmp(codec->name, "libvpx-vp9") == 0) {
        // Tiles and row threads let VP9 share a frame among threads; with one
        // they only cost (about 6 % of the time of a busy flight).
        av_dict_set(&settings, "row-mt", "0", 0);
        av_dict_set(&settings, "tile-columns", "0", 0);
    }
    // The quality of mpeg4 is already set in the context's fields above.
    if (std::strcmp(codec->name, "mpeg4") == 0) {
        av_dict_free(&settings);
    }
    // Options the encoder doesn't know are left in the dictionary without an error, so a misspelt
    // one goes unnoticed.
    code = avcodec_open2(codec_, codec, &settings);
    av_dict_free(&settings);
    if (code < 0) {
        return fail(std::string("the encoder ") + codec->name, code);
    }
    stream_ = avformat_new_stream(format_, nullptr);
    if (stream_ == nullptr) {
        return fail("out of memory", 0);
    }
    // Only a wish: avformat_write_header may choose another time base, which is why drain converts
    // the timestamps.
    stream_->time_base = codec_->time_base;
    stream_->avg_frame_rate = codec_->framerate;
    // Must follow avcodec_open2, which fills in the setup data copied here.
    code = avcodec_parameters_from_context(stream_->codecpar, codec_);
    if (code < 0) {
        return fail("the video stream", code);
    }
    io_buffer_ = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
    if (io_buffer_ == nullptr) {
        return fail("out of memory", 0);
    }
    // The callbacks get `this`, so the object must stay at its address while the video is being
    // written.
    format_->pb = avio_alloc_context(io_buffer_, kIoBufferBytes, 1, this, nullptr,
                                     &VideoWriter::write_packet, &VideoWriter::seek);
    if (format_->pb == nullptr) {
        return fail("out of memory", 0);
    }
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    frame_->format = AV_PIX_FMT_YUV420P;
    frame_->width = width;
    frame_->height = height;
    code = av_frame_get_buffer(frame_, 0);
    if (code < 0) {
        return fail("a video frame", code);
    }
    // Nearest-neighbour: every pixel of the video takes one pixel of the
    // picture, so the pixels stay sharp.
    scaler_ = sws_getContext(kScreenWidth, kScreenHeight, AV_PIX_FMT_PAL8, width, height,
                             AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
    if (scaler_ == nullptr) {
        return fail("no scaler from 320 x 200 to that size", 0);
    }
    code = avformat_write_header(format_, nullptr);
    if (code < 0) {
        return fail("the video's header", code);
    }
    header_written_ = true;
    return "";
}

// One frame sent may give no packet or several, so this reads until the encoder wants more input
// (EAGAIN) or, after finish has sent the null frame, has no more (EOF). Both are success.
std::string VideoWriter::drain() {
    for (;;) {
        const int code = avcodec_receive_packet(codec_, packet_);
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) {
            return "";
        }
        if (code < 0) {
            return fail("coding a frame", code);
        }
        av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        // Takes over the packet's data and leaves the packet blank, so it can be used again
        // without an unref.
        const int written = av_interleaved_write_frame(format_, packet_);
        if (written < 0) {
            return fail("writing the video", written);
        }
    }
}

// `image` holds kScreenWidth x kScreenHeight palette indices without gaps between rows, `palette`
// 256 triples of red, green and blue.
std::string VideoWriter::add_frame(const uint8_t* image, const uint8_t* palette) {
    if (!error_.empty() || !header_written_) {
        return error_.empty() ? "the video is not open" : error_;
    }
    // The encoder may still hold the buffer of the frame sent before; in that case this gives
    // frame_ a new one, so the earlier picture isn't overwritten.
    int code = av_frame_make_writable(frame_);
    if (code < 0) {
        return fail("a video frame", code);
    }
    // The palette as swscale takes it: 32-bit ARGB words in the machine's
    // order.
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) {
        // Components that widen to 255, 0 and 0 give 0xFFFF0000, an opaque red.
        colours[i] = 0xFF000000u | uint32_t{widen_component(palette[3 * i])} << 16 |
                     uint32_t{widen_component(palette[3 * i + 1])} << 8 |
                     uint32_t{widen_component(palette[3 * i + 2])};
    }
    const uint8_t* planes[4] = {image, reinterpret_cast<const uint8_t*>(colours), nullptr, nullptr};
    const int strides[4] = {kScreenWidth, 0, 0, 0};
    sws_scale(scaler_, planes, strides, 0, kScreenHeight, frame_->data, frame_->linesize);
    // The time base is one frame, so the frame's number is its timestamp. It rises only once the
    // encoder has taken the frame.
    frame_->pts = frames_;
    code = avcodec_send_frame(codec_, frame_);
    if (code < 0) {
        return fail("coding a frame", code);
    }
    ++frames_;
    return drain();
}

std::string VideoWriter::finish() {
    if (!error_.empty() || !header_written_) {
        return error_.empty() ? "the video is not open" : error_;
    }
    if (frames_ == 0) {
        return fail("no frame to write", 0);
    }
    // A null frame tells the encoder that no more will come; it then hands out what it held back
    // and accepts no further frames.
    int code = avcodec_send_frame(codec_, nullptr);
    if (code < 0) {
        return fail("coding the last frames", code);
    }
    const std::string error = drain();
    if (!error.empty()) {
        return error;
    }
    // Only after the last packet: the MP4 muxer writes its index here, without which the file
    // can't be played.
    code = av_write_trailer(format_);
    if (code < 0) {
        return fail("the end of the video", code);
    }
    // The last bytes may still be in the output buffer, so a full disk may show only now; the
    // error must be read after the flush.
    avio_flush(format_->pb);
    if (format_->pb->error < 0) {
        return fail("writing the video", format_->pb->error);
    }
    return error_;
}
