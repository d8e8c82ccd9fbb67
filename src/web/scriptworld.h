#pragma once

#include <QWebEngineScript>

// The worlds our page-side code runs in, named once.
namespace ScriptWorld {
// The page's own world: its functions and globals, where a script command's code runs.
constexpr quint32 Page = QWebEngineScript::MainWorld;
// Our own world: the page's elements, none of its globals, so nothing the page replaces reaches
// our code, and nothing of ours is seen by the page.
constexpr quint32 Ours = QWebEngineScript::ApplicationWorld;
} // namespace ScriptWorld
