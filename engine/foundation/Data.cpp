#include "foundation/Data.h"

#include "foundation/Log.h"

#include <cstdlib>
#include <cstring>

namespace ge {

const Data Data::Null;

Data::Data(const Data& other) {
    copy(other.bytes_, other.size_);
}

Data::Data(Data&& other) noexcept : bytes_(other.bytes_), size_(other.size_) {
    other.bytes_ = nullptr;
    other.size_ = 0;
}

Data::~Data() {
    release();
}

Data& Data::operator=(const Data& other) {
    // Copying onto itself must not free the bytes it is about to copy.
    if (this != &other) copy(other.bytes_, other.size_);
    return *this;
}

Data& Data::operator=(Data&& other) noexcept {
    if (this != &other) {
        release();
        bytes_ = other.bytes_;
        size_ = other.size_;
        other.bytes_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}

void Data::copy(const unsigned char* bytes, int64_t size) {
    // The new block is filled before the old one is freed, so that a source inside
    // the old block stays readable.
    unsigned char* fresh = nullptr;
    if (size > 0 && bytes != nullptr) {
        fresh = static_cast<unsigned char*>(malloc(static_cast<size_t>(size)));
        if (fresh == nullptr) {
            log("Data: copy: cannot allocate %lld bytes", static_cast<long long>(size));
        } else {
            memcpy(fresh, bytes, static_cast<size_t>(size));
        }
    }
    release();
    if (fresh != nullptr) {
        bytes_ = fresh;
        size_ = size;
    }
}

void Data::fastSet(unsigned char* bytes, int64_t size) {
    if (bytes_ != bytes) free(bytes_);
    bytes_ = bytes;
    size_ = size;
}

bool Data::isNull() const {
    return bytes_ == nullptr || size_ == 0;
}

void Data::release() {
    free(bytes_);
    bytes_ = nullptr;
    size_ = 0;
}

}  // namespace ge
