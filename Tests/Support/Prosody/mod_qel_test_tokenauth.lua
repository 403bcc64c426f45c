-- A module of the tests: answers an account's own token query (sent to its
-- bare address) with the tokens of qel_test_tokenauth_tokens
-- (user = { access = text, refresh = text }); an account without tokens is
-- refused.
local st = require "util.stanza";

local xmlns = "http://www.zoket.com/ns/token-auth";
local tokens = module:get_option("qel_test_tokenauth_tokens", {});

module:hook("iq-get/self/" .. xmlns .. ":query", function (event)
	local origin, stanza = event.origin, event.stanza;
	-- prosody drops the "to" of a query to one's own account.
	local known = tokens[origin.username];
	if not known then
		origin.send(st.error_reply(stanza, "auth", "forbidden"));
		return true;
	end
	local items = st.reply(stanza):tag("items", { xmlns = xmlns });
	if known.access then items:text_tag("access_token", known.access); end
	if known.refresh then items:text_tag("refresh_token", known.refresh); end
	origin.send(items);
	return true;
end);
