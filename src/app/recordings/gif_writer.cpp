// The animated GIF of an export, through giflib.
#include "app/recordings/gif_writer.h"

#include "app/program/main_loop.h"
#include "platform/platform.h"
#include "platform/window_image.h"

#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Bytes gathered before they go to the file.
constexpr size_t kBufferBytes = size_t{1} << 20;

std::vector<GifColorType> widened(const std::vector<uint8_t>& palette) {
    std::vector<GifColorType> colours(256);
    for (int i = 0; i < 256; ++i) {
        colours[i].Red = widen_component(palette[3 * i]);
        colours[i].Green = widen_component(palette[3 * i + 1]);
        colours[i].Blue = widen_component(palette[3 * i + 2]);
    }
    return colours;
}

// A colour map of giflib's, freed with its owner.
struct ColourMap {
    explicit ColourMap(const std::vector<uint8_t>& palette) {
        const std::vector<GifColorType> colours = widened(palette);
        map = GifMakeMapObject(256, colours.data());
    }
    ~ColourMap() {
        GifFreeMapObject(map);
    }
    ColourMap(const ColourMap&) = delete;
    ColourMap& operator=(const ColourMap&) = delete;
    ColorMapObject* map;
};

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The smallest rectangle that holds every pixel where `a` and `b` differ;
// empty (width 0) when none does.
Rect changed_rect(const uint8_t* a, const uint8_t* b) {
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < kScreenHeight; ++y) {
        if (std::memcmp(a + y * kScreenWidth, b + y * kScreenWidth, kScreenWidth) != 0) {
            if (top < 0) {
                top = y;
            }
            bottom = y;
        }
    }
    if (top < 0) {
        return Rect{};
    }
    int left = kScreenWidth;
    int right = -1;
    for (int y = top; y <= bottom; ++y) {
        const uint8_t* ra = a + y * kScreenWidth;
        const uint8_t* rb = b + y * kScreenWidth;
        int x = 0;
        while (x < left && ra[x] == rb[x]) {
            ++x;
        }
        left = std::min(left, x);
        x = kScreenWidth - 1;
        while (x > right && ra[x] == rb[x]) {
            --x;
        }
        right = std::max(right, x);
    }
    return Rect{left, top, right - left + 1, bottom - top + 1};
}

} // namespace

uint64_t gif_centiseconds(uint64_t frames) {
    // kFrameSpacingNs is 27462701 ns: 1e7 ns a hundredth.
    return (frames * kFrameSpacingNs + 5000000) / 10000000;
}

GifWriter::~GifWriter() {
    if (gif_ != nullptr) {
        int ignored;
        EGifCloseFile(gif_, &ignored);
    }
}

int GifWriter::output(GifFileType* gif, const uint8_t* bytes, int length) {
    GifWriter* self = static_cast<GifWriter*>(gif->UserData);
    self->buffer_.insert(self->buffer_.end(), bytes, bytes + length);
    if (self->buffer_.size() >= kBufferBytes && !self->flush_buffer()) {
        return 0;
    }
    return length;
}

bool GifWriter::flush_buffer() {
    size_t at = 0;
    while (at < buffer_.size()) {
        const ssize_t n = ::write(fd_, buffer_.data() + at, buffer_.size() - at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (error_.empty()) {
                error_ = std::strerror(n < 0 ? errno : EIO);
            }
            buffer_.clear();
            return false;
        }
        at += static_cast<size_t>(n);
    }
    bytes_written_ += buffer_.size();
    buffer_.clear();
    return true;
}

std::string GifWriter::gif_failure(const char* what) {
    if (error_.empty()) {
        error_ = std::string(what) + ": " + GifErrorString(gif_->Error);
    }
    return error_;
}

std::string GifWriter::open(int fd) {
    fd_ = fd;
    int error = 0;
    gif_ = EGifOpen(this, &GifWriter::output, &error);
    if (gif_ == nullptr) {
        error_ = std::string("giflib: ") + GifErrorString(error);
        return error_;
    }
    EGifSetGifVersion(gif_, true);
    buffer_.reserve(kBufferBytes + 4096);
    return "";
}

std::string GifWriter::add_frame(const uint8_t* image, const uint8_t* palette,
                                 uint32_t centiseconds) {
    if (!error_.empty() || gif_ == nullptr) {
        return error_.empty() ? "the GIF is not open" : error_;
    }
    // A frame equal to the one before makes that one last longer (up to the
    // longest delay a GIF frame holds).
    if (has_pending_ && pending_centiseconds_ + centiseconds <= 65535 &&
        std::memcmp(pending_image_.data(), image, kImageBytes) == 0 &&
        std::memcmp(pending_palette_.data(), palette, 768) == 0) {
        pending_centiseconds_ += centiseconds;
        return "";
    }
    if (has_pending_) {
        const std::string error = write_pending();
        if (!error.empty()) {
            return error;
        }
    }
    pending_image_.assign(image, image + kImageBytes);
    pending_palette_.assign(palette, palette + 768);
    pending_centiseconds_ = centiseconds;
    has_pending_ = true;
    return "";
}

std::string GifWriter::write_pending() {
    if (!has_shown_) {
        // The first frame's palette is the file's own; the screen starts
        // with the whole first frame.
        global_palette_ = pending_palette_;
        const ColourMap global(global_palette_);
        if (EGifPutScreenDesc(gif_, kScreenWidth, kScreenHeight, 8, 0, global.map) == GIF_ERROR) {
            return gif_failure("the GIF's screen");
        }
        // Loops for ever.
        static const uint8_t kLoop[3] = {1, 0, 0};
        if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
            EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_ERROR ||
            EGifPutExtensionBlock(gif_, 3, kLoop) == GIF_ERROR ||
            EGifPutExtensionTrailer(gif_) == GIF_ERROR) {
            return gif_failure("the GIF's loop");
        }
    }
    // A new palette changes every pixel on the screen: the frame is written
    // whole. Otherwise only the rectangle that changed.
    const bool new_palette = !has_shown_ || shown_palette_ != pending_palette_;
    Rect rect{0, 0, kScreenWidth, kScreenHeight};
    if (!new_palette) {
        rect = changed_rect(shown_image_.data(), pending_image_.data());
        if (rect.width == 0) {
            // Equal images after a run that reached the longest delay.
            rect = Rect{0, 0, 1, 1};
        }
    }
    // Inside the rectangle, the pixels that did not change are written as
    // a colour index that no changed pixel has, marked transparent: the
    // screen keeps them, and long runs of one index pack small. When every
    // index is among the changed pixels, they are written as they are.
    int transparent = NO_TRANSPARENT_COLOR;
    if (!new_palette) {
        bool used[256] = {};
        for (int y = rect.top; y < rect.top + rect.height; ++y) {
            const uint8_t* now = pending_image_.data() + y * kScreenWidth;
            const uint8_t* was = shown_image_.data() + y * kScreenWidth;
            for (int x = rect.left; x < rect.left + rect.width; ++x) {
                if (now[x] != was[x]) {
                    used[now[x]] = true;
                }
            }
        }
        for (int i = 0; i < 256 && transparent == NO_TRANSPARENT_COLOR; ++i) {
            if (!used[i]) {
                transparent = i;
            }
        }
    }
    GraphicsControlBlock control;
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = static_cast<int>(pending_centiseconds_);
    control.TransparentColor = transparent;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) ==
        GIF_ERROR) {
        return gif_failure("a GIF frame's delay");
    }
    // The file's palette serves every frame that has it; another gets its
    // own.
    const bool local = pending_palette_ != global_palette_;
    const ColourMap own(pending_palette_);
    if (!local && gif_->Image.ColorMap != nullptr) {
        // giflib 5.2 forgets the last frame's own colour map, unfreed, when
        // a frame without one follows.
        GifFreeMapObject(gif_->Image.ColorMap);
        gif_->Image.ColorMap = nullptr;
    }
    if (EGifPutImageDesc(gif_, rect.left, rect.top, rect.width, rect.height, false,
                         local ? own.map : nullptr) == GIF_ERROR) {
        return gif_failure("a GIF frame");
    }
    row_.resize(kScreenWidth);
    for (int y = rect.top; y < rect.top + rect.height; ++y) {
        GifPixelType* row = pending_image_.data() + y * kScreenWidth + rect.left;
        if (transparent != NO_TRANSPARENT_COLOR) {
            const uint8_t* was = shown_image_.data() + y * kScreenWidth + rect.left;
            for (int x = 0; x < rect.width; ++x) {
                row_[x] = row[x] != was[x] ? row[x] : static_cast<uint8_t>(transparent);
            }
            row = row_.data();
        }
        if (EGifPutLine(gif_, row, rect.width) == GIF_ERROR) {
            return gif_failure("a GIF frame's pixels");
        }
    }
    if (!error_.empty()) {
        return error_;
    }
    shown_image_.swap(pending_image_);
    shown_palette_.swap(pending_palette_);
    has_shown_ = true;
    has_pending_ = false;
    ++frames_written_;
    return "";
}

std::string GifWriter::finish() {
    if (gif_ == nullptr) {
        return error_.empty() ? "the GIF is not open" : error_;
    }
    if (error_.empty() && !has_pending_ && !has_shown_) {
        error_ = "no frame to write";
    }
    if (error_.empty() && has_pending_) {
        write_pending();
    }
    int error = 0;
    const int closed = EGifCloseFile(gif_, &error);
    gif_ = nullptr;
    if (closed == GIF_ERROR && error_.empty()) {
        error_ = std::string("the end of the GIF: ") + GifErrorString(error);
    }
    if (error_.empty()) {
        flush_buffer();
    }
    return error_;
}
