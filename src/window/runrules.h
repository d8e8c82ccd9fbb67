#pragma once

// The progress bar's value before the command at zero-based `index` of `count`: the quotient
// first, in double precision, truncated; 0 is raised to 1, the bar's minimum.
int progressFor(int index, int count);
