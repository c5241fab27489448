#include "WorkingFolder.h"
#include "editor/TForm2.h"
#include "magnifier/TForm3.h"
#include "mainwindow/TForm01.h"
#include "platform/Files.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    kovrim::platform::ignoreFileSizeSignal();
    // The command line is read before the GUI starts: --help and a mistake need
    // no display.
    const kovrim::StartOptions options = kovrim::ParseStartOptions(kovrim::CommandLineArguments(argc, argv));
    if (const std::optional<int> exitCode = kovrim::AnswerWithoutWindow(options))
        return *exitCode;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kovrim"));
    // Choices remembered between starts (the fetch dialog's) live in ~/.config/Kovrim.
    QApplication::setOrganizationName(QStringLiteral("Kovrim"));
    // The windows read their files by bare name as they are created, so the
    // working folder must be the current one before the first of them exists.
    const QString samples = kovrim::FindSampleFolder(QApplication::applicationDirPath());
    if (const std::optional<int> exitCode = kovrim::EnterStartFolder(options, samples))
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
