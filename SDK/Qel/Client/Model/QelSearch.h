// The directory-search model: the query tree, field references and sort
// keys, requested result fields, field descriptions and result records, the
// result a search delivers and the requests that carry a search.
#pragma once

#include "Model/QelSearchEnums.h"
#include "Model/QelSearchExpression.h"
#include "Model/QelSearchHandle.h"
#include "Model/QelSearchRecord.h"
#include "Model/QelSearchRequest.h"
#include "Model/QelSearchResult.h"
#include "Model/QelSearchResultField.h"
#include "Model/QelSearchService.h"
#include "Model/QelSearchSortKey.h"
