// quorvelt export into a video: decoded again with libavformat and
// libavcodec, it holds every frame asked for, at the size asked for and at
// the flight's frame rate, and its first picture looks like the flight's.
#include "export_runs.h"

#include "app/program/main_loop.h"
#include "platform/window_image.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace export_runs;

namespace {

// Exports recorded flights to video files and decodes them again to compare the result with the
// recording. For each case the test replays the flight to keep one frame and its palette, runs the
// export, and passes the output file to decode_video, which fills this struct. Codec, size and
// rate come from the container's stream data, while the frame count and first picture come from
// decoding. The kept frame, scaled and turned into luma by expected_luma, is then compared with
// that picture.
struct DecodedVideo {
    // Empty means the file was opened and decoded; otherwise the fields after it may hold
    // defaults.
    std::string error;
    std::string codec;
    int width = 0;
    int height = 0;
    double rate = 0;     // frames a second, as the container gives it
    double duration = 0; // seconds, the container's
    int frames = 0;      // decoded
    // Row by row without padding, width * height bytes; stays empty when the first picture isn't
    // YUV420P.
    std::vector<uint8_t> first_luma;
};

DecodedVideo decode_video(const std::string& path) {
    DecodedVideo out;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        out.error = "can't open";
        return out;
    }
    avformat_find_stream_info(format, nullptr);
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        out.error = "no video stream";
        avformat_close_input(&format);
        return out;
    }
    AVStream* stream = format->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    // Copies the stream's setup data into the context before it is opened; H.264 in MP4 keeps its
    // parameter sets there, not in the packets.
    avcodec_parameters_to_context(context, stream->codecpar);
    if (codec == nullptr || avcodec_open2(context, codec, nullptr) < 0) {
        out.error = "no decoder";
    }
    out.codec = avcodec_get_name(stream->codecpar->codec_id);
    out.width = stream->codecpar->width;
    out.height = stream->codecpar->height;
    // The average rate has a zero numerator when libavformat doesn't know it, so the stream's base
    // rate stands in.
    out.rate = av_q2d(stream->avg_frame_rate.num != 0 ? stream->avg_frame_rate
                                                      : stream->r_frame_rate);
    // The container's duration counts in AV_TIME_BASE units, microseconds: 1500000 gives 1.5. An
    // unknown duration is negative and becomes 0.
    out.duration = format->duration > 0 ? format->duration / double(AV_TIME_BASE) : 0;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const auto take_frames = [&] {
        // One packet may yield no picture yet, or several, so this takes pictures until the
        // decoder has none ready.
        while (avcodec_receive_frame(context, frame) == 0) {
            if (out.frames == 0 && frame->format == AV_PIX_FMT_YUV420P) {
                for (int y = 0; y < frame->height; ++y) {
                    // linesize can exceed the width because rows are padded, so each row is copied
                    // on its own.
                    const uint8_t* row = frame->data[0] + y * frame->linesize[0];
                    out.first_luma.insert(out.first_luma.end(), row, row + frame->width);
                }
            }
            ++out.frames;
        }
    };
    // After a failed decoder open this loop and the drain are skipped, but the frees below still
    // run.
    while (out.error.empty() && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index) {
            avcodec_send_packet(context, packet);
            take_frames();
        }
        av_packet_unref(packet);
    }
    if (out.error.empty()) {
        // A null packet starts draining: the decoder gives up the pictures it still holds back,
        // without which the count would fall short.
        avcodec_send_packet(context, nullptr);
        take_frames();
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return out;
}

// The luma of BT.601 (studio range) of a flight frame scaled with
// nearest-neighbour to width x height.
std::vector<uint8_t> expected_luma(const uint8_t* image, const uint8_t* palette, int width,
                                   int height) {
    std::vector<uint8_t> luma(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        // Integer division rounds down, so at twice the screen height rows 0 and 1 both read
        // source row 0, and sy stays below kScreenHeight.
        const int sy = y * kScreenHeight / height;
        for (int x = 0; x < width; ++x) {
            const int sx = x * kScreenWidth / width;
            const uint8_t* c = palette + 3 * image[sy * kScreenWidth + sx];
            const double r = widen_component(c[0]);
            const double g = widen_component(c[1]);
            const double b = widen_component(c[2]);
            // The weights add up to 1, so components of 0 give 16 and of 255 give 235; the 0.5
            // makes the cast round to nearest.
            luma[static_cast<size_t>(y) * width + x] =
                static_cast<uint8_t>(16 + (219.0 / 255.0) * (0.299 * r + 0.587 * g + 0.114 * b) +
                                     0.5);
        }
    }
    return luma;
}

TEST(ExportVideo, DecodesToTheFramesSizeAndRateAskedFor) {
    // args[1] is the output file, opened again by name after the export. from and to must agree
    // with the options in args, as the expected count and picture are worked out from them.
    static const struct {
        const char* name;
        std::vector<std::string> args;
        const char* codec;
        int width, height;
        uint32_t from, to;
    } kCases[] = {
        {"WebM, the default size", {"ATTRACT.QRF", "out.webm", "--to", "150"}, "vp9", 960, 720,
         1, 150},
        {"MP4 at 640x480", {"ATTRACT.QRF", "out.mp4", "--size", "640x480", "--to", "150"},
         "h264", 640, 480, 1, 150},
        {"WebM at 1280x960, a stretch",
         {"ATTRACT.QRF", "out.webm", "--size", "1280x960", "--from", "801", "--to", "880"},
         "vp9", 1280, 960, 801, 880},
        {"MP4 of the whole flight", {"ATTRACT.QRF", "out.mp4", "--size", "320x240"}, "h264", 320,
         240, 1, 1651},
    };
    const double rate = 1e9 / kFrameSpacingNs;
    for (const auto& row : kCases) {
        SCOPED_TRACE(row.name);
        UniverseDir dir;
        // The flight's frame at `from`, as a replay shows it.
        std::vector<uint8_t> image;
        std::vector<uint8_t> palette;
        ASSERT_EQ(replay_frames("ATTRACT.QRF",
                                [&](uint32_t k, const uint8_t* i, const uint8_t* p) {
                                    if (k == row.from) {
                                        // Copied because the comparison happens after the replay
                                        // has returned. If the replay never reaches this frame,
                                        // image stays empty and the size check below stops the
                                        // test.
                                        image.assign(i, i + kImageBytes);
                                        palette.assign(p, p + 768);
                                    }
                                }),
                  0);
        ASSERT_EQ(image.size(), static_cast<size_t>(kImageBytes));
        std::string output;
        ASSERT_EQ(run_export(row.args, &output), 0) << output;
        const DecodedVideo video = decode_video(row.args[1]);
        ASSERT_EQ(video.error, "");
        EXPECT_EQ(video.codec, row.codec);
        EXPECT_EQ(video.width, row.width);
        EXPECT_EQ(video.height, row.height);
        // Both ends count: 801 to 880 is 80 frames.
        const int frames = static_cast<int>(row.to - row.from + 1);
        EXPECT_EQ(video.frames, frames);
        EXPECT_NEAR(video.rate, rate, rate * 0.005);
        EXPECT_NEAR(video.duration, frames / rate, 0.1);
        // The first picture is the flight's, scaled: its luma differs from
        // the exact one by about a level on average (the coding's loss; red
        // and blue swapped give six).
        ASSERT_EQ(video.first_luma.size(), static_cast<size_t>(row.width) * row.height);
        const std::vector<uint8_t> want =
            expected_luma(image.data(), palette.data(), row.width, row.height);
        double error = 0;
        for (size_t i = 0; i < want.size(); ++i) {
            error += std::abs(int(want[i]) - int(video.first_luma[i]));
        }
        EXPECT_LT(error / want.size(), 3.0);
        EXPECT_EQ(leftovers(row.args[1]), std::vector<std::string>{row.args[1]});
    }
}

} // namespace
