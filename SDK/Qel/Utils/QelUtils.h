// The utilities: Base64 and hexadecimal text, URIs, media format codes,
// source and media types, locations, rectangles and the tile layout, strings
// of code points and text tables, and wildcard matching.
#pragma once

#include "Utils/QelBase64.h"
#include "Utils/QelHex.h"
#include "Utils/QelLocation.h"
#include "Utils/QelMediaFormat.h"
#include "Utils/QelMediaType.h"
#include "Utils/QelRect.h"
#include "Utils/QelSourceType.h"
#include "Utils/QelStringMatch.h"
#include "Utils/QelTextCursor.h"
#include "Utils/QelTextTable.h"
#include "Utils/QelTileLayout.h"
#include "Utils/QelTileTemplates.h"
#include "Utils/QelUri.h"
#include "Utils/QelUriCoding.h"
#include "Utils/QelUriPathSegment.h"
#include "Utils/QelWideString.h"
