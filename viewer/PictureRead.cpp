/*
 * Reads a file whole into memory, closes it, then decodes the bytes.
 */
#include "viewer/PictureRead.h"

#include <cstdint>
#include <new>

namespace tarnwick {

DecodedPicture ReadPicture(BinaryFile& file, int fitWidth, int fitHeight, const std::string& name)
{
    const std::uint64_t length = file.Length();
    std::string bytes;
    if (length > bytes.max_size())
        throw std::bad_alloc();
    bytes.resize(static_cast<std::size_t>(length));
    // Trimmed to the count actually read, so a short read decodes no unfilled bytes.
    bytes.resize(file.Read(1, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
    file.Close();
    return DecodePicture(bytes, fitWidth, fitHeight, name);
}

} // namespace tarnwick
