// The module's one exported symbol: the table of its codecs.

#include "core/media/codecs/codecs.h"

namespace larkwell::MediaFitter::codecs {
namespace {

// Designated initialisers must follow the order of Table's members; a function left out would
// still compile, as a null pointer.
const Table kTable{
    .version = kTableVersion,
    .probeImage = &probeImage,
    .apply = &apply,
    .fitImage = &fitImage,
    .loadImage = &loadImage,
    .jpeg = &jpeg,
    .png = &png,
    .imageThumbnail = &imageThumbnail,
    .probeVideo = &probeVideo,
    .fitVideo = &fitVideo,
    .videoFrame = &videoFrame,
    .photoExtension = &photoExtension,
    .readsAsVideo = &readsAsVideo,
};

}  // namespace
}  // namespace larkwell::MediaFitter::codecs

// C linkage keeps the name unmangled, so it must match the string in kEntrySymbol exactly; nothing
// checks this at compile time.
extern "C" __attribute__((visibility("default"))) const larkwell::MediaFitter::codecs::Table*
larkwell_media_codecs() {
  return &larkwell::MediaFitter::codecs::kTable;
}
