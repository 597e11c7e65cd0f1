#pragma once

#include <cstdint>

namespace ge {

// An owned byte buffer from the C allocator: file reads, decoded images, rendered
// text. Destruction frees the bytes.
class Data {
  public:
    Data() = default;
    Data(const Data& other);
    Data(Data&& other) noexcept;
    ~Data();

    Data& operator=(const Data& other);
    Data& operator=(Data&& other) noexcept;

    // Replaces the content with a copy of size bytes; a size of 0 or below (or a
    // failed allocation) leaves the buffer empty. The source may lie inside this
    // buffer's own bytes.
    void copy(const unsigned char* bytes, int64_t size);
    // Adopts a buffer from malloc without copying; this buffer will free it. Bytes
    // held before are freed unless they are the same pointer.
    void fastSet(unsigned char* bytes, int64_t size);
    // True when there are no bytes.
    bool isNull() const;
    unsigned char* getBytes() const { return bytes_; }
    int64_t getSize() const { return size_; }

    static const Data Null;

  private:
    void release();

    unsigned char* bytes_ = nullptr;
    int64_t size_ = 0;
};

}  // namespace ge
