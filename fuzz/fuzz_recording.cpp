// Any bytes as a flight recording. The reader must refuse or accept them
// without a crash, a hang or more memory than the bytes call for; a
// recording it accepts is replayed (--force --fast, the program's files
// being other than the recorded ones) on the sample universe for at most
// kFrameLimit frames, and must end.
//
// The first byte tells two kinds of input apart. Even: the rest is a file
// as it is. Odd: the rest is records without the file's framing; the target
// puts the first record (the header, if the fuzzer kept it one) in a chunk
// of its own and the others in a second chunk, each with its right check,
// behind the magic and version, so that the fuzzer reaches the records and
// the segments past the checks it cannot forge.
#include "fuzz_support.h"
#include "harness/scratch_dir.h"
#include "harness/universe.h"

#include "app/recordings/flight_recording.h"
#include "app/program/options.h"
#include "app/recordings/recording_format.h"
#include "platform/byte_coding.h"
#include "platform/platform_scripted.h"
#include "platform/tap.h"

#include <xxhash.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kFrameLimit = 300;

std::set<std::string> universe_files;

void put_chunk(std::vector<uint8_t>* file, const uint8_t* data, size_t size) {
    bytecode::put_varint(*file, size);
    file->insert(file->end(), data, data + size);
    bytecode::put_fixed(*file, static_cast<uint32_t>(XXH3_64bits(data, size)), 4);
}

// The records `data` framed as a recording file.
std::vector<uint8_t> framed(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file(recording::kMagic, recording::kMagic + 4);
    bytecode::put_fixed(file, recording::kFormatVersion, 2);
    bytecode::put_fixed(file, 0, 2);
    bytecode::ByteReader in(data, size);
    in.u8();
    const uint64_t length = in.varint();
    size_t first = size;
    if (in.ok() && length <= in.remaining()) {
        first = in.position() + static_cast<size_t>(length);
    }
    if (first > 0) {
        put_chunk(&file, data, first);
    }
    if (first < size) {
        put_chunk(&file, data + first, size - first);
    }
    return file;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::enter_work_dir("recording");
    universe_files = harness::copy_universe();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::vector<uint8_t> bytes = (data[0] & 1) == 0
                                           ? std::vector<uint8_t>(data + 1, data + size)
                                           : framed(data + 1, size - 1);
    recording::Recording r;
    const std::string reason = recording::read_recording(bytes, &r);
    if (!reason.empty() || !r.has_startup) {
        return 0;
    }
    // Every span the reader gives lies in the bytes.
    for (const recording::Frame& frame : r.frames) {
        if (frame.segment.at > r.bytes.size() ||
            frame.segment.size > r.bytes.size() - frame.segment.at) {
            std::fprintf(stderr, "a frame's segment lies outside the recording\n");
            std::abort();
        }
    }
    harness::clear_current_directory(universe_files);
    fuzz_support::write_bytes("fuzz.qrf", bytes.data(), bytes.size());
    scripted::reset();
    scripted::set_frame_limit(kFrameLimit);
    scripted::start_run();
    Options options;
    options.action = Options::Action::kPlay;
    options.recording = "fuzz.qrf";
    options.force = true;
    options.fast = true;
    options.keep_going = (data[0] & 2) != 0;
    run_flight(options);
    if (tap::mode() != tap::Mode::kPassThrough) {
        std::fprintf(stderr, "the replay left the tap replaying\n");
        std::abort();
    }
    return 0;
}
