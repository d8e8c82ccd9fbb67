// Covers, for a picture of the page, every place where one of the run's secrets shows: a text of
// the page, of its open shadow roots or of its frames of the same site, or the value of a field,
// that holds one, matched after collapsing white space and ignoring case. A password field shows
// bullets and is left as it is. The covers are opaque boxes in the closed shadow root of an
// element of ours on top of the page, which the page can neither look into nor point at; the
// element is there whether anything is covered or not, so the page cannot tell from it that it
// shows a secret.
// input: { action, secrets }. 'cover' draws the covers, in place of any drawn before; 'check'
// answers whether they still cover every place, on top of everything ({ ok, covers } or
// { moved }); 'uncover' takes them away. Any of them answers { failed } should our code throw.
(function (input) {
  // Our world's global: the element of ours and the places its covers were drawn for.
  var Kept = '__stravenorCovers';
  var Xhtml = 'http://www.w3.org/1999/xhtml';
  var ShowElement = 1, ShowText = 4;
  // Glyphs reach a little past their text's box, and their edges blend with what is around.
  var Margin = 2;
  var Unshown = { script: 1, style: 1, noscript: 1 };
  var Textless = { password: 1, checkbox: 1, radio: 1, hidden: 1, range: 1, color: 1, image: 1 };
  // Inline and important: no rule of the page's outweighs it.
  var HostStyle = 'all:initial !important; display:block !important; position:fixed !important;' +
    'left:0 !important; top:0 !important; width:0 !important; height:0 !important;' +
    'margin:0 !important; overflow:visible !important; z-index:2147483647 !important;' +
    'pointer-events:none !important; visibility:visible !important; opacity:1 !important;' +
    'transform:none !important; filter:none !important; clip-path:none !important;' +
    'mix-blend-mode:normal !important';

  // One expression per secret: its words in order, any run of white space between them.
  function patterns(secrets) {
    var out = [];
    secrets.forEach(function (secret) {
      var words = String(secret).split(/\s+/).filter(function (w) { return w !== ''; });
      if (!words.length) return;
      var source = words.map(function (w) {
        return w.replace(/[\\^$.*+?()[\]{}|\/]/g, '\\$&');
      }).join('\\s+');
      try { out.push(new RegExp(source, 'giu')); }
      catch (e) { out.push(new RegExp(source, 'gi')); }
    });
    return out;
  }

  function holdsSecret(text, res) {
    return res.some(function (re) { re.lastIndex = 0; return re.test(text); });
  }

  function intersect(a, b) {
    return { left: Math.max(a.left, b.left), top: Math.max(a.top, b.top),
      right: Math.min(a.right, b.right), bottom: Math.min(a.bottom, b.bottom) };
  }

  function union(a, b) {
    return { left: Math.min(a.left, b.left), top: Math.min(a.top, b.top),
      right: Math.max(a.right, b.right), bottom: Math.max(a.bottom, b.bottom) };
  }

  function isEmpty(r) {
    return !(r.right > r.left && r.bottom > r.top);
  }

  // The box `node` is laid out in, through slots and out of shadow roots.
  function layoutParent(node) {
    if (node.assignedSlot) return node.assignedSlot;
    var parent = node.parentNode;
    return parent && parent.nodeType === 11 ? parent.host || null : parent;
  }

  // The part of its frame's viewport (`clip`, in that frame's own coordinates) where `node` can
  // show: less what the boxes around it cut off by their overflow. A node positioned outside a box
  // between them escapes its cut; where that is unsure, nothing is cut: a cover too large hides
  // nothing that must show.
  function shownArea(node, clip) {
    var area = clip;
    var doc = node.ownerDocument, w = doc.defaultView;
    var escaping = false;
    if (node.nodeType === 1) {
      var own = w.getComputedStyle(node).position;
      if (own === 'fixed') return area;
      escaping = own === 'absolute';
    }
    for (var el = layoutParent(node); el && el.nodeType === 1; el = layoutParent(el)) {
      if (el === doc.documentElement || el === doc.body) break;
      var style = w.getComputedStyle(el);
      if (escaping && style.position === 'static') continue;
      var cutsX = style.overflowX !== 'visible', cutsY = style.overflowY !== 'visible';
      // An element of display: contents has no box, and cuts nothing.
      if ((cutsX || cutsY) && el.getClientRects().length) {
        var box = el.getBoundingClientRect();
        area = intersect(area, {
          left: cutsX ? box.left : -Infinity, top: cutsY ? box.top : -Infinity,
          right: cutsX ? box.right : Infinity, bottom: cutsY ? box.bottom : Infinity });
      }
      if (style.position === 'fixed') break;
      escaping = style.position === 'absolute';
    }
    return area;
  }

  // The viewport of `frame`'s document, in the top window's coordinates, as far as `clip` (its
  // parent's) shows it; x and y: where it begins.
  function frameView(frame, offset, clip) {
    var box = frame.getBoundingClientRect();
    var style = frame.ownerDocument.defaultView.getComputedStyle(frame);
    var pad = function (side) { return parseFloat(style['padding' + side]) || 0; };
    var x = offset.x + box.left + frame.clientLeft + pad('Left');
    var y = offset.y + box.top + frame.clientTop + pad('Top');
    var view = intersect(clip, { left: x, top: y,
      right: x + frame.clientWidth - pad('Left') - pad('Right'),
      bottom: y + frame.clientHeight - pad('Top') - pad('Bottom') });
    view.x = x;
    view.y = y;
    return view;
  }

  // Every place where a secret shows, as rectangles of the top window's viewport.
  function places(res) {
    var rects = [];
    // `area` moved from a frame's coordinates to the top window's, and cut by `clip`.
    function placed(area, offset, clip) {
      return intersect(clip, { left: area.left + offset.x, top: area.top + offset.y,
        right: area.right + offset.x, bottom: area.bottom + offset.y });
    }
    function add(r, offset, clip) {
      var place = placed(r, offset, clip);
      if (!isEmpty(place)) rects.push(place);
    }
    function addBox(el, offset, clip, local) {
      add(el.getBoundingClientRect(), offset, placed(shownArea(el, local), offset, clip));
    }
    // `clip`: the frame's viewport, in the top window's coordinates; `offset`: where the frame's
    // viewport begins in them.
    function search(root, doc, offset, clip) {
      var texts = [], starts = [], all = '';
      var local = { left: clip.left - offset.x, top: clip.top - offset.y,
        right: clip.right - offset.x, bottom: clip.bottom - offset.y };
      var walker = doc.createTreeWalker(root, ShowElement | ShowText);
      for (var n = walker.nextNode(); n; n = walker.nextNode()) {
        if (n.nodeType === 3) {
          var parent = n.parentNode;
          if (n.data === '' || parent && Unshown[parent.localName]) continue;
          starts.push(all.length);
          texts.push(n);
          all += n.data;
          continue;
        }
        if (n.shadowRoot) search(n.shadowRoot, doc, offset, clip);
        if (n.namespaceURI !== Xhtml) continue;
        var tag = n.localName;
        if (tag === 'input' && !Textless[String(n.type).toLowerCase()] || tag === 'textarea') {
          var shown = n.value === '' ? n.placeholder : n.value;
          if (shown && holdsSecret(shown, res)) addBox(n, offset, clip, local);
        } else if (tag === 'select') {
          // Its options have no boxes of their own: the one shown is drawn in the select's.
          if (holdsSecret(n.textContent, res)) addBox(n, offset, clip, local);
        } else if (tag === 'iframe' || tag === 'frame') {
          var inner = null;
          try { inner = n.contentDocument; } catch (e) {}
          if (!inner || !inner.documentElement) continue;
          var view = frameView(n, offset, clip);
          if (!isEmpty(view)) search(inner, inner, { x: view.x, y: view.y }, view);
        }
      }
      // The text node that holds the character at `at`.
      function nodeAt(at) {
        var low = 0, high = starts.length - 1;
        while (low < high) {
          var mid = (low + high + 1) >> 1;
          if (starts[mid] <= at) low = mid; else high = mid - 1;
        }
        return low;
      }
      res.forEach(function (re) {
        re.lastIndex = 0;
        for (var m = re.exec(all); m; m = re.exec(all)) {
          var end = m.index + m[0].length;
          var first = nodeAt(m.index), last = nodeAt(end - 1);
          var range = texts[first].ownerDocument.createRange();
          range.setStart(texts[first], m.index - starts[first]);
          range.setEnd(texts[last], end - starts[last]);
          var area = shownArea(texts[first], local);
          for (var t = first + 1; t <= last; ++t) area = union(area, shownArea(texts[t], local));
          var shownClip = placed(area, offset, clip);
          var list = range.getClientRects();
          for (var i = 0; i < list.length; ++i) add(list[i], offset, shownClip);
        }
      });
    }
    var top = { left: 0, top: 0, right: window.innerWidth, bottom: window.innerHeight };
    search(document, document, { x: 0, y: 0 }, top);
    var signature = rects.map(function (r) {
      return [r.left, r.top, r.right, r.bottom].join(',');
    }).join(';');
    return { rects: rects, signature: signature };
  }

  function uncover() {
    var kept = window[Kept];
    delete window[Kept];
    if (kept && kept.host.parentNode) kept.host.parentNode.removeChild(kept.host);
    return {};
  }

  function cover(secrets) {
    uncover();
    var doc = document, root = doc.documentElement;
    var found = places(patterns(secrets));
    // Nothing is drawn without a root: nothing shows either.
    if (!root) return { ok: true };
    var host = doc.createElementNS(Xhtml, 'div');
    host.setAttribute('style', HostStyle);
    var shadow = host.attachShadow({ mode: 'closed' });
    var layer = doc.createElementNS(Xhtml, 'div');
    layer.setAttribute('style', 'position:absolute; left:0; top:0; pointer-events:none');
    shadow.appendChild(layer);
    root.appendChild(host);
    // A transformed root moves what is fixed inside it.
    var origin = host.getBoundingClientRect();
    var covers = found.rects.map(function (r) {
      var c = { left: Math.floor(r.left) - Margin, top: Math.floor(r.top) - Margin,
        right: Math.ceil(r.right) + Margin, bottom: Math.ceil(r.bottom) + Margin };
      var box = doc.createElementNS(Xhtml, 'div');
      box.setAttribute('style', 'position:absolute; display:block; margin:0; padding:0; border:0;' +
        'background:#000; opacity:1; left:' + (c.left - origin.left) + 'px; top:' +
        (c.top - origin.top) + 'px; width:' + (c.right - c.left) + 'px; height:' +
        (c.bottom - c.top) + 'px');
      layer.appendChild(box);
      return c;
    });
    window[Kept] = { host: host, layer: layer, signature: found.signature, covers: covers };
    return { ok: true };
  }

  // What the page shows of the top window's viewport: all of it but its scroll bars.
  function seenArea() {
    var vv = window.visualViewport;
    return { left: 0, top: 0, right: vv ? vv.width : document.documentElement.clientWidth,
      bottom: vv ? vv.height : document.documentElement.clientHeight };
  }

  // Whether what is drawn at points of `r` (the middle and near each corner) is ours. Points
  // under a scroll bar are left out: no text shows there.
  function coveredAt(r, host) {
    var seen = intersect(r, seenArea());
    if (isEmpty(seen)) return true;
    var inX = Math.min(1, (seen.right - seen.left) / 2);
    var inY = Math.min(1, (seen.bottom - seen.top) / 2);
    var points = [[(seen.left + seen.right) / 2, (seen.top + seen.bottom) / 2],
      [seen.left + inX, seen.top + inY], [seen.right - inX, seen.top + inY],
      [seen.left + inX, seen.bottom - inY], [seen.right - inX, seen.bottom - inY]];
    return points.every(function (p) { return document.elementFromPoint(p[0], p[1]) === host; });
  }

  // { ok, covers }: the covers as they show, [left, top, right, bottom] each, for the picture
  // to be checked for them.
  function check(secrets) {
    var kept = window[Kept], root = document.documentElement;
    if (!root) return { ok: true, covers: [] };
    if (!kept || !kept.host.isConnected || root.lastElementChild !== kept.host)
      return { moved: true };
    var found = places(patterns(secrets));
    if (found.signature !== kept.signature) return { moved: true };
    // Pointed at only now, in this same task: the page never can.
    kept.layer.style.pointerEvents = 'auto';
    try {
      if (!found.rects.every(function (r) { return coveredAt(r, kept.host); }))
        return { moved: true };
    } finally {
      kept.layer.style.pointerEvents = 'none';
    }
    var seen = seenArea();
    var covers = kept.covers.map(function (c) {
      var shown = intersect(c, seen);
      return [shown.left, shown.top, shown.right, shown.bottom];
    }).filter(function (c) { return c[2] > c[0] && c[3] > c[1]; });
    return { ok: true, covers: covers };
  }

  try {
    if (input.action === 'cover') return cover(input.secrets);
    if (input.action === 'check') return check(input.secrets);
    return uncover();
  } catch (e) {
    return { failed: String(e && e.message || e) };
  }
})
