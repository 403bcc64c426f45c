// Between the search model's records and the advanced-search query's wire
// records: the expression (conditions under and/or, each with its optional
// operator), requested result fields, sort keys, field descriptions and
// result records. Both shapes nest the same way, so each conversion walks
// one into the other member for member.
//
// Every conversion constructs `out` and answers true, or answers false with
// nothing left allocated: when memory runs out, when an input handle is
// empty, or when the input nests deeper than QEL_XMPPSEARCH_MAX_DEPTH (a
// reply is never followed further than that). An empty expression (no
// condition at all) converts to an empty "find" and back.
#pragma once

#include "Client/Model/QelSearch.h"
#include "Types/QelTypes.h"
#include "Xmpp/Bindings/QelXmppAdvancedSearch.h"

constexpr QelUint QEL_XMPPSEARCH_MAX_DEPTH = 32;

QelBool QelXmppSearchFindFromQuery(QelXmppAdvancedSearchFindType* out, const QelSharedPtr_QelSearchQuery* query,
                                   QelAllocator* allocator);
QelBool QelXmppSearchQueryFromFind(QelSharedPtr_QelSearchQuery* out, const QelXmppAdvancedSearchFindType* find,
                                   QelAllocator* allocator);

QelBool QelXmppSearchReturnFieldFromResultField(QelXmppAdvancedSearchReturnFieldType* out,
                                                const QelSharedPtr_QelSearchResultField* field,
                                                QelAllocator* allocator);
QelBool QelXmppSearchResultFieldFromReturnField(QelSharedPtr_QelSearchResultField* out,
                                                const QelXmppAdvancedSearchReturnFieldType* field,
                                                QelAllocator* allocator);

QelBool QelXmppSearchOrderbyFromSortKey(QelXmppAdvancedSearchOrderbyType* out, const QelSharedPtr_QelSearchSortKey* key,
                                        QelAllocator* allocator);
QelBool QelXmppSearchSortKeyFromOrderby(QelSharedPtr_QelSearchSortKey* out,
                                        const QelXmppAdvancedSearchOrderbyType* orderby, QelAllocator* allocator);

QelBool QelXmppSearchFieldDescriptionToWire(QelXmppAdvancedSearchFieldDescriptionType* out,
                                            const QelSharedPtr_QelSearchFieldDescription* description,
                                            QelAllocator* allocator);
QelBool QelXmppSearchFieldDescriptionFromWire(QelSharedPtr_QelSearchFieldDescription* out,
                                              const QelXmppAdvancedSearchFieldDescriptionType* description,
                                              QelAllocator* allocator);

QelBool QelXmppSearchRecordToWire(QelXmppAdvancedSearchRecordType* out, const QelSharedPtr_QelSearchRecord* record,
                                  QelAllocator* allocator);
QelBool QelXmppSearchRecordFromWire(QelSharedPtr_QelSearchRecord* out, const QelXmppAdvancedSearchRecordType* record,
                                    QelAllocator* allocator);
