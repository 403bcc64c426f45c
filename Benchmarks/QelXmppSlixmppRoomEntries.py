# slixmpp logging in to the benchmark's prosody and entering a room again and
# again: from the connection attempt to the room's echo of its presence (the
# room joined right after binding; roster not asked), one time in seconds per
# line.
#   QelXmppSlixmppRoomEntries.py <jid> <password> <port> <server certificate> <count> <room>
# STARTTLS, trusting the server's own certificate.
import sys
import time

import slixmpp


class Entry(slixmpp.ClientXMPP):
    def __init__(self, jid, password, room):
        super().__init__(jid, password)
        self.room = room
        self.nick = 'slix%d' % time.perf_counter_ns()
        self.began = None
        self.took = None
        self.register_plugin('xep_0045')
        self.add_event_handler('session_bind', self.on_bind)
        self.add_event_handler('muc::%s::got_online' % room, self.on_online)
        self.add_event_handler('failed_auth', self.on_failure)
        self.add_event_handler('connection_failed', self.on_failure)

    def on_bind(self, _):
        self.plugin['xep_0045'].join_muc(self.room, self.nick)

    def on_online(self, presence):
        if presence['muc']['nick'] == self.nick and self.took is None:
            self.took = time.perf_counter() - self.began
            self.disconnect()

    def on_failure(self, reason):
        print('failed', reason, file=sys.stderr, flush=True)
        self.disconnect()


if __name__ == '__main__':
    jid, password, port, certificate, count, room = sys.argv[1:7]
    for _ in range(int(count)):
        entry = Entry(jid, password, room)
        entry.ca_certs = certificate
        entry.began = time.perf_counter()
        entry.connect(('127.0.0.1', int(port)))
        entry.loop.run_until_complete(entry.disconnected)
        if entry.took is None:
            print('failed', flush=True)
            sys.exit(1)
        print(f'{entry.took:.6f}', flush=True)
