// What the page tells its user in an alert or a live region (a form that refuses to send says
// why there): the text of the first one shown that says something, on one line, cut; "" when
// none does.
(function () {
  var all = document.querySelectorAll('[role="alert"], [aria-live]');
  for (var i = 0; i < all.length; ++i) {
    var el = all[i];
    if (el.getAttribute('aria-live') === 'off' || !el.getClientRects().length)
      continue;
    var text = (el.innerText || '').replace(/\s+/g, ' ').trim();
    if (text)
      return text.length > 200 ? text.slice(0, 200) + '\u2026' : text;
  }
  return '';
})()
