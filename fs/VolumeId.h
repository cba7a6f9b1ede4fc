#pragma once

#include <cstdint>
#include <string>

namespace tarnwick {

// What tells one mounted volume from another that may later stand at the
// same place or behind the same drive letter: the mount (the kernel's
// mount identity, never reused where the kernel offers that), the device,
// and the drive root folder's own inode (which tells two folders of one
// file system apart when they stand for two drives). All zero when unknown,
// as for a drive that is not ready.
struct VolumeId {
    std::uint64_t Mount = 0;
    std::uint64_t Device = 0;
    std::uint64_t RootInode = 0;

    bool Known() const { return Device != 0 || RootInode != 0; }
    bool operator==(const VolumeId&) const = default;
};

// The volume whose root folder is at `diskRoot` now (a drive's Root); an
// unknown one when nothing can be read there.
VolumeId VolumeAt(const std::string& diskRoot);

// Whether the folder open as `fd` lies on the mount of `volume` itself: the
// same mount and device. False for a folder of a mount inside the volume
// too, which the caller then checks by the volume's root.
bool OnVolumeMount(int fd, const VolumeId& volume);

} // namespace tarnwick
