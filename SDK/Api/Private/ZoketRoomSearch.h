// The room's message search: the query a search text becomes and what the
// service's answer becomes for the page.
#pragma once

#include "Api/Private/ZoketUserSearch.h"
#include "Api/ZoketRoom.h"

// One condition on "message" with the whole text when it has no blank, or
// nothing but blanks after its first; otherwise all of its words, split at
// every single blank (so two blanks in a row give an empty word).
ZoketUserSearchNode ZoketRoomMessageSearchQuery(const char* searchText);
// The answer's status as the page sees it: OK, NoRecords, MiscLocalError,
// MiscRemoteError, NoResponse for the service's 0 to 4.
ZoketRoomSearchResult ZoketRoomMessageSearchStatus(QelInt status);
