-- A module of the tests: answers an account's own token query (sent to its
-- bare address) with the tokens of qel_test_tokenauth_tokens
-- (user = { access = text, refresh = text }); a query about another account
-- is refused.
local st = require "util.stanza";
local jid_split = require "util.jid".split;

local xmlns = "http://www.zoket.com/ns/token-auth";
local tokens = module:get_option("qel_test_tokenauth_tokens", {});

module:hook("iq-get/bare/" .. xmlns .. ":query", function (event)
	local origin, stanza = event.origin, event.stanza;
	local user = jid_split(stanza.attr.to);
	local known = tokens[user];
	if origin.type ~= "c2s" or origin.username ~= user or not known then
		origin.send(st.error_reply(stanza, "auth", "forbidden"));
		return true;
	end
	local items = st.reply(stanza):tag("items", { xmlns = xmlns });
	if known.access then items:text_tag("access_token", known.access); end
	if known.refresh then items:text_tag("refresh_token", known.refresh); end
	origin.send(items);
	return true;
end);
