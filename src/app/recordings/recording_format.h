// The flight recording file (.QRF): what a run took from outside, with
// checksums of the state it reached, little-endian throughout.
//
//     file       magic "QRF" 0x1A, u16 format version (2; 1 is read
//                too), u16 0,
//                then chunks
//     chunk      varint length L, L bytes of records, u32 check (the low 32
//                bits of the XXH3-64 hash of the L bytes)
//     record     kind byte, varint length, that many bytes
//
// The first chunk holds the header record alone; the others follow as the
// flight goes, one about every second, so that a recording cut off by a
// kill is readable up to its last whole chunk. The records, in order:
//
//     H header     the program's words, and each file of the directory the
//                  run could read (PIXELS.DEF, situations, panoramas, notes)
//                  with its size and XXH3-128 hash
//     S start-up   what the run took from outside before its first frame
//                  (a tap segment, platform/tap.cpp)
//     F frame      u16 check of the frame's image and palette, then the tap
//                  segment of the frame
//     P position   (version 2, after each frame) the viewer's x, y, z at
//                  the frame's end, each an IEEE f32; what --ghost draws
//     C checkpoint after every 35th frame: hashes of the state (below)
//     T tail       the tap segment from the last frame to the end
//     C            the checkpoint of the state at the end
//     E end        zigzag exit code, varint frame count
//
// A checkpoint: varint frame, varint pixel count, varint object count, u64
// hash of the situation's bytes (world/situation.h), u32 hash of the
// viewer's block, u32 of the flight's blocks, u64 of the presented image
// and palette; then a 16-bit hash per pixel and per object, each list coded
// against the checkpoint before as groups of a varint run of entries that
// did not change and a varint run that did, followed by their hashes.
#pragma once

#include "platform/files.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace recording {

constexpr uint8_t kMagic[4] = {'Q', 'R', 'F', 0x1A};
constexpr uint16_t kFormatVersion = 2;
// The oldest version read: version 1 has no position records.
constexpr uint16_t kOldestFormatVersion = 1;
constexpr uint32_t kCheckpointEvery = 35;
// The largest chunk a reader takes, and the largest file.
constexpr size_t kMaxChunk = size_t{1} << 24;
constexpr size_t kMaxFile = size_t{1} << 30;

enum RecordKind : uint8_t {
    kHeaderRecord = 'H',
    kStartupRecord = 'S',
    kFrameRecord = 'F',
    kPositionRecord = 'P',
    kCheckpointRecord = 'C',
    kTailRecord = 'T',
    kEndRecord = 'E',
};

// A file of the directory the run could read, as it was at the start.
struct InputFile {
    std::string name;
    uint64_t size = 0;
    uint64_t hash_high = 0; // XXH3-128
    uint64_t hash_low = 0;
};

struct Header {
    std::vector<std::string> words;
    std::vector<InputFile> files;
};

// The state after a frame, as hashes of the parts a desync report names.
struct Checkpoint {
    uint32_t frame = 0;
    uint32_t pixels = 0;
    uint32_t objects = 0;
    uint64_t state = 0;  // every byte of the situation
    uint32_t viewer = 0; // position and angles
    uint32_t flight = 0; // the rest of the flight state
    uint64_t image = 0;  // presented image and palette
    std::vector<uint16_t> pixel_hashes;
    std::vector<uint16_t> object_hashes;
};

// Bytes of a recording's buffer.
struct Span {
    size_t at = 0;
    size_t size = 0;
};

struct Frame {
    uint16_t image = 0;
    Span segment;
};

// The viewer's position at the end of a frame.
struct Position {
    float x = 0;
    float y = 0;
    float z = 0;
};

struct Recording {
    std::vector<uint8_t> bytes;
    Header header;
    bool has_startup = false; // the run reached its first frame
    Span startup;
    std::vector<Frame> frames;
    uint16_t version = 0;
    // One per frame in a version 2 recording, none in a version 1 one.
    std::vector<Position> positions;
    std::vector<Checkpoint> checkpoints; // after frames 35, 70, ...
    bool complete = false;               // tail, final checkpoint and end were read
    Span tail;
    Checkpoint final_checkpoint;
    int exit_code = 0;
    // For a recording that is not complete: where and why it stops.
    std::string cut;
};

// Reads and checks a recording (every record, every segment). Returns "" or
// the reason it can't be replayed at all: not a recording, another version,
// a damaged chunk or record. A recording cut off (by a kill while recording,
// or a copy that stopped short) reads as far as its last whole chunk:
// complete is false and `cut` says where it ends.
std::string read_recording(std::vector<uint8_t> bytes, Recording* out);
// The same from a file; the reason also when the file can't be read.
std::string read_recording_file(const std::string& path, Recording* out);

void encode_header(const Header& header, std::vector<uint8_t>* out);
// Appends the checkpoint; the entry lists are coded against `previous`
// (nullptr for the first).
// Appends a position record's payload.
void encode_position(const Position& position, std::vector<uint8_t>* out);
void encode_checkpoint(const Checkpoint& checkpoint, const Checkpoint* previous,
                       std::vector<uint8_t>* out);

// Writes a recording as the flight goes: to <path>.part (made anew, never
// through a link under that name), one chunk at each flush, completed by
// finish, which renames it over <path>. Never over a file the program
// reads (PIXELS.DEF, the situations, panoramas and notes).
class Writer {
  public:
    Writer() = default;
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Creates <path>.part with the file header and the header chunk.
    // Returns "" or why it can't.
    std::string open(const std::string& path, const Header& header);
    bool is_open() const {
        return file_.fd >= 0;
    }
    // Adds a record to the chunk under way.
    void add(uint8_t kind, const std::vector<uint8_t>& payload);
    // Writes the chunk under way and flushes it to the system. The first
    // failure is kept (error()) and ends the writing.
    void flush();
    // Flushes, syncs, closes and renames the file over <path>. Returns "" or
    // why it failed (the .part file is left then).
    std::string finish();
    // Closes the .part file as it is.
    void abandon();
    const std::string& error() const {
        return error_;
    }
    const std::string& path() const {
        return path_;
    }
    uint64_t bytes_written() const {
        return written_;
    }

  private:
    void write(const std::vector<uint8_t>& bytes);

    ReplacingFile file_;
    std::string path_;
    std::vector<uint8_t> pending_;
    uint64_t written_ = 0;
    std::string error_;
};

} // namespace recording
