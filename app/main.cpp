// Start-up: the process's memory kept to itself, the application object, its title, the
// "Luna" style, then the main window until it closes. Nothing here touches the network; the TLS library is loaded by the
// first token request.

#include "Accessibility.h"
#include "Application.h"
#include "MessageBox.h"
#include "ProcessProtection.h"
#include "Style.h"
#include "Unit1.h"
#include "WindowTexts.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    korvanta::protectProcessMemory();  // before Qt, before any secret exists
    QApplication app(argc, argv);
    korvanta::installAccessibility();  // once the application exists, before any widget
    korvanta::applyStyle(korvanta::texts::kStyleName.toString());
    korvanta::setApplicationTitle(korvanta::texts::kApplicationTitle.toString());

    int result = 0;
    {
        TForm1 Form1;
        korvanta::applyApplicationIconAfterFirstFrame(Form1);
        Form1.show();
        result = app.exec();
    }
    SoftName.clear();
    SoftTitle.clear();
    return result;
}
