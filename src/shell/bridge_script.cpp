#include "shell/bridge_script.h"

namespace orvex {

// Replies come back as JSON text, {"ok": value} or {"err": value}: a JavaScript
// object handed back by WebKit would lose the order of the record's keys.
const std::string_view bridge_script = R"JS((() => {
  'use strict';
  if (window.__ORVEX__) return;
  const handlers = window.webkit.messageHandlers;
  const unwrap = (text) => {
    const answer = JSON.parse(text);
    if (Object.prototype.hasOwnProperty.call(answer, 'err')) throw answer.err;
    return answer.ok;
  };

  // WebKit drops a message nested too deeply, or one holding a function, without
  // a word, and its promise would never settle; every call must settle, so such a
  // call is refused here. The message itself counts, so the native side never
  // reads deeper than this.
  const deepestMessage = 512;
  const notData = new Set(['function', 'symbol', 'bigint']);
  const whyUnsendable = (message) => {
    const deepest = new Map();
    const pending = [[message, 1]];
    while (pending.length > 0) {
      const [value, depth] = pending.pop();
      if (notData.has(typeof value)) return 'its arguments hold a value that is not data';
      if (value === null || typeof value !== 'object') continue;
      if (depth > deepestMessage) return 'its arguments are nested too deeply';
      // A value met again deeper down is walked again; a loop ends at the limit.
      if (deepest.get(value) >= depth) continue;
      deepest.set(value, depth);
      for (const key of Object.keys(value)) pending.push([value[key], depth + 1]);
    }
    return '';
  };
  const send = (handler, what, message) => {
    const why = whyUnsendable(message);
    if (why) return Promise.reject(what + " can't be sent: " + why);
    try {
      return handler.postMessage(message).then(unwrap);
    } catch (error) {
      return Promise.reject(what + " can't be sent: " + String(error && error.message || error));
    }
  };

  const shell = (op, args) =>
    send(handlers.orvexShell, 'window operation `' + op + '`', { op, args: args === undefined ? null : args });

  const invoke = (cmd, args) => {
    let message;
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      const bytes = args instanceof ArrayBuffer
        ? new Uint8Array(args)
        : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
      message = { cmd: String(cmd), bytes: Array.from(bytes) };
    } else {
      message = { cmd: String(cmd), args: args === undefined ? {} : args };
    }
    return send(handlers.orvexInvoke, 'command `' + message.cmd + '`', message);
  };

  const listeners = new Map();
  let nextListener = 1;
  const listen = (event, handler) => {
    const id = nextListener++;
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, handler);
    return Promise.resolve(() => {
      const forEvent = listeners.get(event);
      if (forEvent) forEvent.delete(id);
    });
  };
  const emit = (event, payload) => {
    const forEvent = listeners.get(event);
    if (!forEvent) return;
    for (const handler of Array.from(forEvent.values())) {
      try { handler({ event, payload }); } catch (error) { console.error(error); }
    }
  };

  // The whole path is one escaped segment, so the shell sees every "/" and "..".
  const assetUrl = (path) => 'asset://localhost/' + encodeURIComponent(String(path));

  // Pressing the main button on an element marked as a drag region moves the window.
  document.addEventListener('mousedown', (event) => {
    if (event.button === 0 && event.target instanceof Element &&
        event.target.hasAttribute('data-drag-region')) {
      event.preventDefault();
      shell('start_dragging').catch(() => {});
    }
  });

  const api = Object.freeze({
    invoke,
    listen,
    assetUrl,
    dialog: Object.freeze({ open: (options) => shell('open_dialog', options || {}) }),
    path: Object.freeze({ homeDir: () => shell('home_dir') }),
    window: Object.freeze({
      minimise: () => shell('minimise'),
      close: () => shell('close'),
      show: () => shell('show'),
      setFocus: () => shell('set_focus'),
      startDragging: () => shell('start_dragging'),
    }),
  });
  Object.defineProperty(window, '__ORVEX__', { value: api });
  Object.defineProperty(window, '__ORVEX_EMIT__', { value: emit });
})();
)JS";

}  // namespace orvex
