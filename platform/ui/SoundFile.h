// Reads how long a sound file plays, from its header: linear PCM and compressed sound in a Core
// Audio Format file (".caf", the bundle's ring and alert sounds) and PCM in a RIFF WAVE file.
// The audio player and the system sounds need nothing else from a file, since nothing is
// played aloud here.
#pragma once

#include <filesystem>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace platform::ui {

// The playing time in seconds of a sound file's bytes, or nullopt (with a reason in *error when
// given) when they are neither format or the header does not tell the length. Pure; any thread.
std::optional<double> soundDuration(std::span<const uint8_t> bytes, std::string* error = nullptr);

// The file's playing time in seconds, or nullopt (with a reason in *error when given) when the
// file is missing, is neither format, or its header does not tell the length. Any thread.
std::optional<double> soundFileDuration(const std::filesystem::path& file,
                                        std::string* error = nullptr);

}  // namespace platform::ui
