// Our own code in our world: the page's elements, none of its globals, so a page that replaces
// querySelector, Map, Event or a property of the element classes neither breaks nor sees it.
// Made once per document and kept in that world's globals: a command then sends the engine a
// few words to compile, not the whole of it.
// setup: { handOverEvent, setValueEvent, closedRootEvent }, the page world's event names.
(function (setup) {
  var HandOver = setup.handOverEvent, SetValue = setup.setValueEvent;
  var ClosedRoot = setup.closedRootEvent;
  // Only the element found last is kept, so a long script does not pin every element it ever
  // touched.
  var elements = new Map();
  // A file field parked for a click, and its own style, until it is put back.
  var parked = null;

  // Every search of ours goes through this, so that a search and a check agree on which
  // selectors work: { element } (null when nothing matches), or null for a rejected step.
  function query(scope, step) {
    try { return { element: scope.querySelector(step) }; }
    catch (e) { return null; }
  }

  // The way from this window down to `frame`'s own window, whose document we cannot enter: for
  // each window on the way, the index of the next one among its frames (window.frames). Comparing
  // windows works across sites, and so does counting a window's frames. Null when the frame has
  // no window, or one not below this window.
  function framePath(frame) {
    var path = [];
    var target = frame.contentWindow;
    var holder = frame.ownerDocument.defaultView;
    while (target && holder) {
      var i = 0;
      var n = holder.length;
      while (i < n && holder[i] !== target) ++i;
      if (i === n) return null;
      path.unshift(i);
      if (holder === window) return path;
      target = holder;
      holder = holder.parent === holder ? null : holder.parent;
    }
    return null;
  }

  // Walks the steps: each step after the first is searched in the document of the frame, or in
  // the open shadow root, of what the step before matched. A frame still loading shows its empty
  // first document, where nothing matches yet. At a frame of another site it stops, and tells
  // the way to that frame's window, for an engine that can go on in there.
  function chain(steps) {
    var scope = document, el = null;
    for (var i = 0; i < steps.length; ++i) {
      if (i > 0) {
        var tag = el.localName, w = el.ownerDocument.defaultView;
        var isFrame = el instanceof w.HTMLIFrameElement || el instanceof w.HTMLFrameElement;
        if (isFrame) {
          scope = el.contentDocument;
          if (!scope) {
            var origin = '';
            try { origin = new URL(el.src, el.ownerDocument.baseURI).origin; }
            catch (e) {}
            return { step: i - 1, problem: 'site', origin: origin, tag: tag,
                     path: framePath(el) };
          }
        } else if (el.shadowRoot) {
          scope = el.shadowRoot;
        } else {
          var ask = new w.CustomEvent(ClosedRoot, { cancelable: true, composed: true });
          var closed = !el.dispatchEvent(ask);
          return { step: i - 1, problem: closed ? 'closed' : 'neither', tag: tag };
        }
      }
      var found = query(scope, steps[i]);
      if (!found) return null;
      el = found.element;
      if (!el) return { step: i };
    }
    return { element: el };
  }

  // The element kept under `key` and its window; null once it has left the page. An element of
  // a frame that has since gone elsewhere is still connected to its old document, which no
  // longer has a window.
  function kept(key) {
    var el = elements.get(key);
    if (!el || !el.isConnected) return null;
    var w = el.ownerDocument.defaultView;
    return w ? { el: el, w: w } : null;
  }

  // Puts `value` into a field as typing does: pages built on frameworks keep their own copy of a
  // field's value, updated only from input events, and some track assignments made through the
  // element itself. So the prototype's native setter, then input and change, both bubbling. The
  // classes are those of the element's own window: an element of a frame is no instance of the
  // main frame's. A rich-text editor keeps its own model, fed by what typing does: its text is
  // selected and the value inserted as text, which fires input. The engine fires no beforeinput
  // for an inserted text, so we do; an editor that takes the text from it cancels it, and then
  // nothing more is inserted. Anything else (a web component with a value of its own) takes it
  // in the page's world.
  function setValue(el, w, value) {
    var proto = el instanceof w.HTMLInputElement ? w.HTMLInputElement.prototype
      : el instanceof w.HTMLTextAreaElement ? w.HTMLTextAreaElement.prototype
      : el instanceof w.HTMLSelectElement ? w.HTMLSelectElement.prototype : null;
    if (!proto && el.isContentEditable) {
      var doc = el.ownerDocument, range = doc.createRange(), chosen = w.getSelection();
      el.focus();
      range.selectNodeContents(el);
      chosen.removeAllRanges();
      chosen.addRange(range);
      var kind = value === '' ? 'deleteContent' : 'insertText';
      var before = new w.InputEvent('beforeinput', { inputType: kind,
        data: value === '' ? null : value, bubbles: true, cancelable: true, composed: true });
      var typed = !el.dispatchEvent(before) ? false : value === ''
        ? doc.execCommand('delete', false) : doc.execCommand('insertText', false, value);
      return { taken: typed || el.textContent === value };
    }
    if (!proto) {
      var ask = new w.CustomEvent(SetValue, { detail: value, cancelable: true, composed: true });
      return { taken: !el.dispatchEvent(ask) };
    }
    try {
      Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);
    } catch (e) { return { taken: false }; }
    el.dispatchEvent(new w.Event('input', { bubbles: true, composed: true }));
    el.dispatchEvent(new w.Event('change', { bubbles: true }));
    return { taken: el.value === value };
  }

  // The element's value as a user reads it: a field's text, a select's chosen value, whether a
  // box is ticked, or any other element's visible text. Read through our world's own properties,
  // which no getter of the page's replaces.
  function readValue(el, w) {
    if (el instanceof w.HTMLInputElement)
      return el.type === 'checkbox' || el.type === 'radio' ? String(el.checked) : el.value;
    if (el instanceof w.HTMLTextAreaElement || el instanceof w.HTMLSelectElement) return el.value;
    // An SVG element has no innerText.
    return String(typeof el.innerText === 'string' ? el.innerText : el.textContent || '').trim();
  }

  return {
    // For each chain of steps, whether the engine accepts every step of it.
    accepts: function (chains) {
      return chains.map(function (steps) {
        return steps.length > 0 && steps.every(function (s) { return query(document, s) !== null; });
      });
    },
    // input: { steps, key }; the element found is kept under `key`.
    find: function (input) {
      var found = chain(input.steps);
      var el = found && found.element;
      if (!el) return found;
      elements.clear();
      elements.set(input.key, el);
      var w = el.ownerDocument.defaultView;
      var input = el instanceof w.HTMLInputElement;
      return { found: true, password: input && el.type === 'password',
        file: input && el.type === 'file', multiple: input && el.type === 'file' && el.multiple };
    },
    // input: { key, handOver }. Hands the element over to the page's world, numbered: frames
    // first, from the top, as a frame's set-up may come from its parent's.
    handOver: function (input) {
      var k = kept(input.key);
      if (!k) return { gone: true };
      var frames = [];
      for (var f = k.w.frameElement; f; f = f.ownerDocument.defaultView.frameElement)
        frames.unshift(f);
      frames.forEach(function (f) {
        f.dispatchEvent(new f.ownerDocument.defaultView.CustomEvent(HandOver,
          { detail: -input.handOver, composed: true }));
      });
      k.el.dispatchEvent(new k.w.CustomEvent(HandOver, { detail: input.handOver, composed: true }));
      return {};
    },
    // input: { key, name, value }
    setAttribute: function (input) {
      var k = kept(input.key);
      if (!k) return { gone: true };
      try { k.el.setAttribute(input.name, input.value); } catch (e) {
        return { refused: String(e && e.message || e) };
      }
      return {};
    },
    // input: { key, value }
    setValue: function (input) {
      var k = kept(input.key);
      return k ? setValue(k.el, k.w, input.value) : { gone: true };
    },
    // input: { key, limit }. A value longer than `limit` characters is not sent.
    readValue: function (input) {
      var k = kept(input.key);
      if (!k) return { gone: true };
      var value = readValue(k.el, k.w);
      if (value.length > input.limit) return { length: value.length };
      return { value: value };
    },
    // input: { key }. Parks a file field, hidden or not, as the topmost thing at the top-left
    // corner of its frame, so that a real click (which the engine wants before it opens a file
    // chooser) reaches it; answers where that is in the main frame's viewport. unparkFileField
    // puts it back.
    parkFileField: function (input) {
      var k = kept(input.key);
      if (!k) return { gone: true };
      var el = k.el;
      parked = { el: el, style: el.getAttribute('style') };
      el.setAttribute('style', 'display:block !important; visibility:visible !important;' +
        'position:fixed !important; left:0 !important; top:0 !important;' +
        'width:16px !important; height:16px !important; opacity:0 !important;' +
        'z-index:2147483647 !important; pointer-events:auto !important;' +
        'margin:0 !important; transform:none !important');
      // For a key, should the click miss it.
      el.focus({ preventScroll: true });
      var x = 8, y = 8;
      for (var w = k.w; w.frameElement; w = w.frameElement.ownerDocument.defaultView) {
        var f = w.frameElement, r = f.getBoundingClientRect();
        x += r.left + f.clientLeft;
        y += r.top + f.clientTop;
      }
      return { x: x, y: y };
    },
    // input: { key }. Answers how many files the field holds.
    unparkFileField: function (input) {
      var k = kept(input.key);
      if (parked) {
        if (parked.style === null) parked.el.removeAttribute('style');
        else parked.el.setAttribute('style', parked.style);
        parked = null;
      }
      return k ? { files: k.el.files ? k.el.files.length : 0 } : { gone: true };
    },
    // input: { key }. Empties a file field, as a user's clearing would tell the page.
    clearFile: function (input) {
      var k = kept(input.key);
      if (!k) return { gone: true };
      var had = k.el.files && k.el.files.length > 0;
      k.el.value = '';
      if (had) {
        k.el.dispatchEvent(new k.w.Event('input', { bubbles: true, composed: true }));
        k.el.dispatchEvent(new k.w.Event('change', { bubbles: true }));
      }
      return {};
    },
    // Why `code` does not compile, where it can be told; '' otherwise.
    whyNotCompiled: function (code) {
      try { new Function(code); } catch (e) {
        if (e instanceof SyntaxError) return String(e);
      }
      return '';
    }
  };
})
