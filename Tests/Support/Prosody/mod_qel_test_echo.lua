-- A module of the tests, loaded through the fixture's plugin_paths: it
-- answers a query of its own namespace sent to the host with the sender's
-- full address, so that a test sees both the module and its own binding.
local st = require "util.stanza";

module:hook("iq-get/host/urn:xmpp:qel-test:echo:query", function (event)
	local origin, stanza = event.origin, event.stanza;
	origin.send(st.reply(stanza):tag("query", { xmlns = "urn:xmpp:qel-test:echo" }):text(stanza.attr.from or ""));
	return true;
end);
