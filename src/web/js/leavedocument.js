// Marks the document shown now, in our own world, so that it is never taken for the page asked
// for next, even at the same address.
window.__stravenorLeftBehind = true
