-- A module of the tests, loaded on the room service through the fixture's
-- plugin_paths: the service names itself a multimedia conference service
-- and a room directory with a search form, as the product's own room
-- service does, so that a client user takes it for its conference service
-- and makes rooms there.
local st = require "util.stanza";

module:add_identity("conference", "multimedia", "Rooms");
module:add_identity("directory", "chatroom", "Room directory");
module:add_feature("jabber:iq:search");

module:hook("iq-get/host/jabber:iq:search:query", function (event)
	event.origin.send(st.reply(event.stanza):tag("query", { xmlns = "jabber:iq:search" })
		:tag("instructions"):text("Rooms by name"):up():tag("nick"));
	return true;
end);
