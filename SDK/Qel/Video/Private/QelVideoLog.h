// The video common module's log categories: -1 until its start-up registers
// them (the log ignores records of -1). They stay registered afterwards.
#pragma once

#include "Types/QelTypes.h"

namespace qel::video {

QelInt LogVideoCommon();
QelInt LogVideoBuffer();
// Registers both categories (again after the log was stopped).
void RegisterLogCategories();

}  // namespace qel::video
