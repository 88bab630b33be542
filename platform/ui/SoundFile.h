// Reads how long a sound file plays, from its header: linear PCM and compressed sound in a Core
// Audio Format file (".caf", the bundle's ring and alert sounds) and PCM in a RIFF WAVE file.
// The audio player and the system sounds need nothing else from a file, since nothing is
// played aloud here.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform::ui {

// The file's playing time in seconds, or nullopt (with a reason in *error when given) when the
// file is missing, is neither format, or its header does not tell the length. Any thread.
std::optional<double> soundFileDuration(const std::filesystem::path& file,
                                        std::string* error = nullptr);

}  // namespace platform::ui
