# slixmpp logging in to the benchmark's prosody again and again: from the
# connection attempt to its session start (bound, roster not asked), one time
# in seconds per line. Given a room, each run goes on to enter it right after
# binding and is timed until the room echoes its presence. With
# --drop-when-bound, the connection is dropped at once when bound instead of
# closing the stream (the exchanges of a log-in alone, for a relay counting them).
#   QelXmppSlixmppLogins.py <jid> <password> <port> <server certificate> <count> [<room>] [--drop-when-bound]
# STARTTLS, trusting the server's own certificate.
import sys
import time

import slixmpp


class Login(slixmpp.ClientXMPP):
    def __init__(self, jid, password, room, drop):
        super().__init__(jid, password)
        self.room = room
        self.drop = drop
        self.nick = 'slix%d' % time.perf_counter_ns()
        self.began = None
        self.took = None
        self.add_event_handler('session_bind', self.on_bind)
        self.add_event_handler('failed_auth', self.on_failure)
        self.add_event_handler('connection_failed', self.on_failure)
        if room:
            self.register_plugin('xep_0045')
            self.add_event_handler('muc::%s::got_online' % room, self.on_online)

    def on_bind(self, _):
        if self.room:
            self.plugin['xep_0045'].join_muc(self.room, self.nick)
        else:
            self.done()

    def on_online(self, presence):
        if presence['muc']['nick'] == self.nick and self.took is None:
            self.done()

    def done(self):
        self.took = time.perf_counter() - self.began
        if self.drop:
            self.transport.abort()  # no TLS close either
        else:
            self.disconnect()

    def on_failure(self, reason):
        print('failed', reason, file=sys.stderr, flush=True)
        self.disconnect()


if __name__ == '__main__':
    drop = '--drop-when-bound' in sys.argv
    arguments = [argument for argument in sys.argv[1:] if argument != '--drop-when-bound']
    jid, password, port, certificate, count = arguments[0:5]
    room = arguments[5] if len(arguments) > 5 else None
    for _ in range(int(count)):
        login = Login(jid, password, room, drop)
        login.ca_certs = certificate
        login.began = time.perf_counter()
        login.connect(('127.0.0.1', int(port)))
        login.loop.run_until_complete(login.disconnected)
        if login.took is None:
            print('failed', flush=True)
            sys.exit(1)
        print(f'{login.took:.6f}', flush=True)
