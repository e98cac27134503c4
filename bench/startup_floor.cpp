// The floor for startup.sh: the real window's layout (the same Unit1.ui, so the
// same controls, geometry and Chinese captions) on a bare QWidget, with no style
// sheet, no resources, no commands. What the real program costs beyond this is
// what its own start-up adds.

#include "KorvantaIdentity.h"
#include "ui_Unit1.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    Ui::TForm1 ui;
    ui.setupUi(&window);
    window.setWindowTitle(QString::fromLatin1(korvanta::identity::kWindowTitle));  // the real window's caption
    window.show();
    return app.exec();
}
