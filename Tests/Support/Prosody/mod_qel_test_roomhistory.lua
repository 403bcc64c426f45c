-- A module of the tests, loaded on the room service through the fixture's
-- plugin_paths: it stands in for the product's room history and message
-- cursors. A history query sent to a room is answered with a page whose
-- items come from the room, from an occupant (its body telling what was
-- asked) and from a departed occupant named by its real address; a cursor
-- query with one position per participant asked (the length of its name),
-- or one for "everyone" when none was named.
local st = require "util.stanza";

local history = "http://www.zoket.com/ns/QelXmppMucHistory.xsd";
local cursor = "http://www.zoket.com/ns/QelXmppMessageCursor.xsd";

module:hook("iq/bare", function (event)
	local origin, stanza = event.origin, event.stanza;
	if stanza.attr.type ~= "set" then return; end
	local room = stanza.attr.to;
	local asked = stanza:get_child("query", history);
	local get = asked and asked:get_child("gethistory");
	if get then
		local apex = get:get_child_text("apexmessageid") or get:get_child_text("apextimestamp") or "?";
		local said = "apex=" .. apex .. " before=" .. (get.attr.before or "-") .. " after=" .. (get.attr.after or "-");
		origin.send(st.reply(stanza):tag("query", { xmlns = history }):tag("history", { count = "42" })
			:tag("item", { messageid = "7", timestamp = "2026-12-17T10:00:00Z", from = room, type = "mediastop",
				body = "closed" }):up()
			:tag("item", { messageid = "8", timestamp = "2026-12-17T10:01:00Z", from = room .. "/bob",
				body = said }):up()
			:tag("item", { messageid = "9", timestamp = "2026-12-17T10:02:00Z", from = room .. "/ghost",
				ofrom = "ghost@localhost/desk", body = "left" }));
		return true;
	end
	local ask = stanza:get_child("query", cursor);
	local getcursor = ask and ask:get_child("getcursor");
	if getcursor then
		local reply = st.reply(stanza):tag("query", { xmlns = cursor }):tag("cursorpos");
		local named = false;
		for participant in getcursor:childtags("participant") do
			named = true;
			local text = participant:get_text();
			reply:tag("participantpos", { participant = text, pos = tostring(#text) }):up();
		end
		if not named then reply:tag("participantpos", { participant = "everyone", pos = "0" }):up(); end
		origin.send(reply);
		return true;
	end
end, 10);
