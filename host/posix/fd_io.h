#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "host/posix/posix_error.h"

namespace hopgate {

// Opens `path` as ::open does, but without waiting for the far end of a FIFO: one that no
// program writes to reads as empty, and one that no program reads from cannot be opened for
// writing (ENXIO). The descriptor given is in blocking mode. Gives -1 with errno set on a
// failure.
int open_without_waiting(const std::string& path, int flags, unsigned mode = 0);

// Reads up to `size` bytes from `fd`, retrying when interrupted; 0 at the end. Raises the
// IoError for the errno in `context`.
std::size_t read_some(int fd, char* buffer, std::size_t size, ErrnoContext context,
                      const std::string& subject);

// Writes all of `bytes` to `fd`, retrying when interrupted or cut short.
void write_all(int fd, std::string_view bytes, ErrnoContext context, const std::string& subject);

}  // namespace hopgate
