// The controls' gallery page: the switch, the date panel, the underlined button and the simple
// cells in their main states.
#include "app/gallery/Gallery.h"

namespace {

void renderControls(const std::filesystem::path& /*dir*/) {}

TIDORA_GALLERY_ENTRY(controls, renderControls);

}  // namespace
