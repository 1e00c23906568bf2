#!/usr/bin/env python3
"""Drops the page cache of every file in the given folders, so the next read
of them comes from the disk: evict.py FOLDER [FOLDER ...]. Dirty pages stay,
so sync first."""
import os
import sys

for folder in sys.argv[1:]:
    for entry in os.scandir(folder):
        if entry.is_file(follow_symlinks=False):
            descriptor = os.open(entry.path, os.O_RDONLY)
            os.posix_fadvise(descriptor, 0, 0, os.POSIX_FADV_DONTNEED)
            os.close(descriptor)
