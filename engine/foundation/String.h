#pragma once

#include "foundation/Ref.h"

#include <cstdarg>
#include <string>

namespace ge {

class DataVisitor;

// Longest text one formatting call produces; longer results are cut.
constexpr size_t kMaxFormattedLength = 100 * 1024 - 1;

// A reference-counted, copyable string object, mostly used to format texts.
class __String : public Ref, public Clonable {
  public:
    explicit __String(const std::string& text = std::string());
    ~__String() override;

    // A new autoreleased object holding a copy of text.
    static __String* create(const std::string& text);
    // A new autoreleased object holding the printf-style formatted text (cut at
    // kMaxFormattedLength); empty when no formatting buffer can be had.
    static __String* createWithFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // Replaces the text with the formatted one. False, with the text unchanged, when
    // no formatting buffer can be allocated.
    bool initWithFormatAndValist(const char* format, va_list args);

    // Valid while the object lives and its text is unchanged.
    const char* getCString() const { return _string.c_str(); }

    // True only for another __String with byte-for-byte the same text.
    virtual bool isEqual(const Ref* other) const;
    virtual void acceptVisitor(DataVisitor& visitor);
    // A new autoreleased object with a copy of the text.
    __String* clone() const override;

    std::string _string;
};

// printf-style formatting into a plain string, cut at kMaxFormattedLength; empty
// when no formatting buffer can be allocated.
std::string formatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace ge
