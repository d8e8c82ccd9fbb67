// The way from the window this runs in down to `frame`'s own window, whose document we cannot
// enter: for each window on the way, the index of the next one among its frames (window.frames).
// Comparing windows works across sites, and so does counting a window's frames. Null when the
// frame has no window, or one not below this window.
(function framePath(frame) {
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
})
