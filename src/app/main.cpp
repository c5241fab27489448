#include "mainwindow/TForm01.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kovrim"));
    kovrim::TForm01 window;
    window.show();
    return QApplication::exec();
}
