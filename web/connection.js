// The session's connection: the WebSocket door, the session messages, and
// coming back to the same session after the connection is lost. The
// session's resume secret is kept in this tab's sessionStorage, so that a
// reload or a restored tab takes the session back; it never goes into a
// URL. Binary messages are the terminal's bytes both ways; text messages
// are the server's word about the session.
"use strict";

window.quendarParts = window.quendarParts || {};

(function (page) {
  const SECRET = "quendar-secret";
  const ROUTE = "quendar-route";
  const FIRST_DELAY_MS = 1000;
  const LAST_DELAY_MS = 30000;
  // How long a connection may take to open and be answered.
  const ANSWER_MS = 12000;

  // The steps of the first connection, as performance marks: the socket
  // made ("quendar-socket"), open, the session answered, the first output.
  const marked = new Set();
  function mark(step) {
    if (marked.has(step)) return;
    marked.add(step);
    performance.mark("quendar-" + step);
  }

  // This tab's storage; a tab where it is refused keeps the values in memory.
  const memory = new Map();
  const store = {
    get(name) {
      try { return sessionStorage.getItem(name); } catch { return memory.get(name) || null; }
    },
    set(name, value) {
      try { sessionStorage.setItem(name, value); } catch { memory.set(name, value); }
    },
    remove(name) {
      try { sessionStorage.removeItem(name); } catch { memory.delete(name); }
    },
  };

  // The tab's route value: random, not secret; a proxy in front of several
  // servers keeps the tab on one of them by it.
  function routeValue() {
    let route = store.get(ROUTE);
    if (!route || !/^[A-Za-z0-9_-]{1,32}$/.test(route)) {
      const bytes = crypto.getRandomValues(new Uint8Array(12));
      route = btoa(String.fromCharCode(...bytes)).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
      store.set(ROUTE, route);
    }
    return route;
  }

  // Opens the connection and keeps it. `events`:
  //   output(bytes)          the terminal's bytes
  //   session(info)          a session began or came back: {id, copyKey, grace, copies,
  //                          keep (seconds its copies are kept after it ends, where told), resumed}
  //   copies(count)          the number of finished copies
  //   idleWarning(seconds)   the session ends in `seconds` unless a key comes
  //   dropped(bytes)         keys sent faster than the session takes them were
  //                          not typed: this many bytes of them
  //   state(state, detail)   "connecting", "running", "reconnecting" (detail: the
  //                          seconds to the next try, or "restarting"), "ended"
  //                          (detail: the reason), "taken", "full" (detail: the
  //                          number of sessions, where told), "limited"
  function connect(events) {
    let socket = null;
    let state = "connecting";
    let grace = null;        // the session's grace in seconds, once told
    let delay = FIRST_DELAY_MS;
    let retryTimer = null;
    let answerTimer = null;
    let url = null;

    function setState(next, detail) {
      state = next;
      events.state(next, detail);
    }

    function open() {
      clearTimeout(retryTimer);
      retryTimer = null;
      const scheme = location.protocol === "https:" ? "wss:" : "ws:";
      url = scheme + "//" + location.host + "/session?r=" + routeValue();
      const ws = new WebSocket(url);
      mark("socket");
      socket = ws;
      ws.binaryType = "arraybuffer";
      let answered = false;
      answerTimer = setTimeout(() => { if (!answered) ws.close(); }, ANSWER_MS);
      ws.onopen = () => {
        mark("socket-open");
        const secret = store.get(SECRET);
        ws.send(JSON.stringify(secret ? { type: "resume", secret } : { type: "hello" }));
      };
      ws.onmessage = (event) => {
        if (ws !== socket) return;
        if (typeof event.data !== "string") {
          mark("output");
          events.output(new Uint8Array(event.data));
          return;
        }
        let message;
        try { message = JSON.parse(event.data); } catch { return; }
        if (message.type === "session" || message.type === "resumed") {
          mark("session");
          answered = true;
          clearTimeout(answerTimer);
        }
        control(message);
      };
      ws.onclose = () => {
        if (ws !== socket) return;
        clearTimeout(answerTimer);
        socket = null;
        lost();
      };
    }

    function control(m) {
      switch (m.type) {
        case "session":
          if (typeof m.secret === "string" && /^[0-9a-f]{64}$/.test(m.secret)) store.set(SECRET, m.secret);
          began(m, false);
          break;
        case "resumed":
          began(m, true);
          break;
        case "copies":
          events.copies(Number(m.count) || 0);
          break;
        case "idle-warning":
          events.idleWarning(Number(m.seconds) || 0);
          break;
        case "dropped":
          events.dropped(Number(m.bytes) || 0);
          break;
        case "taken":
          finish("taken");
          break;
        case "ended":
          store.remove(SECRET);
          finish("ended", m.reason);
          break;
        case "full":
          finish("full", Number(m.max) || null);
          break;
        case "limited":
          finish("limited");
          break;
        case "restarting":
          // The server is stopping: another one (or this one again) is tried.
          if (socket) socket.onclose = null;
          if (socket) socket.close();
          socket = null;
          retry("restarting");
          break;
        default:
          break;
      }
    }

    function began(m, resumed) {
      grace = Number(m.grace) || 0;
      delay = FIRST_DELAY_MS;
      setState("running");
      events.session({ id: String(m.id), copyKey: String(m.copyKey || ""), grace, copies: Number(m.copies) || 0,
        keep: Number(m.keepCopies) || 0, resumed });
    }

    // A state the page does not leave by itself.
    function finish(next, detail) {
      if (socket) {
        socket.onclose = null;
        socket.close();
        socket = null;
      }
      setState(next, detail);
    }

    // The connection went without a word from the server.
    function lost() {
      if (state === "running" && grace === 0) {
        // The server keeps no session without its connection.
        store.remove(SECRET);
        setState("ended", "lost");
        return;
      }
      if (state === "running" || state === "connecting" || state === "reconnecting") retry();
    }

    function retry(why) {
      const wait = Math.min(delay, LAST_DELAY_MS);
      delay = Math.min(delay * 2, LAST_DELAY_MS);
      // Spread over a little time, so that the tabs of a lost server do not
      // all come back at the same instant.
      const jittered = Math.round(wait * (0.8 + 0.4 * Math.random()));
      setState("reconnecting", why || Math.round(jittered / 1000));
      clearTimeout(retryTimer);
      retryTimer = setTimeout(open, jittered);
    }

    // Back on the network: no need to wait out the delay.
    window.addEventListener("online", () => { if (state === "reconnecting" && !socket) open(); });

    open();
    return {
      send(bytes) {
        if (state !== "running" || !socket || socket.readyState !== WebSocket.OPEN) return false;
        socket.send(bytes);
        return true;
      },
      // A new session in place of the one that ended.
      restart() {
        store.remove(SECRET);
        grace = null;
        delay = FIRST_DELAY_MS;
        setState("connecting");
        open();
      },
      // Tells the server that the visitor is still there (for its idle limit).
      stillHere() {
        if (state !== "running" || !socket || socket.readyState !== WebSocket.OPEN) return false;
        socket.send(JSON.stringify({ type: "still-here" }));
        return true;
      },
      // The next try at once, while reconnecting.
      retryNow() {
        if (state === "reconnecting" && !socket) open();
      },
      // The same session again (after "taken"), or another try (after "full").
      again() {
        delay = FIRST_DELAY_MS;
        setState("connecting");
        open();
      },
      get state() { return state; },
      get url() { return url; },
      get grace() { return grace; },
    };
  }

  // The connection opens as soon as this file has run, before the terminal
  // component is loaded, so that the session starts meanwhile; what the
  // server says before the page listens waits for it.
  const early = [];
  let listener = null;
  const relay = {};
  for (const name of ["output", "session", "copies", "idleWarning", "dropped", "state"]) {
    relay[name] = (...args) => {
      if (listener) listener[name](...args);
      else early.push([name, args]);
    };
  }
  const connection = connect(relay);
  connection.listen = (events) => {
    listener = events;
    for (const [name, args] of early.splice(0)) events[name](...args);
  };
  page.connection = connection;
})(window.quendarParts);
