#!/usr/bin/python3
"""A share far away, for the browse benchmark: mounts SOURCE at MOUNTPOINT
with FUSE, read only, every call answered after DELAY_MS milliseconds, as an
SMB or SFTP share over a VPN answers. Several calls may wait at once, as on a
real share. Runs in the foreground until unmounted.

    browse_bench_share.py SOURCE MOUNTPOINT DELAY_MS [HANG_FLAG]

With HANG_FLAG, the share stops answering while a file of that name exists,
as a dead server does: every call that comes meanwhile (and every call
already waiting for its delay) waits until the file is removed.
"""
import errno
import os
import sys
import time

import fusepy


class SlowShare(fusepy.Operations):
    def __init__(self, source, delay, hang_flag=None):
        self.source = source
        self.delay = delay
        self.hang_flag = hang_flag

    def _hang(self):
        while self.hang_flag and os.path.exists(self.hang_flag):
            time.sleep(0.05)

    def __call__(self, op, *args):
        # Every call the kernel sends, those answered at once included
        # (statfs, opendir), waits while the share is made to hang.
        if op not in ("init", "destroy"):
            self._hang()
        return super().__call__(op, *args)

    def _path(self, path):
        time.sleep(self.delay)
        self._hang()
        return os.path.join(self.source, path.lstrip("/"))

    def getattr(self, path, fh=None):
        info = os.lstat(self._path(path))
        return {key: getattr(info, key) for key in (
            "st_mode", "st_size", "st_nlink", "st_uid", "st_gid", "st_atime", "st_mtime", "st_ctime")}

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self._path(path))

    def readlink(self, path):
        return os.readlink(self._path(path))

    def access(self, path, mode):
        if not os.access(self._path(path), mode):
            raise fusepy.FuseOSError(errno.EACCES)

    def open(self, path, flags):
        return os.open(self._path(path), os.O_RDONLY)

    def read(self, path, size, offset, fh):
        time.sleep(self.delay)
        self._hang()
        return os.pread(fh, size, offset)

    def release(self, path, fh):
        os.close(fh)

    def getxattr(self, path, name, position=0):
        self._path(path)
        raise fusepy.FuseOSError(errno.ENODATA)

    def listxattr(self, path):
        self._path(path)
        return []


if __name__ == "__main__":
    source, mountpoint, delay = sys.argv[1], sys.argv[2], int(sys.argv[3]) / 1000.0
    hang_flag = sys.argv[4] if len(sys.argv) > 4 else None
    fusepy.FUSE(SlowShare(source, delay, hang_flag), mountpoint, foreground=True, ro=True, nothreads=False,
                attr_timeout=0, entry_timeout=0)
