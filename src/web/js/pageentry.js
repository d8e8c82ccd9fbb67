// Runs a command's code, as a function whose `this` is the element handed over, through the
// page world's entry. The code comes in as a function, not an eval: a page's content-security
// policy that forbids eval must not stop it.
// input: { entryName, nonce, handOver }
(function (input, code) {
  var run = window[input.entryName];
  if (typeof run !== 'function') return { gone: true };
  return run(input.nonce, input.handOver, code);
})
