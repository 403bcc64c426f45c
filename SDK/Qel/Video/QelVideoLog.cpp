#include "Video/Private/QelVideoLog.h"
#include "Os/QelLog.h"

namespace {

QelInt videoCommon = -1;
QelInt videoBuffer = -1;

}  // namespace

namespace qel::video {

QelInt LogVideoCommon() { return videoCommon; }
QelInt LogVideoBuffer() { return videoBuffer; }

// Registered at every start: the log forgets its categories when its own
// last user stops, and registering a known name again only returns its index.
void RegisterLogCategories() {
  videoCommon = QelLogRegisterCategory("QelVideoCommon", "VideoCommon related log");
  videoBuffer = QelLogRegisterCategory("QelVideoBuffer", "Video buffer related log");
}

}  // namespace qel::video
