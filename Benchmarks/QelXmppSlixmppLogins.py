# slixmpp logging in to the benchmark's prosody again and again: from the
# connection attempt to its session start (bound, roster not asked), one time
# in seconds per line.
#   QelXmppSlixmppLogins.py <jid> <password> <port> <server certificate> <count>
# STARTTLS, trusting the server's own certificate.
import sys
import time

import slixmpp


class Login(slixmpp.ClientXMPP):
    def __init__(self, jid, password):
        super().__init__(jid, password)
        self.began = None
        self.took = None
        self.add_event_handler('session_bind', self.on_bind)
        self.add_event_handler('failed_auth', self.on_failure)
        self.add_event_handler('connection_failed', self.on_failure)

    def on_bind(self, _):
        self.took = time.perf_counter() - self.began
        self.disconnect()

    def on_failure(self, reason):
        print('failed', reason, file=sys.stderr, flush=True)
        self.disconnect()


if __name__ == '__main__':
    jid, password, port, certificate, count = sys.argv[1:6]
    for _ in range(int(count)):
        login = Login(jid, password)
        login.ca_certs = certificate
        login.began = time.perf_counter()
        login.connect(('127.0.0.1', int(port)))
        login.loop.run_until_complete(login.disconnected)
        if login.took is None:
            print('failed', flush=True)
            sys.exit(1)
        print(f'{login.took:.6f}', flush=True)
