// Records what the user does in this document, in our own world, made before any of the page's
// scripts run: our listeners are the first on the window, and the page can neither stop the
// events before they reach us, nor replace what we call, nor see what we send. Each thing done
// goes to the program as one console line that starts with a prefix only it knows.
// Only what a user did counts (trusted events): what the page's own scripts dispatch would be
// done again by those scripts when the recorded script runs.
// setup: { nonce }; rules: what selectorrules.js makes.
(function (setup, rules) {
  var Nonce = setup.nonce;
  var log = console.log, stringify = JSON.stringify;
  // Input types whose value is not typed or chosen: clicks and files tell of them instead.
  var NotTyped = { checkbox: 1, radio: 1, file: 1, submit: 1, button: 1, reset: 1, image: 1,
                   hidden: 1 };
  // Input types whose value is typed, and whose change event tells nothing of who changed it.
  var TextEntry = { text: 1, search: 1, email: 1, url: 1, tel: 1, password: 1, number: 1 };
  var Clickable = { a: 1, button: 1, summary: 1, area: 1 };
  var ClickableInput = { submit: 1, button: 1, reset: 1, image: 1, checkbox: 1, radio: 1 };
  var ClickableRole = { button: 1, link: 1, checkbox: 1, radio: 1, tab: 1, menuitem: 1,
                        menuitemcheckbox: 1, menuitemradio: 1, option: 1, 'switch': 1,
                        treeitem: 1 };
  // How long after Enter the form it sent counts as sent by it.
  var EnterCountsMs = 1000;

  function send(message) {
    log.call(console, Nonce + stringify(message));
  }

  function isElement(node) {
    return node && node.nodeType === 1;
  }

  function inputType(el) {
    return el.localName === 'input' ? (el.type || 'text').toLowerCase() : '';
  }

  // The field `el` is part of, and how its value is read: a text field, a list to choose in,
  // or a rich-text editor (the outermost editable element).
  function fieldOf(el) {
    if (!isElement(el)) return null;
    if (el.localName === 'input') return NotTyped[inputType(el)] ? null : { el: el, kind: 'text' };
    if (el.localName === 'textarea') return { el: el, kind: 'text' };
    if (el.localName === 'select') return { el: el, kind: 'select' };
    if (el.isContentEditable) {
      var host = el;
      while (host.parentElement && host.parentElement.isContentEditable) host = host.parentElement;
      return { el: host, kind: 'editor' };
    }
    return null;
  }

  function valueOf(field) {
    return field.kind === 'editor' ? field.el.innerText : field.el.value;
  }

  // For each window from the top down to `win`, its index among its parent's frames. Comparing
  // windows and counting frames works across sites. Null when `win` is not among them.
  function framePath(win) {
    var path = [];
    for (var w = win; w !== w.parent; w = w.parent) {
      var parent = w.parent, i = 0, n = parent.length;
      while (i < n && parent[i] !== w) ++i;
      if (i === n) return null;
      path.unshift(i);
    }
    return path;
  }

  // The selectors that lead to `el` from its document: one step per open shadow root.
  function stepsInDocument(el) {
    var steps = [];
    for (var node = el; node;) {
      var step = rules.selectorFor(node);
      if (!step) return null;
      steps.unshift(step);
      var root = node.getRootNode();
      node = root.nodeType === 11 && root.host ? root.host : null;
    }
    return steps;
  }

  // The steps that lead to `el` from the top page, through frames of this site; where a frame
  // of another site stands between, the steps from that frame, and the way to it (`path`),
  // which the program turns into steps of its own.
  function where(el) {
    var steps = [];
    for (var node = el; ;) {
      var inside = stepsInDocument(node);
      if (!inside) return null;
      steps = inside.concat(steps);
      var win = node.ownerDocument.defaultView, holder = null;
      if (!win) return null;
      try { holder = win.frameElement; } catch (e) {}
      if (holder) {
        node = holder;
        continue;
      }
      if (win === win.top) return { steps: steps };
      var path = framePath(win);
      return path ? { steps: steps, path: path } : null;
    }
  }

  // Sends `what` about `el`, with where it is (`place`, when already known); a thing we cannot
  // place is told as missed.
  function tell(what, el, more, place) {
    place = place || where(el);
    if (!place) {
      send({ k: 'missed', what: what, tag: el.localName });
      return false;
    }
    var message = { k: what, steps: place.steps };
    if (place.path) message.path = place.path;
    for (var key in more) message[key] = more[key];
    send(message);
    return place;
  }

  // The field the user is in, from focusing it to leaving it: its value is told as it changes,
  // and once more, final, when the user leaves. Its selector is found once a visit: a class the
  // page adds as the user types must not make it another field. Only a visit in which the user
  // edited the field is told: what the page writes into it by itself, its own script writes again
  // when the recorded script runs.
  var visit = null;

  function startVisit(field, known) {
    visit = { field: field, initial: known ? valueOf(field) : null, place: null, edited: false };
  }

  function visitOf(field, known) {
    if (!visit || visit.field.el !== field.el) startVisit(field, known);
    return visit;
  }

  function tellField(done) {
    var field = visit.field, value = valueOf(field);
    var changed = value !== visit.initial;
    if (!changed && !visit.place) return;
    var el = field.el;
    visit.place = tell('field', el, {
      value: value, changed: changed, done: done, password: inputType(el) === 'password',
      name: el.getAttribute('name') || el.id || el.getAttribute('aria-label') || ''
    }, visit.place) || visit.place;
  }

  function targetOf(e) {
    return e.composedPath()[0];
  }

  function isTextEntry(field) {
    if (field.kind === 'editor' || field.el.localName === 'textarea') return true;
    return field.kind === 'text' && !!TextEntry[inputType(field.el)];
  }

  window.addEventListener('focusin', function (e) {
    if (!e.isTrusted) return;
    var field = fieldOf(targetOf(e));
    if (field && (!visit || visit.field.el !== field.el)) startVisit(field, true);
  }, true);

  // What the user's own editing looks like. Typing, pasting, dropping, an input method and the
  // browser's undo each come with a trusted beforeinput just before their input event; the
  // page's execCommand brings a trusted input event too, but never a beforeinput. A value that a
  // script sets brings no event at all. A choice in a list, a date, a colour or a range, and the
  // browser's autofill, come as plain input or change events, which no script can make trusted:
  // they count once the user's pointer or keys have reached the field.
  var edit = null; // the last trusted beforeinput, until its input event comes
  var touched = new WeakSet();

  ['pointerdown', 'mousedown', 'touchstart', 'keydown'].forEach(function (type) {
    window.addEventListener(type, function (e) {
      if (!e.isTrusted) return;
      var path = e.composedPath();
      for (var i = 0; i < path.length; ++i) {
        var field = fieldOf(path[i]);
        if (field) {
          touched.add(field.el);
          return;
        }
      }
    }, true);
  });

  // A page that cancels it (a rich-text editor that makes the change itself) sends no input
  // event: the user has edited the field all the same.
  window.addEventListener('beforeinput', function (e) {
    if (!e.isTrusted) return;
    var field = fieldOf(targetOf(e));
    if (!field) return;
    visitOf(field, true).edited = true;
    edit = { el: field.el, event: e };
  }, true);

  function editedByUser(e, field) {
    if ('inputType' in e) {
      var before = edit;
      edit = null;
      return !!before && before.el === field.el && !before.event.defaultPrevented;
    }
    if (e.type === 'change' && isTextEntry(field)) return false;
    return touched.has(field.el);
  }

  function changedByUser(e) {
    if (!e.isTrusted) return;
    var field = fieldOf(targetOf(e));
    if (!field || !editedByUser(e, field)) return;
    visitOf(field, false).edited = true;
    tellField(false);
  }
  // input is composed, so it reaches us from inside shadow roots; change is not, but comes for
  // fields outside them where input may not (some selects).
  window.addEventListener('input', changedByUser, true);
  window.addEventListener('change', changedByUser, true);

  window.addEventListener('focusout', function (e) {
    if (!e.isTrusted || !visit) return;
    var field = fieldOf(targetOf(e));
    if (!field || field.el !== visit.field.el) return;
    if (visit.edited) tellField(true);
    visit = null;
  }, true);

  // The element a click is for: the nearest button, link or other control on the way from the
  // target up; else the element whose pointer shows it is clickable. Nothing for a click into
  // a field (its value tells), or on a label (its control gets a click of its own).
  function clickTarget(path) {
    var i, node;
    for (i = 0; i < path.length; ++i) {
      node = path[i];
      if (!isElement(node)) continue;
      if (fieldOf(node) || node.localName === 'select') return null;
      if (node.localName === 'label' && node.control) return null;
      if (Clickable[node.localName] && (node.localName !== 'a' || node.hasAttribute('href')))
        return node;
      if (ClickableInput[inputType(node)] || ClickableRole[node.getAttribute('role')] ||
          node.hasAttribute('onclick'))
        return node;
    }
    var chosen = null;
    for (i = 0; i < path.length; ++i) {
      node = path[i];
      if (!isElement(node) || node.localName === 'body' || node.localName === 'html') break;
      var view = node.ownerDocument.defaultView;
      if (!view || view.getComputedStyle(node).cursor !== 'pointer') break;
      chosen = node;
    }
    return chosen;
  }

  // The last click told, while it is being dispatched: a click the page's script makes on a
  // file field then (a styled button that opens the chooser) replaces it.
  var lastClick = null;

  window.addEventListener('click', function (e) {
    var path = e.composedPath(), target = path[0];
    if (!isElement(target)) return;
    if (inputType(target) === 'file') {
      var nested = lastClick !== null && lastClick.eventPhase !== 0;
      tell('file', target, { replacesClick: nested });
      return;
    }
    if (!e.isTrusted) return;
    var el = clickTarget(path);
    if (el && tell('click', el, {})) lastClick = e;
  }, true);

  // A form sent with Enter from a field has been clicked on its submit button, which the click
  // above told. One without such a button is sent by the field.
  var lastEnter = null;

  window.addEventListener('keydown', function (e) {
    if (e.isTrusted && e.key === 'Enter')
      lastEnter = { el: targetOf(e), at: performance.now() };
  }, true);

  window.addEventListener('submit', function (e) {
    var form = targetOf(e);
    if (!e.isTrusted || e.submitter || !lastEnter || !isElement(lastEnter.el)) return;
    if (lastEnter.el.form !== form || performance.now() - lastEnter.at > EnterCountsMs) return;
    tell('submit', lastEnter.el, {});
    lastEnter = null;
  }, true);

  // The frame element in `doc`, or in an open shadow root in it, whose window is `target`.
  function frameElementIn(doc, target) {
    var scopes = [doc];
    while (scopes.length) {
      var all = scopes.pop().querySelectorAll('*');
      for (var i = 0; i < all.length; ++i) {
        var el = all[i];
        if ((el.localName === 'iframe' || el.localName === 'frame') && el.contentWindow === target)
          return el;
        if (el.shadowRoot) scopes.push(el.shadowRoot);
      }
    }
    return null;
  }

  return {
    // The steps of the frames on `path` (see framePath) from this window down, as far as this
    // site reaches: { steps, through } where `through` counts the frames passed; null when a
    // frame on the way is gone.
    framePrefix: function (path) {
      var steps = [], win = window;
      for (var i = 0; i < path.length; ++i) {
        var target = win[path[i]], holder = target ? frameElementIn(win.document, target) : null;
        var inside = holder ? stepsInDocument(holder) : null;
        if (!inside) return null;
        steps = steps.concat(inside);
        var reachable = false;
        try { reachable = !!target.document; } catch (e) {}
        if (!reachable) return { steps: steps, through: i + 1 };
        win = target;
      }
      return { steps: steps, through: path.length };
    }
  };
})
