// What the view shows, asked in our own world, where the page's scripts cannot answer in its
// place: its address, how far it is parsed, whether it is the document a load left, and the
// document it was opened from.
[document.URL, document.readyState, !!window.__stravenorLeftBehind, document.referrer]
