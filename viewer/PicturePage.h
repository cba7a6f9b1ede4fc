#pragma once

#include "viewer/PageContext.h"
#include "viewer/PictureRead.h"

#include <exception>
#include <string>

namespace tarnwick {

// The viewer's picture page: a picture read and decoded beside the window as
// a job, then fitted to it with its zoom in the corner.
class PicturePage {
public:
    explicit PicturePage(PageContext& context) : m_context(context) {}

    // Starts reading and decoding the picture at `path` and returns; the
    // picture shows when its decode ends, unless another load or a close came first.
    void Load(const std::string& path);

private:
    // The picture read for `path` is decoded (or failed with `failure`):
    // shown fitted to the window, or a beep with nothing of the file before left.
    void Show(const std::string& path, const std::string& name, const DecodedPicture& decoded,
              std::exception_ptr failure);

    PageContext& m_context;
};

} // namespace tarnwick
