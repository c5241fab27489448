#include "editor/TForm2.h"
#include "magnifier/TForm3.h"
#include "mainwindow/TForm01.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kovrim"));
    kovrim::TForm01 window;
    kovrim::TForm2 editor;
    kovrim::TForm3 magnifier;
    // Closing the main window ends the program, whatever else is open.
    editor.setAttribute(Qt::WA_QuitOnClose, false);
    magnifier.setAttribute(Qt::WA_QuitOnClose, false);
    window.setCompanionWindows(&editor, &magnifier);
    window.show();
    return QApplication::exec();
}
