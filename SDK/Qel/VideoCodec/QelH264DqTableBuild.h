// The layer table of a scalable stream, derived from its scalability
// information: per temporal level, the DQ ids (dependency_id x 16 +
// quality_id) present, in increasing order with 0 always first, and the
// numbers of dependency and quality layers. A layer-not-present record
// leaves its layers out. The walk over the entries stops at the first entry
// that is missing or whose ids do not fit the table (a DQ id above 127 or a
// temporal id above 7).
#pragma once

#include "Video/QelVideoDq.h"
#include "VideoCodec/QelH264ScalabilityInfo.h"
#include "VideoCodec/QelH264Sei.h"

// The table, or null without record or table. notPresent may be null.
QelVideoDqTable* QelH264DqTableBuild(const QelH264ScalabilityInfo* record, const QelH264SeiLayersNotPresent* notPresent,
                                     QelVideoDqTable* table);
