// The npm stanza library's Jingle codec as a second reader and writer: each
// line of the file named is a jingle element, which is read into stanza's
// own objects inside an iq and written back, one a line. A line stanza does
// not take is printed as "refused".
'use strict';
const fs = require('fs');
const JXT = require('stanza/jxt');
const Protocol = require('stanza/protocol').default;

const registry = new JXT.Registry();
registry.define(Protocol);

for (const line of fs.readFileSync(process.argv[2], 'utf8').split('\n')) {
  if (line.length === 0) continue;
  try {
    const iq = registry.import(JXT.parse("<iq xmlns='jabber:client' type='set' id='j'>" + line + '</iq>'));
    const written = registry.export('iq', iq).toString();
    const start = written.indexOf('<jingle');
    console.log(written.substring(start, written.lastIndexOf('</iq>')));
  } catch (error) {
    console.log('refused');
  }
}
