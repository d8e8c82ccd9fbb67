#pragma once

// Keeps the engine's own log lines (Chromium's, in every process it starts) off standard error;
// what the user already put in QTWEBENGINE_CHROMIUM_FLAGS stays. Call before the engine starts.
void quietEngineLog();
