// Show parameters between their plain record and the payload element that
// signalling carries as "params": each presence bit of the record stands for
// one child element (a picture size for both its width and its height).
// Attributes and children the record has no place for are not carried over.
#pragma once

#include "Protocol/QelProtocolRecords.h"
#include "Protocol/QelShowParameters.h"

// An element holding exactly the members the record marks present; null (an
// empty handle) when memory runs out.
QelProtocolShowParameters* QelProtocolShowParametersConstructFromGeneric(QelProtocolShowParameters* element,
                                                                         const QelShowParameters* parameters,
                                                                         QelAllocator* allocator);
QelProtocolShowParameters* QelProtocolShowParametersConstructFromShowParameters(QelProtocolShowParameters* element,
                                                                                const QelShowParameters* parameters,
                                                                                QelAllocator* allocator);

// Fills the record from the element: the presence word is cleared, then each
// child that is there gives its value and its bit (a picture size without
// both its values counts as absent); the words of absent members are left
// as they were. An empty handle gives a record with nothing present. Cannot
// fail; returns the record.
QelShowParameters* QelProtocolShowParametersToGeneric(QelShowParameters* parameters,
                                                      const QelProtocolShowParameters* element);
QelShowParameters* QelShowParametersConstructFromProtocol(QelShowParameters* parameters,
                                                          const QelProtocolShowParameters* element);
