// The SRTP plug-in: made once per signed-in user and handed to every RTP
// session as its SRTP factory; it makes one SrtpSession per RTP session from
// its allocator. Needs the SRTP plug-in module started (QelSrtpModule.h).
#pragma once

#include "Os/QelAllocator.h"
#include "Rtp/QelSrtpInterfaces.h"

struct SrtpSession;

struct SrtpPlugIn {
  QelSrtpFactory factory;  // first: the record the user holds
  QelAllocator* allocator;
};

// The plug-in, or null while the module is not started.
SrtpPlugIn* SrtpPlugInConstruct(SrtpPlugIn* plugIn, QelAllocator* allocator);
// Releases the plug-in through its own table.
void SrtpPlugInDestruct(SrtpPlugIn* plugIn);

// The factory operations, in table order.
void SrtpPlugInRelease(SrtpPlugIn* plugIn);
SrtpSession* SrtpPlugInCreateSession(SrtpPlugIn* plugIn);
void SrtpPlugInDestroySession(SrtpPlugIn* plugIn, SrtpSession* session);

// Identity conversions between the records and the interfaces their users hold.
QelSrtpFactory* SrtpPlugInGetFactory(SrtpPlugIn* plugIn);
QelSrtpContext* SrtpSessionGetContext(SrtpSession* session);
SrtpSession* SrtpSessionFromContext(QelSrtpContext* context);
