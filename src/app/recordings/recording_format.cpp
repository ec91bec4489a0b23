// Reading and writing the flight recording file.
#include "app/recordings/recording_format.h"

#include "platform/byte_coding.h"
#include "platform/files.h"
#include "platform/tap.h"
#include "world/world.h"

#include <xxhash.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace recording {

namespace {

// Codes a recording into bytes and parses it back. On the writing side Writer gathers records in
// pending_, wraps them at each flush into one chunk with its length and check, and puts the
// finished file in place. On the reading side read_recording walks the chunks, compares each check
// before looking inside, and hands the records in file order to Parser, whose phase decides which
// kinds may come next. Segments are kept as offsets into Recording::bytes. Checkpoints are coded
// as differences, so both sides must agree on which one came before.
constexpr size_t kFileHeaderBytes = 8;

// The cast keeps the low 32 bits of the hash. Writer and reader share this function, so a change
// here makes existing recordings unreadable.
uint32_t chunk_check(const uint8_t* data, size_t size) {
    return static_cast<uint32_t>(XXH3_64bits(data, size));
}

// Writes groups of two run lengths, unchanged then changed, each followed by the changed values in
// 2 bytes. With before {5,6,7} and now {5,9,7} it writes 1, 1, the value 9, then 1, 0. An empty
// list writes nothing; its length is stored by encode_checkpoint.
void encode_entries(const std::vector<uint16_t>& now, const std::vector<uint16_t>* before,
                    std::vector<uint8_t>* out) {
    const size_t n = now.size();
    // An entry beyond the older list, or with no older list at all, counts as changed, so a list
    // may grow and the first checkpoint is written out in full.
    auto same = [&](size_t i) {
        return before != nullptr && i < before->size() && (*before)[i] == now[i];
    };
    size_t i = 0;
    while (i < n) {
        size_t unchanged = 0;
        while (i + unchanged < n && same(i + unchanged)) {
            ++unchanged;
        }
        size_t changed = 0;
        while (i + unchanged + changed < n && !same(i + unchanged + changed)) {
            ++changed;
        }
        bytecode::put_varint(*out, unchanged);
        bytecode::put_varint(*out, changed);
        for (size_t k = 0; k < changed; ++k) {
            bytecode::put_fixed(*out, now[i + unchanged + k], 2);
        }
        // The entry at i falls into one run or the other, so a group covers at least one entry and
        // the loop ends. decode_entries relies on this when it refuses a group of 0 and 0.
        i += unchanged + changed;
    }
}

// Rebuilds exactly n entries, where n comes from the counts at the front of the checkpoint; the
// groups carry no end mark. On false, out may be partly filled.
bool decode_entries(bytecode::ByteReader& in, uint64_t n, const std::vector<uint16_t>* before,
                    std::vector<uint16_t>* out) {
    out->clear();
    while (out->size() < n) {
        const size_t i = out->size();
        const uint64_t unchanged = in.varint();
        const uint64_t changed = in.varint();
        // A group of two zeros would never advance the loop. The bounds are subtractions so that a
        // huge varint can't overflow a sum: with n = 10 and i = 4, unchanged may be at most 6, and
        // if it is 2, changed may be at most 4.
        if (!in.ok() || (unchanged == 0 && changed == 0) || unchanged > n - i ||
            changed > n - i - unchanged) {
            return false;
        }
        // Unchanged entries are copied from the same indices of the older list, which must
        // therefore reach that far.
        if (unchanged > 0 && (before == nullptr || i + unchanged > before->size())) {
            return false;
        }
        for (uint64_t k = 0; k < unchanged; ++k) {
            out->push_back((*before)[i + k]);
        }
        // Tested before the loop, so that a false count fails at once instead of appending values
        // that aren't there. Halving what remains avoids an overflow in changed * 2.
        if (changed > in.remaining() / 2) {
            return false;
        }
        for (uint64_t k = 0; k < changed; ++k) {
            out->push_back(static_cast<uint16_t>(in.fixed(2)));
        }
    }
    return in.ok();
}

// Reads the fields in the order encode_checkpoint writes them; the two must change together.
// `before` must be the checkpoint the encoder was given, or null if it had none.
bool decode_checkpoint(const uint8_t* data, size_t size, const Checkpoint* before,
                       Checkpoint* out) {
    bytecode::ByteReader in(data, size);
    const uint64_t frame = in.varint();
    const uint64_t pixels = in.varint();
    const uint64_t objects = in.varint();
    // The frame must fit 32 bits before it is narrowed below, and the counts are held to the
    // program's own limits before any list is built.
    if (!in.ok() || frame > UINT32_MAX || pixels > static_cast<uint64_t>(kMaxPixels) ||
        objects > static_cast<uint64_t>(kMaxObjects)) {
        return false;
    }
    out->frame = static_cast<uint32_t>(frame);
    out->pixels = static_cast<uint32_t>(pixels);
    out->objects = static_cast<uint32_t>(objects);
    out->state = in.fixed(8);
    out->viewer = static_cast<uint32_t>(in.fixed(4));
    out->flight = static_cast<uint32_t>(in.fixed(4));
    out->image = in.fixed(8);
    if (!in.ok() ||
        !decode_entries(in, pixels, before ? &before->pixel_hashes : nullptr, &out->pixel_hashes) ||
        !decode_entries(in, objects, before ? &before->object_hashes : nullptr,
                        &out->object_hashes)) {
        return false;
    }
    // Bytes left over mean damage, even when every field could be read.
    return in.at_end();
}

// Appends to the header, which read_recording has just reset. Returns "" or the reason as a phrase
// for Parser to pass on.
std::string decode_header(const uint8_t* data, size_t size, Header* out) {
    bytecode::ByteReader in(data, size);
    const uint64_t words = in.count(1);
    for (uint64_t w = 0; w < words && in.ok(); ++w) {
        const uint64_t length = in.count(1);
        const uint8_t* text = in.bytes(length);
        if (text != nullptr) {
            out->words.emplace_back(reinterpret_cast<const char*>(text), length);
        }
    }
    // The smallest entry with a name takes 19 bytes: one for the name's length, one for the name,
    // one for the size and 16 for the hash.
    const uint64_t files = in.count(19);
    for (uint64_t f = 0; f < files && in.ok(); ++f) {
        InputFile file;
        const uint64_t length = in.count(1);
        const uint8_t* name = in.bytes(length);
        file.size = in.varint();
        file.hash_high = in.fixed(8);
        file.hash_low = in.fixed(8);
        // Leaves before a name that could not be read, and may be null, is made into a string.
        if (!in.ok()) {
            break;
        }
        file.name.assign(reinterpret_cast<const char*>(name), length);
        // Refused while parsing, so a recording that reads without error holds no name that
        // is_safe_file_name rejects.
        if (!is_safe_file_name(file.name)) {
            return "its header names a file outside the directory";
        }
        out->files.push_back(file);
    }
    if (!in.at_end()) {
        return "its header is damaged";
    }
    return "";
}

// Where the reading of the records stands.
enum class Phase { kHeader, kStart, kFrames, kFinal, kEnd, kEnded };

// Takes the records of one recording in file order and fills `out`. The phase moves only forward,
// from kHeader through kStart, kFrames, kFinal and kEnd to kEnded; a tail may skip kFrames, when
// the run stopped before its start-up record.
struct Parser {
    Recording* out = nullptr;
    Phase phase = Phase::kHeader;
    // One context serves every segment of the recording, passed from each to the next in file
    // order, so a Parser can't be shared between recordings.
    tap::SegmentContext context;
    // The decoded segment is not kept: decoding here proves that it is well formed, and the
    // Recording stores only where its bytes lie.
    tap::Segment scratch;
    // False until the first periodic checkpoint, which is therefore decoded against nothing, as it
    // was encoded with a null `previous`.
    bool has_last = false;
    Checkpoint last; // the checkpoint before, which the next is coded against

    std::string segment(size_t at, size_t size) {
        const std::string error =
            tap::decode_segment(out->bytes.data() + at, size, &context, &scratch);
        return error.empty() ? "" : "a segment is damaged (" + error + ")";
    }

    std::string checkpoint(size_t at, size_t size, Checkpoint* c) {
        if (!decode_checkpoint(out->bytes.data() + at, size, has_last ? &last : nullptr, c)) {
            return "a checkpoint is damaged";
        }
        return "";
    }

    // Takes one record whose payload is `size` bytes at offset `at` of the whole file. Returns ""
    // or a phrase that read_recording completes with the position. Any error ends the reading, so
    // it does no harm that some cases advance the phase before checking the payload.
    std::string record(uint8_t kind, size_t at, size_t size) {
        const uint8_t* data = out->bytes.data() + at;
        switch (kind) {
        case kHeaderRecord:
            if (phase != Phase::kHeader) {
                return "a second header";
            }
            phase = Phase::kStart;
            return decode_header(data, size, &out->header);
        case kStartupRecord:
            if (phase != Phase::kStart) {
                return "a start-up record out of place";
            }
            phase = Phase::kFrames;
            out->has_startup = true;
            out->startup = {at, size};
            return segment(at, size);
        case kFrameRecord: {
            if (phase != Phase::kFrames) {
                return "a frame out of place";
            }
            // The image check takes the first two bytes; with fewer, size - 2 below would wrap
            // round to a huge length.
            if (size < 2) {
                return "a frame is damaged";
            }
            Frame frame;
            frame.image = static_cast<uint16_t>(data[0] | (data[1] << 8));
            frame.segment = {at + 2, size - 2};
            out->frames.push_back(frame);
            return segment(at + 2, size - 2);
        }
        case kPositionRecord: {
            // A position belongs to the frame just read: after 5 frames it is taken only while 4
            // positions are stored. This refuses a second one for the same frame and one before
            // the first frame.
            if (phase != Phase::kFrames || out->version < 2 ||
                out->positions.size() + 1 != out->frames.size()) {
                return "a position out of place";
            }
            if (size != 12) {
                return "a position is damaged";
            }
            float xyz[3];
            for (int i = 0; i < 3; ++i) {
                // The value is put together byte by byte, low byte first, and its bits copied into
                // the float, so neither the machine's byte order nor the payload's alignment
                // matters.
                const uint32_t bits = static_cast<uint32_t>(data[4 * i]) |
                                      (static_cast<uint32_t>(data[4 * i + 1]) << 8) |
                                      (static_cast<uint32_t>(data[4 * i + 2]) << 16) |
                                      (static_cast<uint32_t>(data[4 * i + 3]) << 24);
                std::memcpy(&xyz[i], &bits, 4);
            }
            out->positions.push_back({xyz[0], xyz[1], xyz[2]});
            return "";
        }
        case kCheckpointRecord: {
            Checkpoint c;
            std::string error = checkpoint(at, size, &c);
            if (!error.empty()) {
                return error;
            }
            // The number is a count of frames done, not an index: the checkpoint after the first
            // 35 frames says 35. This holds for the final checkpoint too.
            if (c.frame != out->frames.size()) {
                return "a checkpoint of another frame";
            }
            if (phase == Phase::kFrames) {
                const size_t n = out->checkpoints.size();
                // Zero would pass the remainder test, so it is ruled out by itself. Since the
                // number equals the count of frames, which never falls, comparing with the latest
                // checkpoint is enough to find a duplicate.
                if (c.frame == 0 || c.frame % kCheckpointEvery != 0 ||
                    (n > 0 && out->checkpoints[n - 1].frame == c.frame)) {
                    return "a checkpoint out of place";
                }
                out->checkpoints.push_back(c);
                // The next checkpoint, the final one included, is coded against this one.
                last = c;
                has_last = true;
                return "";
            }
            if (phase != Phase::kFinal) {
                return "a checkpoint out of place";
            }
            // The final checkpoint may fall on any frame, and may repeat a periodic one: a run of
            // 70 frames has a checkpoint at 70 in the list and another here.
            out->final_checkpoint = c;
            phase = Phase::kEnd;
            return "";
        }
        case kTailRecord:
            // Coming from kStart, the recording has no start-up record and no frames, and
            // has_startup stays false.
            if (phase != Phase::kStart && phase != Phase::kFrames) {
                return "a tail out of place";
            }
            phase = Phase::kFinal;
            out->tail = {at, size};
            return segment(at, size);
        case kEndRecord: {
            if (phase != Phase::kEnd) {
                return "an end out of place";
            }
            bytecode::ByteReader in(data, size);
            const int64_t code = in.zigzag();
            const uint64_t frames = in.varint();
            if (!in.at_end() || code < INT32_MIN || code > INT32_MAX) {
                return "its end is damaged";
            }
            // Every chunk carries its own check, so a whole chunk missing from the middle breaks
            // none of them; this count shows the lost frames.
            if (frames != out->frames.size()) {
                return "its end counts another number of frames";
            }
            out->exit_code = static_cast<int>(code);
            out->complete = true;
            phase = Phase::kEnded;
            return "";
        }
        // Unknown kinds are refused, not skipped, so a recording with a new kind of record can't
        // be read by a program that lacks it.
        default:
            return "a record of unknown kind";
        }
    }
};

} // namespace

// The counterpart of decode_header; both must change together. Names are not checked here, but the
// reader refuses the whole recording if is_safe_file_name rejects one.
void encode_header(const Header& header, std::vector<uint8_t>* out) {
    bytecode::put_varint(*out, header.words.size());
    for (const std::string& word : header.words) {
        bytecode::put_varint(*out, word.size());
        bytecode::put_bytes(*out, reinterpret_cast<const uint8_t*>(word.data()), word.size());
    }
    bytecode::put_varint(*out, header.files.size());
    for (const InputFile& file : header.files) {
        bytecode::put_varint(*out, file.name.size());
        bytecode::put_bytes(*out, reinterpret_cast<const uint8_t*>(file.name.data()),
                            file.name.size());
        bytecode::put_varint(*out, file.size);
        bytecode::put_fixed(*out, file.hash_high, 8);
        bytecode::put_fixed(*out, file.hash_low, 8);
    }
}

// Writes the 12 bytes that Parser demands, copying the bits of each float so that the value comes
// back exactly.
void encode_position(const Position& position, std::vector<uint8_t>* out) {
    for (const float v : {position.x, position.y, position.z}) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        bytecode::put_fixed(*out, bits, 4);
    }
}

// The counts written are the sizes of the two lists; c.pixels and c.objects are not looked at.
// `previous` must be the last periodic checkpoint in the file: with another one the hashes could
// decode without an error and still be wrong.
void encode_checkpoint(const Checkpoint& c, const Checkpoint* previous, std::vector<uint8_t>* out) {
    bytecode::put_varint(*out, c.frame);
    bytecode::put_varint(*out, c.pixel_hashes.size());
    bytecode::put_varint(*out, c.object_hashes.size());
    bytecode::put_fixed(*out, c.state, 8);
    bytecode::put_fixed(*out, c.viewer, 4);
    bytecode::put_fixed(*out, c.flight, 4);
    bytecode::put_fixed(*out, c.image, 8);
    encode_entries(c.pixel_hashes, previous ? &previous->pixel_hashes : nullptr, out);
    encode_entries(c.object_hashes, previous ? &previous->object_hashes : nullptr, out);
}

std::string read_recording(std::vector<uint8_t> bytes, Recording* out) {
    *out = Recording();
    // Spans are offsets rather than pointers, so they stay valid when the Recording is moved or
    // copied along with its bytes.
    out->bytes = std::move(bytes);
    const std::vector<uint8_t>& b = out->bytes;
    const size_t size = b.size();
    if (size < 4 || std::memcmp(b.data(), kMagic, 4) != 0) {
        return "it is not a flight recording";
    }
    if (size < kFileHeaderBytes) {
        return "it is cut off inside its header";
    }
    const unsigned version = static_cast<unsigned>(b[4] | (b[5] << 8));
    if (version < kOldestFormatVersion || version > kFormatVersion) {
        return "it has format version " + std::to_string(version) +
               "; this program reads versions " + std::to_string(kOldestFormatVersion) + " to " +
               std::to_string(kFormatVersion);
    }
    out->version = static_cast<uint16_t>(version);
    if (b[6] != 0 || b[7] != 0) {
        return "its header is damaged";
    }
    Parser parser;
    parser.out = out;
    size_t pos = kFileHeaderBytes;
    int chunks = 0;
    while (pos < size && parser.phase != Phase::kEnded) {
        bytecode::ByteReader in(b.data() + pos, size - pos);
        const uint64_t length = in.varint();
        if (!in.ok()) {
            break; // cut off inside a chunk's length
        }
        // Writer::flush never writes an empty chunk, so a length of 0 is damage. The upper limit
        // also keeps length + 4 below from overflowing.
        if (length == 0 || length > kMaxChunk) {
            return "the chunk at byte " + std::to_string(pos) + " is damaged (length " +
                   std::to_string(length) + ")";
        }
        // The 4 bytes are the check: a chunk that lacks part of it counts as cut off, not as
        // damaged.
        if (length + 4 > in.remaining()) {
            break; // cut off inside the chunk
        }
        // in.position() is the size of the length itself. For a chunk at byte 8 with 300 bytes of
        // records and a 2-byte length, the records start at 10, the check at 310 and the next
        // chunk at 314.
        const size_t start = pos + in.position();
        const size_t check_at = start + static_cast<size_t>(length);
        const uint32_t stored =
            static_cast<uint32_t>(b[check_at] | (b[check_at + 1] << 8) | (b[check_at + 2] << 16) |
                                  (static_cast<uint32_t>(b[check_at + 3]) << 24));
        if (stored != chunk_check(b.data() + start, static_cast<size_t>(length))) {
            return "the chunk at byte " + std::to_string(pos) + " is damaged (its check differs)";
        }
        bytecode::ByteReader records(b.data() + start, static_cast<size_t>(length));
        int in_chunk = 0;
        while (!records.at_end()) {
            const uint8_t kind = records.u8();
            const uint64_t record_size = records.varint();
            if (!records.ok() || record_size > records.remaining()) {
                return "a record at byte " + std::to_string(start + records.position()) +
                       " is damaged";
            }
            const size_t at = start + records.position();
            // Moves the reader past the payload; Parser reaches the same bytes through `at`.
            records.bytes(static_cast<size_t>(record_size));
            // The header must be in the first chunk, alone, and in no later one. A different kind
            // in the first chunk, or any second record there, fails this test.
            if ((chunks == 0) != (kind == kHeaderRecord) || (chunks == 0 && in_chunk > 0)) {
                return chunks == 0 ? "it does not begin with its header" : "a second header";
            }
            const std::string error = parser.record(kind, at, static_cast<size_t>(record_size));
            if (!error.empty()) {
                return "it is damaged: " + error + " (byte " + std::to_string(at) + ")";
            }
            ++in_chunk;
            // Catches records after the end within the same chunk; bytes after that chunk are
            // caught once the loop has stopped.
            if (parser.phase == Phase::kEnded && !records.at_end()) {
                return "it is damaged: records after its end";
            }
        }
        ++chunks;
        pos = check_at + 4;
    }
    // Without a whole header chunk there is nothing to replay, so this is an error and not a
    // recording that was cut.
    if (parser.phase == Phase::kHeader) {
        return "it is cut off inside its header";
    }
    if (parser.phase == Phase::kEnded) {
        if (pos != size) {
            return "it is damaged: bytes after its end";
        }
        return "";
    }
    out->cut = "it ends after frame " + std::to_string(out->frames.size()) +
               " without its end (the recording was cut off)";
    return "";
}

std::string read_recording_file(const std::string& path, Recording* out) {
    std::vector<uint8_t> bytes;
    const FileRead read = read_regular_file(path, kMaxFile, &bytes);
    switch (read.outcome) {
    case FileRead::kRead:
        break;
    case FileRead::kMissing:
    case FileRead::kUnopenable:
        return std::string("it can't be opened (") + std::strerror(read.error) + ")";
    case FileRead::kNotRegular:
        return std::string("it is ") + read.kind + ", not a file";
    case FileRead::kTooLarge:
        // kMaxFile is 1 << 30 bytes, so the shift gives 1024 for the message.
        return "it is larger than any recording (" + std::to_string(kMaxFile >> 20) + " MB)";
    case FileRead::kUnreadable:
        return "it can't be read";
    }
    return read_recording(std::move(bytes), out);
}

// ---------------------------------------------------------------------------
// Writer
// ---------------------------------------------------------------------------

Writer::~Writer() {
    abandon();
}

// After the first failure nothing more is written. A later chunk behind a torn one would make the
// file read as damaged, where a torn end reads as cut off.
void Writer::write(const std::vector<uint8_t>& bytes) {
    if (file_.fd < 0 || !error_.empty()) {
        return;
    }
    if (!write_replacing_file(&file_, bytes.data(), bytes.size())) {
        error_ = "can't write " + file_.temporary + " (" + std::strerror(errno) + ")";
        return;
    }
    written_ += bytes.size();
}

std::string Writer::open(const std::string& path, const Header& header) {
    abandon();
    path_ = path;
    error_.clear();
    pending_.clear();
    written_ = 0;
    // Tested before any file is created. No descriptor is open then, so later writes do nothing
    // and finish gives this reason.
    if (is_program_input_name(path)) {
        error_ = path + " is a file the program reads; a recording never replaces it";
        return error_;
    }
    ReplaceRules rules;
    rules.temporary_suffix = ".part";
    error_ = begin_replacing_file(&file_, path, rules);
    if (!error_.empty()) {
        return error_;
    }
    // Magic, version and zero make up the 8 bytes of kFileHeaderBytes. They go straight to the
    // file, outside any chunk and its check.
    std::vector<uint8_t> start(kMagic, kMagic + 4);
    bytecode::put_fixed(start, kFormatVersion, 2);
    bytecode::put_fixed(start, 0, 2);
    write(start);
    std::vector<uint8_t> payload;
    encode_header(header, &payload);
    add(kHeaderRecord, payload);
    // Flushed before the caller can add anything, because the reader wants the header alone in the
    // first chunk.
    flush();
    return error_;
}

// Gathers in memory only. The order of records is not checked here, though Parser insists on it,
// and the caller must flush before the records exceed kMaxChunk, which the reader refuses.
void Writer::add(uint8_t kind, const std::vector<uint8_t>& payload) {
    pending_.push_back(kind);
    bytecode::put_varint(pending_, payload.size());
    pending_.insert(pending_.end(), payload.begin(), payload.end());
}

void Writer::flush() {
    if (pending_.empty()) {
        return;
    }
    std::vector<uint8_t> chunk;
    // The 16 spare bytes hold the length, at most 10 bytes for a 64-bit varint, and the 4 of the
    // check, so the chunk is allocated once.
    chunk.reserve(pending_.size() + 16);
    bytecode::put_varint(chunk, pending_.size());
    chunk.insert(chunk.end(), pending_.begin(), pending_.end());
    bytecode::put_fixed(chunk, chunk_check(pending_.data(), pending_.size()), 4);
    pending_.clear();
    write(chunk);
}

std::string Writer::finish() {
    flush();
    if (file_.fd < 0) {
        return error_.empty() ? "nothing was recorded" : error_;
    }
    // A file with a failed write must not replace an earlier recording at the path, so it is
    // closed under its temporary name.
    if (!error_.empty()) {
        abandon();
        return error_;
    }
    // A recording that can't be put in place stays as its .part file.
    error_ = finish_replacing_file(&file_, true);
    return error_;
}

// Records added since the last flush are not written; those already flushed remain in the file.
void Writer::abandon() {
    abandon_replacing_file(&file_, true);
}

} // namespace recording
