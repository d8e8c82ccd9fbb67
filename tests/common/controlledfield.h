#pragma once

// Page script: controlField(el, take) makes `el` a field controlled the way React controls one.
// The page's state changes only from input events (take(value) is called with the new value),
// and a tracker on the element ignores values assigned through the element itself, so a value
// set without the events the browser sends for typing is lost at the next render.
constexpr char ControlledFieldScript[] = R"(
function controlField(el, take) {
  var native = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value');
  var tracked = '';
  Object.defineProperty(el, 'value', { configurable: true,
    get: function () { return native.get.call(this); },
    set: function (v) { tracked = String(v); native.set.call(this, v); } });
  el.addEventListener('input', function () {
    var now = native.get.call(el);
    if (now === tracked) return;
    tracked = now;
    take(now);
  });
}
)";
