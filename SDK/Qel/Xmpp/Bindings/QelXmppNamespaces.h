// The namespaces of the product's own XMPP extensions, on the host of its
// other schemas. Each binding of such an extension declares the same text;
// code that builds or matches stanzas by namespace takes it from here.
#pragma once

#define QEL_XMPP_NAMESPACE_ADVANCED_SEARCH "http://www.zoket.com/ns/QelXmppAdvancedSearch.xsd"
#define QEL_XMPP_NAMESPACE_MESSAGE_CURSOR "http://www.zoket.com/ns/QelXmppMessageCursor.xsd"
#define QEL_XMPP_NAMESPACE_MUC_MEDIA "http://www.zoket.com/ns/QelXmppMucMedia.xsd"
#define QEL_XMPP_NAMESPACE_MUC_HISTORY "http://www.zoket.com/ns/QelXmppMucHistory.xsd"
#define QEL_XMPP_NAMESPACE_COMPONENT_MESSAGE "http://www.zoket.com/ns/QelXmppComponentMessage.xsd"
#define QEL_XMPP_NAMESPACE_FECC "http://www.zoket.com/ns/QelXmppFecc.xsd"
#define QEL_XMPP_NAMESPACE_HELLO "http://www.zoket.com/ns/QelXmppHello.xsd"
#define QEL_XMPP_NAMESPACE_UPDATE_DISCO "http://www.zoket.com/ns/QelXmppUpdateDisco.xsd"
