// The records that pass between the resource manager and an encoder's pacing
// controller through the encoder table's resource-manager slot: what the
// manager hands the encoder (its operating point, the points it may choose
// among, or a configuration), and the report the encoder sends back.
#pragma once

#include "Client/ResourceManager/QelResourceManagerRequests.h"
#include "CodecPlugIn/QelEncoderPlugIn.h"
#include "Os/QelString.h"
#include "Os/QelVector.h"

struct QelPaceOperatingPoint {
  QelUint width;
  QelUint height;
  QelUint frameRate;  // frames per second
};

QEL_VECTOR_DECLARE_PLAIN(QelPaceOperatingPoint)

// The slot's first value says which input the settings pointer holds.
enum QelPaceInputKind : QelUint {
  QEL_PACEINPUT_Setup = 0,           // callback, current point and admissible points
  QEL_PACEINPUT_OperatingPoint = 1,  // a new current point, no callback
  QEL_PACEINPUT_Configuration = 2,   // encoder settings chosen by a solve
};

struct QelPaceInput {
  QelPaceOperatingPoint current;
  const QelVector_QelPaceOperatingPoint* admissible;  // setup only
  const QelResourceManagerEncoderSettings* settings;  // configuration only
};

// What a pacing controller asks for; the manager only reads it.
struct QelPaceReport {
  QelBool resolutionChanged;
  QelBool frameRateChanged;
  QelBool bitrateRangeChanged;
  QelBool operatingModeChanged;
  QelUint width;
  QelUint height;
  QelUint frameRate;   // frames per second
  QelUint complexity;  // operating-mode levels
  QelUint rate;
  QelUint scalability;
  QelUint lowerBitrate;  // bps
  QelUint upperBitrate;
  QelString sourceId;
};
