#include "WorkingFolder.h"
#include "editor/TForm2.h"
#include "magnifier/TForm3.h"
#include "mainwindow/TForm01.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kovrim"));
    // The windows read their files by bare name as they are created, so the
    // working folder must be the current one before the first of them exists.
    const QString samples = kovrim::FindSampleFolder(QApplication::applicationDirPath());
    if (const std::optional<int> exitCode = kovrim::PrepareWorkingFolder(QApplication::arguments(), samples))
        return *exitCode;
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
