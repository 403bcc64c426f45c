-- A module of the tests, loaded on the room service through the fixture's
-- plugin_paths: it stands in for the product's room media. A media start
-- sent to an occupant address is answered, then the room asks the sender to
-- take its conference ("conf" with a reflector, an id and one property); a
-- media stop is answered.
local st = require "util.stanza";
local jid_bare = require "util.jid".bare;

local media = "http://www.zoket.com/ns/QelXmppMucMedia.xsd";

module:hook("iq/full", function (event)
	local origin, stanza = event.origin, event.stanza;
	if stanza.attr.type ~= "set" then return; end
	if stanza:get_child("stop", media) then
		origin.send(st.reply(stanza));
		return true;
	end
	if not stanza:get_child("start", media) then return; end
	origin.send(st.reply(stanza));
	local room = jid_bare(stanza.attr.to);
	module:send(st.iq({ type = "set", id = "conf-" .. stanza.attr.id, from = room, to = stanza.attr.from })
		:tag("conf", { xmlns = media, reflector = "reflector.localhost", id = "c-" .. room })
		:tag("prop", { name = "layers", value = "3", type = "uint" }));
	return true;
end, 10);
