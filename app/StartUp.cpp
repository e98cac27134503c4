// Start-up (StartUp.h): the steps every main() that starts the tool takes, in their order.
// Nothing here touches the network; the TLS library is loaded by the first token request.

#include "StartUp.h"

#include "Accessibility.h"
#include "Application.h"
#include "CoreText.h"
#include "MessageBox.h"
#include "ProcessProtection.h"
#include "Style.h"
#include "Unit1.h"
#include "WindowTexts.h"

#include <utility>

namespace korvanta {

std::unique_ptr<QApplication> startUp(int& argc, char** argv)
{
    protectProcessMemory();  // before Qt, before any secret exists
    auto app = std::make_unique<QApplication>(argc, argv);
    installAccessibility();  // once the application exists, before any widget
    applyStyle(texts::kStyleName.toString());
    setApplicationTitle(qtext(texts::kApplicationTitle));
    return app;
}

int runWindow(TokenSession::RequestMaker makeRequest, const std::function<void(TForm1& window)>& whenShown)
{
    int result = 0;
    {
        TForm1 Form1(std::move(makeRequest));
        applyApplicationIconAfterFirstFrame(Form1);
        Form1.show();
        if (whenShown)
            whenShown(Form1);
        result = QApplication::exec();
    }
    SoftName.clear();
    SoftTitle.clear();
    return result;
}

}  // namespace korvanta
