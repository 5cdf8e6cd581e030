"""Opening a file named as input the way the core's readers do: only a
regular file is read, it is opened without waiting (a FIFO with no writer
would block the reader, and Ctrl-C could not end it), and never more of it
than its format can hold, so that a link to /dev/zero or a huge sparse file
is refused instead of filling memory."""

import os
import stat


def open_regular_file(name, most=None, what="such a file"):
    """`name` opened for reading in binary, when it is a regular file of at
    most `most` bytes (None: any size; `what` names what it holds, for the
    message). A FIFO, a device or a folder is a ValueError naming the file,
    and so is a larger file; a missing one is the OSError of open."""
    fd = os.open(name, os.O_RDONLY | os.O_NONBLOCK | getattr(os, "O_CLOEXEC", 0))
    try:
        info = os.fstat(fd)
        if not stat.S_ISREG(info.st_mode):
            raise ValueError(f"{name}: not a regular file")
        if most is not None and info.st_size > most:
            raise ValueError(f"{name}: {info.st_size} bytes, more than the {most} bytes "
                             f"{what} can hold")
        os.set_blocking(fd, True)
        return os.fdopen(fd, "rb")
    except BaseException:
        os.close(fd)
        raise


def read_regular_file(name, most=None, what="such a file"):
    """The bytes of `name`, opened as open_regular_file does; one byte past
    `most` tells a file that grew since it was opened."""
    with open_regular_file(name, most, what) as f:
        data = f.read() if most is None else f.read(most + 1)
    if most is not None and len(data) > most:
        raise ValueError(f"{name}: more than the {most} bytes {what} can hold")
    return data
