// Which of its parent's frames this window is: its index among window.frames of its parent, or
// -1 for a window without a parent. Asked of a frame before our code may be made there, so it
// stands alone.
(function () {
  var parent = window.parent;
  if (parent === window) return -1;
  for (var i = 0, n = parent.length; i < n; ++i) {
    if (parent[i] === window) return i;
  }
  return -1;
})
