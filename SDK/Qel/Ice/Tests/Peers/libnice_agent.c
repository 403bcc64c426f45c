/* An independent ICE agent for the interop tests: one libnice stream of one
 * UDP component on one given local address, driven by JSON lines.
 *
 * Out (stdout), one object per line:
 *   {"event": "gathered", "ufrag", "pwd", "candidates": [candidate attribute texts]}
 *   {"event": "connected", "local": type, "remote": type, "localAddress": "ip port",
 *    "remoteAddress": "ip port"} once the component is ready (the selected pair)
 *   or {"event": "failed", "reason": text}
 *   {"event": "echoed"} after the first datagram received was sent back with "echo:" before it
 * In (stdin), one line: {"ufrag", "pwd", "candidates": [candidate attribute texts]}.
 * A candidate attribute text is "foundation component udp priority address port typ type".
 *
 * Arguments: --address A (the only local address gathered), --controlling 0|1,
 * --regular (regular nomination; aggressive otherwise), --stun-server A --stun-port P,
 * --timeout S.
 */
#include <nice/agent.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
  NiceAgent* agent;
  GMainLoop* loop;
  guint stream;
  gboolean connected;
  gboolean echoed;
  gboolean finished;
} Peer;

static void Emit(const char* line) {
  fputs(line, stdout);
  fputc('\n', stdout);
  fflush(stdout);
}

static void Fail(Peer* peer, const char* reason) {
  if (peer->finished) return;
  peer->finished = TRUE;
  gchar* line = g_strdup_printf("{\"event\": \"failed\", \"reason\": \"%s\"}", reason);
  Emit(line);
  g_free(line);
}

static const char* TypeName(NiceCandidateType type) {
  switch (type) {
    case NICE_CANDIDATE_TYPE_HOST: return "host";
    case NICE_CANDIDATE_TYPE_SERVER_REFLEXIVE: return "srflx";
    case NICE_CANDIDATE_TYPE_PEER_REFLEXIVE: return "prflx";
    case NICE_CANDIDATE_TYPE_RELAYED: return "relay";
  }
  return "unknown";
}

static gchar* AddressText(const NiceAddress* address) {
  gchar ip[NICE_ADDRESS_STRING_LEN];
  nice_address_to_string(address, ip);
  return g_strdup_printf("%s %u", ip, nice_address_get_port(address));
}

static void OnGatheringDone(NiceAgent* agent, guint stream, gpointer data) {
  (void)data;
  gchar *ufrag = NULL, *pwd = NULL;
  nice_agent_get_local_credentials(agent, stream, &ufrag, &pwd);
  GString* line = g_string_new(NULL);
  g_string_append_printf(line, "{\"event\": \"gathered\", \"ufrag\": \"%s\", \"pwd\": \"%s\", \"candidates\": [", ufrag,
                         pwd);
  GSList* candidates = nice_agent_get_local_candidates(agent, stream, 1);
  for (GSList* item = candidates; item != NULL; item = item->next) {
    const NiceCandidate* candidate = item->data;
    /* Only UDP: the agent under test has no ICE-TCP. */
    if (candidate->transport != NICE_CANDIDATE_TRANSPORT_UDP) continue;
    gchar* address = AddressText(&candidate->addr);
    g_string_append_printf(line, "%s\"%s %u udp %u %s typ %s\"", line->str[line->len - 1] == '[' ? "" : ", ",
                           candidate->foundation, candidate->component_id, candidate->priority, address,
                           TypeName(candidate->type));
    g_free(address);
  }
  g_slist_free_full(candidates, (GDestroyNotify)nice_candidate_free);
  g_string_append(line, "]}");
  Emit(line->str);
  g_string_free(line, TRUE);
  g_free(ufrag);
  g_free(pwd);
}

static void OnStateChanged(NiceAgent* agent, guint stream, guint component, guint state, gpointer data) {
  Peer* peer = data;
  if (state == NICE_COMPONENT_STATE_FAILED) {
    Fail(peer, "component failed");
    return;
  }
  if (state != NICE_COMPONENT_STATE_READY || peer->connected) return;
  NiceCandidate *local = NULL, *remote = NULL;
  if (!nice_agent_get_selected_pair(agent, stream, component, &local, &remote)) {
    Fail(peer, "ready without a selected pair");
    return;
  }
  peer->connected = TRUE;
  gchar *localAddress = AddressText(&local->addr), *remoteAddress = AddressText(&remote->addr);
  gchar* line = g_strdup_printf(
      "{\"event\": \"connected\", \"local\": \"%s\", \"remote\": \"%s\", \"localAddress\": \"%s\", "
      "\"remoteAddress\": \"%s\"}",
      TypeName(local->type), TypeName(remote->type), localAddress, remoteAddress);
  Emit(line);
  g_free(line);
  g_free(localAddress);
  g_free(remoteAddress);
}

static void OnReceived(NiceAgent* agent, guint stream, guint component, guint length, gchar* bytes, gpointer data) {
  Peer* peer = data;
  if (peer->echoed) return;
  peer->echoed = TRUE;
  GString* echo = g_string_new("echo:");
  g_string_append_len(echo, bytes, length);
  if (nice_agent_send(agent, stream, component, echo->len, echo->str) == (gint)echo->len) {
    Emit("{\"event\": \"echoed\"}");
  } else {
    Fail(peer, "echo not sent");
  }
  g_string_free(echo, TRUE);
}

/* The string value after "key": in a line of the harness (no escapes). */
static gchar* StringField(const char* line, const char* key) {
  gchar* pattern = g_strdup_printf("\"%s\": \"", key);
  const char* at = strstr(line, pattern);
  gchar* value = NULL;
  if (at != NULL) {
    at += strlen(pattern);
    const char* end = strchr(at, '"');
    if (end != NULL) value = g_strndup(at, (gsize)(end - at));
  }
  g_free(pattern);
  return value;
}

static gboolean TakeRemote(Peer* peer, const char* line) {
  gchar *ufrag = StringField(line, "ufrag"), *pwd = StringField(line, "pwd");
  gboolean ok =
      ufrag != NULL && pwd != NULL && nice_agent_set_remote_credentials(peer->agent, peer->stream, ufrag, pwd);
  g_free(ufrag);
  g_free(pwd);
  const char* at = strstr(line, "\"candidates\": [");
  GSList* candidates = NULL;
  for (at = at != NULL ? strchr(at, '[') : NULL; ok && at != NULL;) {
    const char *open = strchr(at, '"'), *close = open != NULL ? strchr(open + 1, '"') : NULL;
    const char* bracket = strchr(at, ']');
    if (open == NULL || close == NULL || (bracket != NULL && bracket < open)) break;
    gchar* text = g_strndup(open + 1, (gsize)(close - open - 1));
    gchar* sdp = g_strdup_printf("a=candidate:%s", text);
    NiceCandidate* candidate = nice_agent_parse_remote_candidate_sdp(peer->agent, peer->stream, sdp);
    if (candidate != NULL) candidates = g_slist_append(candidates, candidate);
    g_free(sdp);
    g_free(text);
    at = close + 1;
  }
  ok = ok && candidates != NULL && nice_agent_set_remote_candidates(peer->agent, peer->stream, 1, candidates) > 0;
  g_slist_free_full(candidates, (GDestroyNotify)nice_candidate_free);
  return ok;
}

static gboolean OnInput(GIOChannel* channel, GIOCondition condition, gpointer data) {
  Peer* peer = data;
  gchar* line = NULL;
  if ((condition & G_IO_IN) != 0 && g_io_channel_read_line(channel, &line, NULL, NULL, NULL) == G_IO_STATUS_NORMAL) {
    if (!TakeRemote(peer, line)) Fail(peer, "remote description refused");
    g_free(line);
    return G_SOURCE_REMOVE;
  }
  /* The test went away: nothing more will come. */
  g_main_loop_quit(peer->loop);
  return G_SOURCE_REMOVE;
}

/* A connected agent stays, for the echo, until the test closes its input. */
static gboolean OnTimeout(gpointer data) {
  Peer* peer = data;
  if (!peer->connected) {
    Fail(peer, "timed out");
    g_main_loop_quit(peer->loop);
  }
  return G_SOURCE_REMOVE;
}

static void SetIfKnown(NiceAgent* agent, const char* property, gboolean value) {
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(agent), property) != NULL) {
    g_object_set(agent, property, value, NULL);
  }
}

int main(int argc, char** argv) {
  const char *address = "127.0.0.1", *stunServer = NULL;
  int controlling = 0, regular = 0, stunPort = 3478, timeout = 20;
  for (int i = 1; i < argc; ++i) {
    const int more = i + 1 < argc;
    if (strcmp(argv[i], "--address") == 0 && more) {
      address = argv[++i];
    } else if (strcmp(argv[i], "--controlling") == 0 && more) {
      controlling = atoi(argv[++i]);
    } else if (strcmp(argv[i], "--regular") == 0) {
      regular = 1;
    } else if (strcmp(argv[i], "--stun-server") == 0 && more) {
      stunServer = argv[++i];
    } else if (strcmp(argv[i], "--stun-port") == 0 && more) {
      stunPort = atoi(argv[++i]);
    } else if (strcmp(argv[i], "--timeout") == 0 && more) {
      timeout = atoi(argv[++i]);
    } else {
      fprintf(stderr, "unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  Peer peer = {0};
  peer.loop = g_main_loop_new(NULL, FALSE);
  peer.agent = nice_agent_new_full(NULL, NICE_COMPATIBILITY_RFC5245,
                                   regular ? NICE_AGENT_OPTION_REGULAR_NOMINATION : NICE_AGENT_OPTION_NONE);
  g_object_set(peer.agent, "controlling-mode", controlling != 0, NULL);
  SetIfKnown(peer.agent, "ice-tcp", FALSE);
  SetIfKnown(peer.agent, "upnp", FALSE);
  if (stunServer != NULL) g_object_set(peer.agent, "stun-server", stunServer, "stun-server-port", stunPort, NULL);
  NiceAddress local;
  nice_address_init(&local);
  if (!nice_address_set_from_string(&local, address) || !nice_agent_add_local_address(peer.agent, &local)) {
    fprintf(stderr, "bad local address %s\n", address);
    return 2;
  }
  g_signal_connect(peer.agent, "candidate-gathering-done", G_CALLBACK(OnGatheringDone), &peer);
  g_signal_connect(peer.agent, "component-state-changed", G_CALLBACK(OnStateChanged), &peer);
  peer.stream = nice_agent_add_stream(peer.agent, 1);
  nice_agent_attach_recv(peer.agent, peer.stream, 1, g_main_loop_get_context(peer.loop), OnReceived, &peer);
  if (peer.stream == 0 || !nice_agent_gather_candidates(peer.agent, peer.stream)) {
    Fail(&peer, "gathering did not start");
    return 1;
  }
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, G_IO_IN | G_IO_HUP | G_IO_ERR, OnInput, &peer);
  g_timeout_add_seconds((guint)timeout, OnTimeout, &peer);
  g_main_loop_run(peer.loop);
  g_io_channel_unref(input);
  g_object_unref(peer.agent);
  g_main_loop_unref(peer.loop);
  return peer.connected ? 0 : 1;
}
