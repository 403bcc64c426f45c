// The utilities: Base64 and hexadecimal text, URIs, media format codes,
// source and media types, locations, rectangles and the tile layout, strings
// of code points and text tables, and wildcard matching.
#pragma once

#include "QelBase64.h"
#include "QelHex.h"
#include "QelLocation.h"
#include "QelMediaFormat.h"
#include "QelMediaType.h"
#include "QelRect.h"
#include "QelSourceType.h"
#include "QelStringMatch.h"
#include "QelTextCursor.h"
#include "QelTextTable.h"
#include "QelTileLayout.h"
#include "QelTileTemplates.h"
#include "QelUri.h"
#include "QelUriCoding.h"
#include "QelUriPathSegment.h"
#include "QelWideString.h"
