// The video common module: video frames, their kernels and the kernel table.
// Its use-counted start-up brings up the modules it needs (utilities, log,
// operating-system layer, XML), registers its log categories "QelVideoCommon"
// and "QelVideoBuffer", and fills the kernel table for this processor. The
// categories stay registered and the table filled after the last shut-down;
// a later start-up fills the table again with the same values.
#pragma once

#include "Os/QelString.h"
#include "Types/QelTypes.h"

QelBool QelVideoCommonInitialize(void);
void QelVideoCommonUninitialize(void);
// The module's own step of the start-up; cannot fail.
QelBool QelVideoCommonModuleInit(void);

// Appends the program's version as "major.minor.patch.build".
QelString* QelVideoCommonAppendVersion(QelString* string);
// Appends "[version][platform][compiler][bits][build type][date time]", the
// text the encoder puts in its configuration report.
QelString* QelVideoCommonAppendBuildInfo(QelString* string);
