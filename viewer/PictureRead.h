#pragma once

#include "fs/FileSystemService.h"
#include "toolkit/Picture.h"

#include <string>

namespace tarnwick {

// The picture page's work beside the window: reads `file` whole, closes it,
// and decodes it no larger than `fitWidth` by `fitHeight` (the window's area),
// so that a photo of fifty megapixels costs what the window shows; read as
// the format `name` says first. Throws what failed.
DecodedPicture ReadPicture(BinaryFile& file, int fitWidth, int fitHeight, const std::string& name);

} // namespace tarnwick
