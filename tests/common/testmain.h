#pragma once

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

// True when every window the test opened has gone again.
inline bool noVisibleTopLevel()
{
    const QWidgetList all = QApplication::topLevelWidgets();
    return std::none_of(all.cbegin(), all.cend(), [](QWidget *w) { return w->isVisible(); });
}

// A test main for tests that build the window: Qt WebEngine wants shared GL contexts before
// the application exists, and the settings go to a temporary folder, never the user's store.
#define STRAVENOR_TEST_MAIN(TestClass)                                                             \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);                                \
        QApplication app(argc, argv);                                                              \
        QTemporaryDir settingsDir;                                                                 \
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,                          \
                           settingsDir.filePath(QStringLiteral("user")));                          \
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope,                        \
                           settingsDir.filePath(QStringLiteral("system")));                        \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestClass tc;                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
