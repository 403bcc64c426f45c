// npm stanza's side of QelJingleTranslationBenchmarks: the same
// session-initiate (built the same way) converted to SDP and back, per
// direction, in microseconds per conversion. Usage:
//   node Benchmarks/QelJingleTranslationStanza.js <folder holding node_modules/stanza>
'use strict';
const path = require('path');
const modules = path.resolve(process.argv[2], 'node_modules');
const JXT = require(path.join(modules, 'stanza/jxt'));
const Protocol = require(path.join(modules, 'stanza/protocol')).default;
const { convertRequestToIntermediate, convertIntermediateToRequest } = require(path.join(modules, 'stanza/jingle/sdp/Protocol'));
const { exportToSDP, importFromSDP } = require(path.join(modules, 'stanza/jingle/sdp/Intermediate'));

function content(media, first) {
  let text = `<content creator='initiator' name='${media}'><description xmlns='urn:xmpp:jingle:apps:rtp:1' media='${media}'>`;
  for (let i = 0; i < 5; ++i) {
    const id = first + i;
    text += `<payload-type id='${id}' name='codec${id}' clockrate='90000'><parameter name='profile-level-id' value='42e01f'/>` +
      "<parameter name='packetization-mode' value='1'/><rtcp-fb xmlns='urn:xmpp:jingle:apps:rtp:rtcp-fb:0' type='nack'/>" +
      "<rtcp-fb xmlns='urn:xmpp:jingle:apps:rtp:rtcp-fb:0' type='nack' subtype='pli'/>" +
      "<rtcp-fb xmlns='urn:xmpp:jingle:apps:rtp:rtcp-fb:0' type='ccm' subtype='fir'/></payload-type>";
  }
  text += `<payload-type id='${first + 5}' name='rtx' clockrate='90000'><parameter name='apt' value='${first}'/></payload-type>` +
    "<encryption><crypto crypto-suite='AES_CM_128_HMAC_SHA1_80' key-params='inline:WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVz|2^20|1:32' tag='1'/></encryption>" +
    "<rtp-hdrext xmlns='urn:xmpp:jingle:apps:rtp:rtp-hdrext:0' id='1' uri='urn:ietf:params:rtp-hdrext:toffset'/>" +
    `<source xmlns='urn:xmpp:jingle:apps:rtp:src-desc:1' name='s${first}' cname='cname-1' content='interactive video'><ssrc id='1234567'/>` +
    "<parameter name='msid' value='stream track'/></source></description>" +
    "<transport xmlns='urn:xmpp:jingle:transports:ice-udp:1' pwd='asd88fgpdd777uzjYhagZg' ufrag='8hhy'>";
  for (let i = 0; i < 4; ++i) {
    text += `<candidate component='1' foundation='${i}' generation='0' id='cand${i}' ip='192.0.2.${i}' network='1' port='${40000 + i}' ` +
      "priority='2130706431' protocol='udp' rel-addr='10.0.0.1' rel-port='9000' type='srflx'/>";
  }
  return text + '</transport></content>';
}

const registry = new JXT.Registry();
registry.define(Protocol);
const jingle = registry.import(JXT.parse("<iq xmlns='jabber:client' type='set' id='j'>" +
  "<jingle xmlns='urn:xmpp:jingle:1' action='session-initiate' initiator='romeo@montague.lit/orchard' sid='a73sjjvkla37jfea'>" +
  content('audio', 96) + content('video', 102) + '</jingle></iq>')).jingle;

function time(label, run) {
  for (let i = 0; i < 2000; ++i) run();
  const count = 20000;
  const start = process.hrtime.bigint();
  for (let i = 0; i < count; ++i) run();
  console.log(`${label}: ${(Number(process.hrtime.bigint() - start) / 1000 / count).toFixed(2)} us`);
}

const sdp = exportToSDP(convertRequestToIntermediate(jingle, 'initiator'));
time('stanza toSDP (contents to a description)', () => exportToSDP(convertRequestToIntermediate(jingle, 'initiator')));
time('stanza fromSDP (a description to contents)', () => convertIntermediateToRequest(importFromSDP(sdp), 'initiator', 'iceUdp'));
