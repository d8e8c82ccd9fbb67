// The rules by which a recorded element gets a selector that lasts: pure functions of the
// element and its document, run in our own world, where nothing of the page can reach them.
// A selector is good when it matches exactly this element in the element's own document or
// shadow root; the first good one of these is taken:
//   a test attribute; an id that does not look generated; the name with the tag (inside the
//   form's own selector when the name repeats); aria-label, placeholder, title or alt with the
//   tag; a web component's tag; classes that do not look generated; a short path of
//   :nth-of-type steps from the nearest ancestor that has one of those.
(function () {
  // Attributes that a page's authors put there for tests to find elements by: the most stable
  // of all, so they come first.
  var TestAttributes = ['data-testid', 'data-test', 'data-test-id', 'data-qa', 'data-cy'];
  var DescribingAttributes = ['aria-label', 'placeholder', 'title', 'alt'];
  // Longer texts are sentences that change with the wording.
  var LongestText = 80;
  var MostClasses = 4;

  // Prefixes of the names that CSS-in-JS libraries make up ("css-2duac4", "sc-bdVaJa").
  var HashPrefix = /^(css|sc|jsx|emotion|svelte)-|^(jss|makeStyles-)|^_?ng(content|host)-/i;
  // Prefixes of the ids that component libraries number ("headlessui-menu-button-3",
  // "react-select-2-input"); with a digit after them, the id is theirs.
  var LibraryPrefix = /^(mui|ember|headlessui|react-select|radix|downshift|rc-|yui_|ext-gen|gwt-uid|ui-id)/i;
  // Classes that come and go with the element's state, or that a framework adds while it works.
  var StateClass = /^(is-|has-|ng-)|^(active|current|focus|focused|focus-visible|hover|selected|disabled|open|opened|show|shown|visible|hidden|checked|valid|invalid|dirty|pristine|touched|untouched|loading|loaded)$/i;

  // Whether a piece of a name is a hash: letters and digits mixed ("2duac4", "3xk9a"), or a
  // few letters of a mixed case no word has ("bdVaJa", "kLbxXl", as styled-components makes
  // them).
  function hashedPart(part) {
    if (part.length >= 5 && /[0-9]/.test(part) && /[a-z]/i.test(part)) return true;
    return /^[a-z][a-zA-Z]{4,5}$/.test(part) && /[A-Z][^A-Z]+[A-Z]/.test(part) &&
      !/[A-Z]{2}/.test(part);
  }

  // Whether an id, a class or a name was made up by a program rather than written by a person:
  // React's ":r1:", Ember's "ember123", Material's "mui-87", long numbers, UUIDs and hashes,
  // hashed classes ("css-2duac4", "Button_primary__3xk9a").
  function looksGenerated(name) {
    if (!name) return true;
    if (/[:\u00ab\u00bb]/.test(name)) return true;
    if (/\d{3,}/.test(name)) return true;
    if (/(^|[-_])\d{2,}$/.test(name) || /^[a-z]+\d{2,}$/i.test(name)) return true;
    if (/[0-9a-f]{8,}/i.test(name) && /\d/.test(name)) return true;
    if (HashPrefix.test(name)) return true;
    if (LibraryPrefix.test(name) && /\d/.test(name)) return true;
    var parts = name.split(/[-_]+/);
    for (var i = 0; i < parts.length; ++i) {
      if (hashedPart(parts[i])) return true;
    }
    return false;
  }

  // A code point as CSS writes it escaped: the script file is Latin-1 and one line, so nothing
  // beyond Latin-1, no control character and no brace ({{ would read as a placeholder) is
  // written as it is.
  function escapedCodePoint(c) {
    return '\\' + c.toString(16) + ' ';
  }

  function needsEscape(c) {
    return c < 0x20 || c === 0x7f || c > 0xff || c === 0x7b || c === 0x7d;
  }

  // `text` as a CSS string in double quotes.
  function cssString(text) {
    var out = '"';
    for (var i = 0; i < text.length; ++i) {
      var c = text.codePointAt(i);
      if (c > 0xffff) ++i;
      if (c === 0x22 || c === 0x5c) out += '\\' + String.fromCharCode(c);
      else if (needsEscape(c)) out += escapedCodePoint(c);
      else out += String.fromCodePoint(c);
    }
    return out + '"';
  }

  // `name` as a CSS identifier.
  function cssIdent(name) {
    var escaped = CSS.escape(name), out = '';
    for (var i = 0; i < escaped.length; ++i) {
      var c = escaped.codePointAt(i);
      if (c > 0xffff) ++i;
      out += needsEscape(c) ? escapedCodePoint(c) : String.fromCodePoint(c);
    }
    return out;
  }

  function tagOf(el) {
    return cssIdent(el.localName);
  }

  // Whether `selector` matches `el` and nothing else in `scope`, its document or shadow root.
  function matchesOnly(scope, selector, el) {
    var found;
    try { found = scope.querySelectorAll(selector); } catch (e) { return false; }
    return found.length === 1 && found[0] === el;
  }

  // A selector to try, and where the elements it may match are kept by the engine (by class,
  // name or tag), far fewer than the whole document: a selector that matches another of them is
  // passed over without a search of the whole document. `later` makes the selector only when
  // it comes to be tried.
  function candidate(selector, pool, later) {
    return { selector: selector, pool: pool, later: later };
  }

  function byClass(name) {
    return function (scope) {
      return scope.getElementsByClassName ? scope.getElementsByClassName(name) : null;
    };
  }

  function byName(name) {
    return function (scope) { return scope.getElementsByName ? scope.getElementsByName(name) : null; };
  }

  function byTag(name) {
    return function (scope) {
      return scope.getElementsByTagName ? scope.getElementsByTagName(name) : null;
    };
  }

  // Whether another element than `el` in the pool matches `selector`.
  function sharedInPool(scope, pool, selector, el) {
    var members = pool && pool(scope);
    if (!members) return false;
    for (var i = 0; i < members.length; ++i) {
      var other = members[i];
      if (other !== el && other.getRootNode() === scope && other.matches(selector)) return true;
    }
    return false;
  }

  function attributeSelector(prefix, name, value) {
    return prefix + '[' + name + '=' + cssString(value) + ']';
  }

  // The selectors worth trying for `el`, best first, before any path: each is tried in turn.
  function candidates(el) {
    var list = [], tag = tagOf(el), i, value;
    for (i = 0; i < TestAttributes.length; ++i) {
      value = el.getAttribute(TestAttributes[i]);
      if (value) list.push(candidate(attributeSelector('', TestAttributes[i], value)));
    }
    if (el.id && !looksGenerated(el.id)) list.push(candidate('#' + cssIdent(el.id)));
    value = el.getAttribute('name');
    if (value && !looksGenerated(value)) {
      var named = attributeSelector(tag, 'name', value);
      var type = (el.getAttribute('type') || '').toLowerCase();
      // Each button of a group shares the name: its value tells them apart.
      if ((type === 'radio' || type === 'checkbox') && el.hasAttribute('value'))
        named = attributeSelector(named, 'value', el.getAttribute('value'));
      list.push(candidate(named, byName(value)));
      var form = el.form;
      if (form && form !== el) {
        list.push(candidate(null, byName(value), function () {
          var formSelector = stableSelector(form);
          return formSelector && formSelector + ' ' + named;
        }));
      }
    }
    for (i = 0; i < DescribingAttributes.length; ++i) {
      value = el.getAttribute(DescribingAttributes[i]);
      if (value && value.length <= LongestText)
        list.push(candidate(attributeSelector(tag, DescribingAttributes[i], value)));
    }
    // A web component's own tag names what it is.
    if (el.localName.indexOf('-') > 0) list.push(candidate(tag, byTag(el.localName)));
    var classes = [];
    for (i = 0; i < el.classList.length && classes.length < MostClasses; ++i) {
      var name = el.classList[i];
      if (!looksGenerated(name) && !StateClass.test(name)) classes.push(name);
    }
    var dotted = classes.map(function (c) { return '.' + cssIdent(c); });
    // Each class alone, then more of them together.
    for (i = 0; i < classes.length; ++i) list.push(candidate(tag + dotted[i], byClass(classes[i])));
    for (i = 2; i <= classes.length; ++i)
      list.push(candidate(tag + dotted.slice(0, i).join(''), byClass(classes[0])));
    return list;
  }

  // The first candidate that matches only `el`; null when none does. The one taken is checked
  // with a search of the whole document or shadow root.
  function stableSelector(el) {
    var scope = el.getRootNode(), list = candidates(el);
    for (var i = 0; i < list.length; ++i) {
      var c = list[i], selector = c.later ? c.later() : c.selector;
      if (!selector || sharedInPool(scope, c.pool, selector, el)) continue;
      if (matchesOnly(scope, selector, el)) return selector;
    }
    return null;
  }

  function nthOfType(el) {
    var n = 1;
    for (var s = el.previousElementSibling; s; s = s.previousElementSibling) {
      if (s.localName === el.localName) ++n;
    }
    return tagOf(el) + ':nth-of-type(' + n + ')';
  }

  // The selector of `el` in its own document or shadow root.
  function selectorFor(el) {
    var found = stableSelector(el);
    if (found) return found;
    var scope = el.getRootNode(), steps = [nthOfType(el)], anchored = false;
    for (var up = el.parentElement; up; up = up.parentElement) {
      if (up.localName === 'body' || up.localName === 'html') {
        steps.unshift(up.localName);
        anchored = true;
        break;
      }
      var anchor = stableSelector(up);
      if (anchor) {
        steps.unshift(anchor);
        anchored = true;
        break;
      }
      steps.unshift(nthOfType(up));
    }
    var path = steps.join(' > ');
    // From an element that only one matches, each step is one child: only `el` can match. At
    // the top of a shadow root there is no such element, and the path must find `el` first.
    if (anchored ? el.matches(path) : scope.querySelector(path) === el) return path;
    return null;
  }

  return {
    testAttributes: TestAttributes,
    looksGenerated: looksGenerated,
    selectorFor: selectorFor,
    cssString: cssString
  };
})
