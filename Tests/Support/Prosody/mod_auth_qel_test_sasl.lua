-- An authentication provider of the tests (authentication = "qel_test_sasl"
-- on a host): accounts from two tables of the host's configuration,
-- qel_test_sasl_passwords and qel_test_sasl_tokens (user = text), served by
-- mechanisms prosody itself does not offer:
--   DIGEST-MD5  qop "auth" over the password table; the server proves itself
--               by rspauth, sent as a challenge answered by an empty
--               response, or inside success when
--               qel_test_sasl_rspauth_in_success is set;
--   X-OAUTH2    NUL, user or bare address, NUL, token;
--   X-OAUTH     the token alone, sent as the element's text (which prosody
--               decodes as Base64): compared in Base64;
--   X-FACEBOOK-PLATFORM  one challenge (version 1, a method, a nonce); the
--               form-encoded answer echoes method and nonce and carries the
--               key of qel_test_sasl_api_key and a token of the table.
local new_sasl = require "util.sasl".new;
local register = require "util.sasl".registerMechanism;
local md5 = require "util.hashes".md5;
local random = require "util.random";
local hex = require "util.hex";
local base64 = require "util.encodings".base64;
local formdecode = require "util.http".formdecode;

local passwords = module:get_option("qel_test_sasl_passwords", {});
local tokens = module:get_option("qel_test_sasl_tokens", {});
local rspauth_in_success = module:get_option_boolean("qel_test_sasl_rspauth_in_success", false);
local api_key = module:get_option_string("qel_test_sasl_api_key");

-- The mechanisms are registered once for the whole server, so each reads its
-- host's tables from the handler's profile, never from this module's locals.
local function accounts(self) return self.profile.qel_test_sasl; end

-- name=token or name="quoted" pairs, commas between.
local function directives(text)
	local found, at = {}, 1;
	while at <= #text do
		local name, rest = text:match("^%s*([%w%-]+)%s*=%s*()", at);
		if not name then return nil; end
		local value;
		if text:sub(rest, rest) == '"' then
			local parts, i = {}, rest + 1;
			while true do
				local c = text:sub(i, i);
				if c == "" then return nil; end
				if c == '"' then break; end
				if c == "\\" then i = i + 1; c = text:sub(i, i); end
				parts[#parts + 1] = c;
				i = i + 1;
			end
			value, at = table.concat(parts), i + 1;
		else
			value, at = text:match("^([^,]*)()", rest);
		end
		found[name] = value;
		at = text:match("^%s*,?()", at);
	end
	return found;
end

local function digest_md5(self, message)
	local realm, passwords = self.realm, accounts(self).passwords;
	if self.digest_state == nil then
		self.digest_nonce = hex.to(random.bytes(16));
		self.digest_state = "challenged";
		return "challenge", ('realm="%s",nonce="%s",qop="auth",charset=utf-8,algorithm=md5-sess')
			:format(realm, self.digest_nonce);
	end
	if self.digest_state == "proved" then
		self.digest_state = "done";
		return "success";
	end
	local d = message and directives(message);
	if self.digest_state ~= "challenged" or not d then return "failure", "malformed-request"; end
	local password = d.username and passwords[d.username];
	if not password or d.nonce ~= self.digest_nonce or d.realm ~= realm or d.qop ~= "auth"
		or d.nc ~= "00000001" or not d.cnonce or d["digest-uri"] ~= "xmpp/" .. realm then
		return "failure", "not-authorized";
	end
	local ha1 = md5(md5(d.username .. ":" .. realm .. ":" .. password) .. ":" .. d.nonce .. ":" .. d.cnonce, true);
	local function kd(a2)
		return md5(ha1 .. ":" .. d.nonce .. ":" .. d.nc .. ":" .. d.cnonce .. ":auth:" .. md5(a2, true), true);
	end
	if d.response ~= kd("AUTHENTICATE:" .. d["digest-uri"]) then return "failure", "not-authorized"; end
	self.username = d.username;
	local proof = "rspauth=" .. kd(":" .. d["digest-uri"]);
	if accounts(self).rspauth_in_success then
		self.digest_state = "done";
		return "success", proof;
	end
	self.digest_state = "proved";
	return "challenge", proof;
end

-- The token's user, when the user is named it must be the token's own.
local function token_user(self, named, token)
	named = named and named:match("^[^@]*");
	for user, known in pairs(accounts(self).tokens) do
		if known == token and (named == nil or named == user) then return user; end
	end
end

local function oauth2(self, message)
	local named, token = (message or ""):match("^[^%z]*%z([^%z]+)%z([^%z]+)$");
	local user = token and token_user(self, named, token);
	if not user then return "failure", "not-authorized"; end
	self.username = user;
	return "success";
end

local function oauth(self, message)
	local user = message and message ~= "" and token_user(self, nil, base64.encode(message));
	if not user then return "failure", "not-authorized"; end
	self.username = user;
	return "success";
end

local function facebook(self, message)
	if self.facebook_nonce == nil then
		self.facebook_nonce = hex.to(random.bytes(16));
		return "challenge", "version=1&method=auth.xmpp_login&nonce=" .. self.facebook_nonce;
	end
	local form = message and formdecode(message);
	local user = type(form) == "table" and form.access_token and token_user(self, nil, form.access_token);
	if not user or form.method ~= "auth.xmpp_login" or form.nonce ~= self.facebook_nonce or form.v ~= "1"
		or form.call_id == nil or accounts(self).api_key == nil or form.api_key ~= accounts(self).api_key then
		return "failure", "not-authorized";
	end
	self.username = user;
	return "success";
end

register("DIGEST-MD5", { "qel_test_sasl" }, digest_md5);
register("X-OAUTH2", { "qel_test_sasl" }, oauth2);
register("X-OAUTH", { "qel_test_sasl" }, oauth);
register("X-FACEBOOK-PLATFORM", { "qel_test_sasl" }, facebook);

local provider = {};

function provider.test_password(username, password)
	return passwords[username] ~= nil and passwords[username] == password;
end
function provider.get_password(username) return passwords[username]; end
function provider.set_password() return nil, "Accounts come from the configuration."; end
function provider.create_user() return nil, "Accounts come from the configuration."; end
function provider.user_exists(username) return passwords[username] ~= nil or tokens[username] ~= nil; end
function provider.users()
	local all = {};
	for user in pairs(passwords) do all[user] = true; end
	for user in pairs(tokens) do all[user] = true; end
	return next, all, nil;
end
function provider.get_sasl_handler()
	return new_sasl(module.host, {
		qel_test_sasl = {
			passwords = passwords, tokens = tokens, rspauth_in_success = rspauth_in_success, api_key = api_key,
		},
	});
end

module:provides("auth", provider);
