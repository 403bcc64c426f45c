// A media source between its signalling-neutral description and the payload
// record that SCIP and VUDU messages carry, and a source's remote-control
// block between its two forms.
//
// Source attributes: idStr is the description's id, id and secondaryId the
// first SSRC entry's SSRCs, name, type (the type's protocol name), signal,
// and dyn (written only when false). Each parameter travels as a property,
// each SSRC entry as an SSRC map ([ssrc, secondary ssrc], connId being the
// map value), and a present remote-control block as the rc element.
//
// Remote control: the rc id is the block's name; each parameter travels by
// its id, with min and max (rounded, clamped to 32 bits) when it has a
// range. The wire carries no control mode: parameters read from it have an
// empty mode.
#pragma once

#include "Model/QelSourceDescription.h"
#include "Protocol/QelProtocol.h"

// The payload record of a description; null (an empty handle) when the type
// is not a source type or memory runs out.
QelProtocolSource* QelProtocolSourceConstructFromGeneric(QelProtocolSource* source,
                                                         const QelSourceDescription* description,
                                                         QelAllocator* allocator);
QelProtocolSource* QelProtocolSourceConstructFromSourceDescription(QelProtocolSource* source,
                                                                   const QelSourceDescription* description,
                                                                   QelAllocator* allocator);

// A description of a payload record. Its id is idStr, else the decimal text
// of the primary SSRC. SSRC maps of at least two SSRCs give one entry each
// (both SSRCs, the map value when connId is there); without such maps the
// id and secondaryId attributes give the one entry. False, with nothing
// built, for an empty handle, a type that names no source type, a record
// without idStr or any SSRC, or when memory runs out.
QelBool QelSourceDescriptionConstructFromProtocol(QelSourceDescription* description, const QelProtocolSource* source,
                                                  QelAllocator* allocator);
QelBool QelSourceDescriptionConstructFromProtocolSource(QelSourceDescription* description,
                                                        const QelProtocolSource* source, QelAllocator* allocator);

// The rc element of a remote-control block; null (an empty handle) when
// memory runs out.
QelProtocolRemoteControl* QelProtocolRemoteControlConstructFromSourceProperties(
    QelProtocolRemoteControl* rc, const QelSourceRemoteControl* properties, QelAllocator* allocator);
// The remote-control block of an rc element (the first parameter of a name
// wins; a range needs both min and max); null, with nothing built, for an
// empty handle or when memory runs out.
QelSourceRemoteControl* QelSourcePropertiesConstructFromProtocolRemoteControl(QelSourceRemoteControl* properties,
                                                                              const QelProtocolRemoteControl* rc,
                                                                              QelAllocator* allocator);
