#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Shared by the fuzz targets: a private folder for each fuzzing process, the
// input written there as a file for the readers that take file names, and the
// headless OpenGL ES context for the readers that make textures.
namespace fuzz {

// A fresh temporary folder for this process, with HOME and the XDG folders in it
// and the device-free back ends selected; made on first use.
const std::string& scratchFolder();

// Writes the input to a file of that name in the scratch folder; its full path.
std::string writeInput(const std::string& name, const uint8_t* data, size_t size);

// Opens the headless window and its GL context once; false when none can be had.
bool startGL();

}  // namespace fuzz
