# A second user of the test's prosody: logs in, pings the full address it is
# given, asks it for its service discovery information, and prints one line
# per outcome.
#   QelXmppSlixmppPinger.py <jid> <password> <target full jid> <port> <server certificate>
# STARTTLS, trusting the server's own certificate.
import sys

import slixmpp


class Pinger(slixmpp.ClientXMPP):
    def __init__(self, jid, password, target):
        super().__init__(jid, password)
        self.target = target
        self.register_plugin('xep_0030')
        self.register_plugin('xep_0199')
        self.add_event_handler('session_start', self.start)
        self.add_event_handler('failed_auth', self.failed)

    def failed(self, _):
        print('auth failed', flush=True)
        self.disconnect()

    async def start(self, _):
        try:
            await self.plugin['xep_0199'].send_ping(self.target, timeout=10)
            print('ping ok', flush=True)
        except slixmpp.exceptions.IqError as error:
            print('ping error', error.iq['error']['condition'], flush=True)
        except slixmpp.exceptions.IqTimeout:
            print('ping timeout', flush=True)
        try:
            await self.plugin['xep_0030'].get_info(jid=self.target, timeout=10)
            print('info result', flush=True)
        except slixmpp.exceptions.IqError as error:
            print('info error', error.iq['error']['condition'], flush=True)
        except slixmpp.exceptions.IqTimeout:
            print('info timeout', flush=True)
        self.disconnect()


if __name__ == '__main__':
    pinger = Pinger(sys.argv[1], sys.argv[2], sys.argv[3])
    pinger.ca_certs = sys.argv[5]
    pinger.connect(('127.0.0.1', int(sys.argv[4])))
    pinger.loop.run_until_complete(pinger.disconnected)
