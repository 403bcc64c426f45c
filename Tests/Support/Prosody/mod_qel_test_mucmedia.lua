-- A module of the tests, loaded on the room service through the fixture's
-- plugin_paths: it answers the product's room-extension requests sent to
-- the service (message cursors, media start, stop, state and conference,
-- history) with fixed answers, so that a test reads those elements as a
-- real server path delivers them.
local st = require "util.stanza";
local xml = require "util.xml";

local cursor = "http://www.zoket.com/ns/QelXmppMessageCursor.xsd";
local media = "http://www.zoket.com/ns/QelXmppMucMedia.xsd";
local history = "http://www.zoket.com/ns/QelXmppMucHistory.xsd";

local answers = {
	["iq-get/host/" .. cursor .. ":query"] = "<query xmlns='" .. cursor .. "'><cursorpos>"
		.. "<participantpos participant='alice@localhost' pos='17'/>"
		.. "<participantpos participant='bob@localhost' pos='-1'/>"
		.. "<kept xmlns='urn:example:kept' a='1'>k</kept></cursorpos></query>";
	["iq-set/host/" .. media .. ":start"] = "<conf xmlns='" .. media .. "' reflector='reflector&amp;1.example.com' id='c-17'>"
		.. "<prop name='bitrate' value='512.5' type='double'/><prop name='hd' value='true' type='bool'/>"
		.. "<prop name='layers' value='3' type='uint'/></conf>";
	["iq-set/host/" .. media .. ":stop"] = "<state xmlns='" .. media .. "' media='conference_failed'>"
		.. "<why xmlns='urn:example:kept'>gone</why></state>";
	["iq-get/host/" .. media .. ":state"] = "<state xmlns='" .. media .. "' media='enabled'/>";
	["iq-get/host/" .. media .. ":conf"] = "<conf xmlns='" .. media .. "' reflector='r2.example.com' id='c-18'>"
		.. "<prop name='name' value='Room &lt;1&gt;' type='string'/><prop name='max' value='-4' type='int'/></conf>";
	["iq-get/host/" .. history .. ":query"] = "<query xmlns='" .. history .. "'><history count='3'>"
		.. "<item messageid='101' timestamp='2026-12-17T10:00:00Z' from='room@conference.localhost/alice' body='hello &amp; welcome'/>"
		.. "<item messageid='102' timestamp='2026-12-17T10:01:00Z' from='room@conference.localhost/bob' "
		.. "ofrom='bob@localhost' type='mediastart' body=''/>"
		.. "<item messageid='103' timestamp='2026-12-17T10:02:00Z' from='room@conference.localhost/bob' type='mediastop' body=''/>"
		.. "</history></query>";
};

for event_name, answer in pairs(answers) do
	module:hook(event_name, function (event)
		event.origin.send(st.reply(event.stanza):add_child(xml.parse(answer)));
		return true;
	end);
end
