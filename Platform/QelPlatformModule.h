// Where a module was loaded from: the full path of the program or shared
// object whose code or data holds a given address, as registration writes
// it. Read from the process's memory map, so the answer holds whatever the
// current directory and however the module was loaded.
#pragma once

#include <cstddef>

// False when no file maps the address or the path (with its terminator)
// does not fit into `size` bytes.
bool QelPlatformModuleGetPath(const void* address, char* path, std::size_t size);
