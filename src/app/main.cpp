#include "commandline.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Qt WebEngine shares GL contexts with the widgets; this must precede the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    return runProgram(QCoreApplication::arguments());
}
