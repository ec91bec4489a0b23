// Little-endian byte coding for the flight recording's writers and readers:
// unsigned LEB128 varints, zigzag for signed values, fixed-width integers,
// and a reader that never reads past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bytecode {

inline void put_u8(std::vector<uint8_t>& out, uint8_t value) {
    out.push_back(value);
}

// The low `bytes` bytes of `value`, lowest first.
inline void put_fixed(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// Seven bits a byte, lowest first; the top bit says another byte follows.
inline void put_varint(std::vector<uint8_t>& out, uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<uint8_t>(value));
}

inline uint64_t zigzag(int64_t value) {
    return (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
}

inline int64_t unzigzag(uint64_t value) {
    return static_cast<int64_t>(value >> 1) ^ -static_cast<int64_t>(value & 1);
}

inline void put_zigzag(std::vector<uint8_t>& out, int64_t value) {
    put_varint(out, zigzag(value));
}

inline void put_bytes(std::vector<uint8_t>& out, const uint8_t* data, size_t size) {
    out.insert(out.end(), data, data + size);
}

// Reads from a block of bytes. Any read past the end, or a malformed varint,
// fails the reader: from then on every read returns 0 and ok() is false, so
// a caller may read a whole record and check once.
class ByteReader {
  public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool ok() const {
        return ok_;
    }
    size_t position() const {
        return pos_;
    }
    size_t remaining() const {
        return ok_ ? size_ - pos_ : 0;
    }
    bool at_end() const {
        return ok_ && pos_ == size_;
    }
    void fail() {
        ok_ = false;
    }

    uint8_t u8() {
        if (!take(1)) {
            return 0;
        }
        return data_[pos_ - 1];
    }

    uint64_t fixed(int bytes) {
        if (!take(static_cast<size_t>(bytes))) {
            return 0;
        }
        uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            value |= static_cast<uint64_t>(data_[pos_ - static_cast<size_t>(bytes) + i]) << (8 * i);
        }
        return value;
    }

    // At most ten bytes, and the tenth may only hold the top bit of 64.
    uint64_t varint() {
        uint64_t value = 0;
        for (int shift = 0; shift < 70; shift += 7) {
            const uint8_t byte = u8();
            if (!ok_) {
                return 0;
            }
            if (shift == 63 && byte > 1) {
                fail();
                return 0;
            }
            value |= static_cast<uint64_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) {
                return value;
            }
        }
        fail();
        return 0;
    }

    int64_t zigzag() {
        return unzigzag(varint());
    }

    // A count of items that take at least `min_bytes_each` bytes each: fails
    // when the rest of the block could not hold that many, so that a damaged
    // count never makes anyone reserve or loop over more than the block has.
    uint64_t count(size_t min_bytes_each) {
        const uint64_t n = varint();
        if (!ok_) {
            return 0;
        }
        if (min_bytes_each > 0 && n > remaining() / min_bytes_each) {
            fail();
            return 0;
        }
        return n;
    }

    // The next `n` bytes, or nullptr (and the reader fails) when fewer are
    // left.
    const uint8_t* bytes(size_t n) {
        if (!take(n)) {
            return nullptr;
        }
        return data_ + pos_ - n;
    }

  private:
    bool take(size_t n) {
        if (!ok_ || size_ - pos_ < n) {
            ok_ = false;
            return false;
        }
        pos_ += n;
        return true;
    }

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

} // namespace bytecode
