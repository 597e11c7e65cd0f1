#pragma once

#include <sys/types.h>

namespace ge {

// Decodes standard base64 text. Characters outside the alphabet (line breaks,
// blanks) are skipped; decoding stops at the first "=" or the end of the text,
// and a partial group without "=" is dropped. Returns the decoded length with
// *out a buffer from the C allocator that the caller frees, or 0 with *out null
// on failure (an incomplete encoding, a negative length) or when nothing decodes.
int base64Decode(const unsigned char* in, ssize_t inLength, unsigned char** out);

// The decoder behind base64Decode, writing at most outCapacity bytes into out
// (inLength * 3 / 4 + 1 is always enough). Returns 0 for success and 1 for an
// incomplete encoding or a too small buffer; *outLength is the count written.
int base64DecodeToBuffer(const unsigned char* in, ssize_t inLength, unsigned char* out, ssize_t outCapacity,
                         ssize_t* outLength);

}  // namespace ge
