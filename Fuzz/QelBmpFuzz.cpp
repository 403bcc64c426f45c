// BMP files: any bytes give a frame only for a bottom-up 24-bit file whose
// pixel data is exactly its rows, and then the frame's plane holds its
// height rows of its pitch; every block goes back to the checked heap.
#include "QelVideoFuzzSupport.h"
#include "Video/QelVideoFrameSources.h"

#include <sys/mman.h>
#include <unistd.h>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QelVideoFuzzStart();
  // The reader takes a path: an in-memory file gives one without the disk.
  const int fd = memfd_create("bmp", 0);
  if (fd < 0) return 0;
  if (size != 0 && write(fd, data, size) != static_cast<ssize_t>(size)) {
    close(fd);
    return 0;
  }
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  QelVideoFrame frame;
  if (QelVideoFrameConstructFromBmpFile(&frame, path, QelFuzzCheckedHeap()) != nullptr) {
    const QelVideoPlane* plane = QelVideoFrameGetPlane(&frame, 0);
    QelVideoFuzzCheck(plane->pitch % 4 == 0 && plane->pitch >= 3 * plane->width);
    QelVideoFuzzCheck(plane->pitch * plane->height == plane->size);
    // The last byte of the last row lies inside the block the frame owns.
    volatile QelUint8 last = plane->buffer[plane->size - 1];
    (void)last;
    QelVideoFrameDestruct(&frame);
  }
  close(fd);
  return 0;
}
