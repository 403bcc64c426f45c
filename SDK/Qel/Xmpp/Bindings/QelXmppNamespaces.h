// The namespaces of the product's own XMPP extensions, on the host of its
// other schemas. Each binding of such an extension declares the same text;
// code that builds or matches stanzas by namespace takes it from here.
#pragma once

#define QEL_XMPP_NAMESPACE_ADVANCED_SEARCH "http://www.zoket.com/ns/QelXmppAdvancedSearch.xsd"
