#pragma once

#include <cstddef>

namespace ge::host {

// Plain reads and writes on an already open stream descriptor (a connected socket
// or a pipe end), for the debug console's answers.

// Sends all bytes; false when the descriptor refuses them (the peer has gone).
bool sendAll(int descriptor, const char* data, size_t length);
// Reads one byte; false at the end of the stream or on an error.
bool readByte(int descriptor, char* byte);
void closeDescriptor(int descriptor);

}  // namespace ge::host
