// Runs in the page's own world of every frame before any of the page's scripts, and keeps in a
// closure the built-ins it needs, so that nothing the page replaces later reaches it. It takes
// the element that our world hands over by an event the page never sees (the first capturing
// listener on the element's own window stops it), and runs a command's code on it through one
// entry whose name and key the page does not know. An element of a frame is reached from the
// main frame's entry through each frame element on the way, handed over first with the number
// negated. A frame that the engine gave no set-up of its own (one its parent wrote, at times),
// or whose listeners a document.open() erased, gets it from its parent then, with the parent's
// built-ins, and the parent routes to it itself.
// Our events are composed, so that they reach the window from inside a shadow root; the real
// target is then the first of the event's path. The page's attachShadow is wrapped to remember
// the hosts of closed shadow roots, so that a search can say why it cannot go into one.
// names: { handOverEvent, setValueEvent, closedRootEvent, entryName, nonce }
(function (names) {
  var HandOver = names.handOverEvent, SetValue = names.setValueEvent;
  var ClosedRoot = names.closedRootEvent, Entry = names.entryName, Nonce = names.nonce;
  var apply = Reflect.apply, define = Object.defineProperty;
  var described = Object.getOwnPropertyDescriptor;
  var listen = EventTarget.prototype.addEventListener;
  var dispatch = EventTarget.prototype.dispatchEvent;
  var stop = Event.prototype.stopImmediatePropagation;
  var cancel = Event.prototype.preventDefault;
  var pathOf = Event.prototype.composedPath;
  var detailOf = described(CustomEvent.prototype, 'detail').get;
  var iframeWindow = described(HTMLIFrameElement.prototype, 'contentWindow').get;
  var frameWindow = described(HTMLFrameElement.prototype, 'contentWindow').get;
  var modeOf = described(ShadowRoot.prototype, 'mode').get;
  var remember = WeakSet.prototype.add, known = WeakSet.prototype.has;
  var NewEvent = Event, NewCustom = CustomEvent, Text = String, has = Reflect.has, Wrap = Proxy;
  var Hosts = WeakSet, Adopted = WeakMap, adopted = new Adopted();
  var adoptedRun = WeakMap.prototype.get, adopt = WeakMap.prototype.set, Ping = 'ping';
  function targetOf(e) { return apply(pathOf, e, [])[0]; }
  function windowOf(frame) {
    try { return apply(iframeWindow, frame, []); } catch (x) {}
    try { return apply(frameWindow, frame, []); } catch (x) {}
    return null;
  }
  function entryOf(win) {
    try { return win ? win[Entry] : null; } catch (x) { return null; }
  }
  // Whether our listeners still hear on `win`: a document.open() on a frame's document erases
  // every listener of its window, while its entry stays.
  function hears(win) {
    try {
      return !apply(dispatch, win, [new NewCustom(HandOver, { detail: Ping, cancelable: true })]);
    } catch (x) { return false; }
  }
  function setUp(win, withEntry) {
    var current = null, handed = -1, via = null, routed = -1, closedHosts = new Hosts();
    apply(listen, win, [HandOver, function (e) {
      apply(stop, e, []);
      var n = apply(detailOf, e, []);
      if (n === Ping) { apply(cancel, e, []); return; }
      if (n >= 0) { current = targetOf(e); handed = n; return; }
      via = targetOf(e);
      routed = -n;
      var inner = windowOf(via);
      try {
        if (inner && !hears(inner))
          apply(adopt, adopted, [inner, setUp(inner, inner[Entry] === undefined)]);
      } catch (x) {}
    }, true]);
    apply(listen, win, [SetValue, function (e) {
      apply(stop, e, []);
      var el = targetOf(e), value = apply(detailOf, e, []);
      var had = has(el, 'value');
      try { el.value = value; } catch (x) { return; }
      apply(dispatch, el, [new NewEvent('input', { bubbles: true, composed: true })]);
      apply(dispatch, el, [new NewEvent('change', { bubbles: true })]);
      if (had && el.value === value) apply(cancel, e, []);
    }, true]);
    apply(listen, win, [ClosedRoot, function (e) {
      apply(stop, e, []);
      if (apply(known, closedHosts, [targetOf(e)])) apply(cancel, e, []);
    }, true]);
    try {
      var proto = win.Element.prototype, attach = proto.attachShadow;
      if (attach) define(proto, 'attachShadow', {
        value: new Wrap(attach, { apply: function (f, host, args) {
          var root = apply(f, host, args);
          if (apply(modeOf, root, []) === 'closed') apply(remember, closedHosts, [host]);
          return root;
        } }), writable: true, enumerable: true, configurable: true });
    } catch (x) {}
    function run(nonce, handOver, code) {
      if (nonce !== Nonce) return null;
      if (handOver === routed && via) {
        var inner = windowOf(via), next = null;
        via = null;
        try { next = inner ? apply(adoptedRun, adopted, [inner]) || entryOf(inner) : null; }
        catch (x) {}
        if (typeof next !== 'function') return { gone: true };
        return next(nonce, handOver, code);
      }
      if (handOver !== handed || !current) return { gone: true };
      var el = current;
      current = null;
      try { apply(code, el, []); } catch (x) {
        try { return { error: Text(x) }; } catch (y) { return { error: '' }; }
      }
      return { ok: true };
    }
    if (withEntry) define(win, Entry, { value: run });
    return run;
  }
  setUp(window, true);
})
