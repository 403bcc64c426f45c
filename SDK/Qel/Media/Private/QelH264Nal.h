// NAL unit header bytes shared by the H.264 payload helpers.
#pragma once

#include "Types/QelTypes.h"

namespace qel::media {

constexpr QelUint NalType(QelUint8 header) { return header & 0x1F; }

// Types that carry the 3-byte SVC extension after the header byte.
constexpr bool HasSvcExtension(QelUint type) { return type == 14 || type == 20 || type == 30; }

}  // namespace qel::media

struct QelH264SvcNalHeader;

namespace qel::media {

constexpr QelSizeT kSvcNalHeaderBytes = 4;

// The header from 4 bytes; false when they are not a valid SVC header.
bool ParseSvcNalHeader(const QelUint8* bytes, QelH264SvcNalHeader* header);

}  // namespace qel::media
