// The npm stanza library's Jingle-to-SDP conversion as the oracle of our
// translation: each line of the file named first is a jingle element; its
// SDP is printed, followed by a line "--end--" (or "refused" when stanza
// does not take it). The second argument is the node_modules folder that
// holds stanza.
'use strict';
const fs = require('fs');
const path = require('path');
const modules = process.argv[3];
const JXT = require(path.join(modules, 'stanza/jxt'));
const Protocol = require(path.join(modules, 'stanza/protocol')).default;
const { convertRequestToIntermediate } = require(path.join(modules, 'stanza/jingle/sdp/Protocol'));
const { exportToSDP } = require(path.join(modules, 'stanza/jingle/sdp/Intermediate'));

const registry = new JXT.Registry();
registry.define(Protocol);

for (const line of fs.readFileSync(process.argv[2], 'utf8').split('\n')) {
  if (line.length === 0) continue;
  try {
    const iq = registry.import(JXT.parse("<iq xmlns='jabber:client' type='set' id='j'>" + line + '</iq>'));
    console.log(exportToSDP(convertRequestToIntermediate(iq.jingle, 'initiator')).trim());
    console.log('--end--');
  } catch (error) {
    console.log('refused ' + error);
  }
}
