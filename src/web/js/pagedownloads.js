// Runs in the page's own world of every frame before any of the page's scripts, and keeps in a
// closure the built-ins it needs, so that nothing the page replaces later reaches it. Tells the
// program of each download that the page's script asks for with a link: a click on a link with
// a `download` attribute, by the element's click() or by a click event the page dispatches,
// told once that click is over and the page has not cancelled it. The engine starts at most 10
// such downloads within a second from one frame and drops the others without a word; the same
// count here tells which ones it dropped.
// Each is told as one console line that starts with a prefix only the program knows.
// input: { prefix }
(function (input) {
  var Prefix = input.prefix;
  var apply = Reflect.apply, define = Object.defineProperty;
  var described = Object.getOwnPropertyDescriptor, bare = Object.create, Wrap = Proxy;
  var stringify = JSON.stringify, log = console.log, con = console;
  var listen = EventTarget.prototype.addEventListener;
  var unlisten = EventTarget.prototype.removeEventListener;
  var prevented = described(Event.prototype, 'defaultPrevented').get;
  var typeOf = described(Event.prototype, 'type').get;
  var buttonOf = described(MouseEvent.prototype, 'button').get;
  var nodeTypeOf = described(Node.prototype, 'nodeType').get;
  var parentOf = described(Node.prototype, 'parentNode').get;
  var connected = described(Node.prototype, 'isConnected').get;
  var hostOf = described(ShadowRoot.prototype, 'host').get;
  var localNameOf = described(Element.prototype, 'localName').get;
  var hasAttribute = Element.prototype.hasAttribute, getAttribute = Element.prototype.getAttribute;
  var anchorHref = described(HTMLAnchorElement.prototype, 'href').get;
  var areaHref = described(HTMLAreaElement.prototype, 'href').get;
  var NewUrl = URL, originOf = described(URL.prototype, 'origin').get;
  var protocolOf = described(URL.prototype, 'protocol').get;
  var now = Performance.prototype.now, clock = performance, Origin = self.origin;
  // Elements whose own click comes before that of a link around them.
  var OwnClick = bare(null);
  OwnClick.button = OwnClick.input = OwnClick.select = OwnClick.textarea = OwnClick.label = 1;

  // The engine's own count: a burst begins with a download, ten go in it, and those after them
  // are dropped until a second has passed since it began.
  var BurstLimit = 10, BurstMs = 1000, inBurst = 0, burstBegan = 0;
  function engineDrops() {
    var at = apply(now, clock, []);
    if (inBurst === 0) {
      burstBegan = at;
    } else if (inBurst >= BurstLimit) {
      if (at - burstBegan <= BurstMs) return true;
      inBurst = 0;
      burstBegan = at;
    }
    ++inBurst;
    return false;
  }

  // The link that a click on `node` follows: `node`, or the nearest link around it.
  function linkOf(node) {
    try {
      for (var n = node; n;) {
        var type = apply(nodeTypeOf, n, []);
        if (type === 11) {
          n = apply(hostOf, n, []);
          continue;
        }
        if (type !== 1) return null;
        var name = apply(localNameOf, n, []);
        if (name === 'a' || name === 'area') return n;
        if (OwnClick[name] === 1) return null;
        n = apply(parentOf, n, []);
      }
    } catch (x) {}
    return null;
  }

  // What the engine downloads when `link` is followed: the address of a link with a `download`
  // attribute to the page's own origin, a blob: or a data: URL, and the name it asks for. A
  // link to another origin is followed as a link instead.
  function downloadOf(link) {
    try {
      if (!apply(hasAttribute, link, ['download'])) return null;
      var href = apply(apply(localNameOf, link, []) === 'a' ? anchorHref : areaHref, link, []);
      if (!href) return null;
      var url = new NewUrl(href);
      if (apply(protocolOf, url, []) !== 'data:' && apply(originOf, url, []) !== Origin)
        return null;
      var download = bare(null);
      download.url = href;
      download.name = apply(getAttribute, link, ['download']);
      return download;
    } catch (x) { return null; }
  }

  function clicked(target, event) {
    try {
      if (!event || apply(prevented, event, [])) return;
      var download = downloadOf(linkOf(target));
      if (!download) return;
      download.dropped = engineDrops();
      apply(log, con, [Prefix + stringify(download)]);
    } catch (x) {}
  }

  // The click event that click() dispatches: heard first on this window, where no listener of the
  // page comes before ours; on the element itself when it is not in the document.
  var heard = null;
  function hear(e) { heard = e; }
  apply(listen, window, ['click', hear, true]);

  function wrap(proto, name, around) {
    try {
      define(proto, name, { value: new Wrap(proto[name], { apply: around }), writable: true,
                            enumerable: true, configurable: true });
    } catch (x) {}
  }

  wrap(HTMLElement.prototype, 'click', function (f, el, args) {
    var outer = heard, alone = false;
    heard = null;
    try { alone = !apply(connected, el, []); } catch (x) {}
    if (alone) apply(listen, el, ['click', hear, true]);
    try {
      return apply(f, el, args);
    } finally {
      if (alone) apply(unlisten, el, ['click', hear, true]);
      var event = heard;
      heard = outer;
      clicked(el, event);
    }
  });

  wrap(EventTarget.prototype, 'dispatchEvent', function (f, target, args) {
    var going = apply(f, target, args);
    try {
      var e = args[0];
      if (going && apply(typeOf, e, []) === 'click' && apply(buttonOf, e, []) === 0)
        clicked(target, e);
    } catch (x) {}
    return going;
  });
})
