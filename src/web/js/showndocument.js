// What the view shows, asked in our own world, where the page's scripts cannot answer in its
// place: its address, how far it is parsed, and whether it is the document a load left.
[document.URL, document.readyState, !!window.__stravenorLeftBehind]
