// The main window TForm1: built from Unit1.ui, a view of the tool's rules (core/). Its
// handlers wire the fields to the clipboard, the update link and the token commands;
// outcomes land in Memo1, Edit_token, the announcer or the message box. Data flow: see Unit1.h.

#include "Unit1.h"

#include "Announcer.h"
#include "Application.h"
#include "CoreText.h"
#include "EnterClicksButton.h"
#include "KeptSelection.h"
#include "LayoutFixUps.h"
#include "PageTabAnnouncer.h"
#include "SecretClipboard.h"
#include "SingleLinePaste.h"
#include "TokenCommands.h"
#include "UpdateLink.h"
#include "WindowCaptions.h"
#include "WindowTexts.h"
#include "ui_Unit1.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QUrl>

#include <utility>

using korvanta::coreText;
using korvanta::qtext;
namespace texts = korvanta::texts;

QString SoftName;
QString SoftTitle;

TForm1::TForm1(QWidget* parent) : TForm1(korvanta::requestsTo(korvanta::defaultTokenUrl()), parent) { }

TForm1::TForm1(RequestMaker makeRequest, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TForm1>())
{
    // The layout's face for every control (designer files hold point sizes only).
    const QFont face = korvanta::windowFont();
    setFont(face);
    ui->setupUi(this);
    setObjectName(QStringLiteral("Form1"));
    korvanta::fixUpLayout(*this, face, *ui->Memo1);

    for (QLineEdit* field : {ui->Edit_ApiKey, ui->Edit_SecretKey})
        korvanta::keepPastesToFirstLine(*field);
    apiKeySelection_ = new korvanta::KeptSelection(*ui->Edit_ApiKey);
    secretKeySelection_ = new korvanta::KeptSelection(*ui->Edit_SecretKey);
    for (QPushButton* button : findChildren<QPushButton*>())
        korvanta::clickOnEnter(*button);
    announcer_ = new korvanta::Announcer(this);
    new korvanta::PageTabAnnouncer(*ui->PageControl1, *announcer_, this);
    secretClipboard_ = new korvanta::SecretClipboard(this);
    secretClipboard_->markCopiesFrom(*ui->Edit_token);
    tokens_ = std::make_unique<korvanta::TokenCommands>(*this, *ui, *announcer_, std::move(makeRequest));

    FormCreate();
}

TForm1::~TForm1()
{
    tokens_->stop();
}

bool TForm1::tokenRequestRunning() const
{
    return tokens_->running();
}

void TForm1::FormCreate()
{
    SoftName = qtext(texts::kSoftName);
    SoftTitle = qtext(texts::kSoftTitle);
    const QString version = ui->Edit_SoftVer->text();
    const auto captions = korvanta::WindowCaptions::of(coreText(SoftTitle), coreText(version));
    setWindowTitle(qtext(captions.caption));
    ui->PageControl1->setTabText(ui->PageControl1->indexOf(ui->TabSheet1), qtext(captions.mainPage));
    ui->TabSheet1->setAccessibleName(qtext(captions.mainPage));  // a page is known by its caption
    korvanta::showAddress(*ui->Label1, qtext(captions.makerAddress));
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Where the platform tells the frame's size, it is known here, before the window is mapped.
    if (!std::exchange(centred_, true))
        korvanta::centreOnScreen(*this);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // Closing never waits for the endpoint: the request is cut off and its outcome dropped.
    tokens_->stop();
    // The token copied leaves the clipboard with the window (SecretClipboard.h).
    secretClipboard_->withdraw();
    event->accept();
}

void TForm1::Button1Click()
{
    close();
}

void TForm1::Button2Click()
{
    const QString version = ui->Edit_SoftVer->text();  // as the field holds it at the click
    const QString link = qtext(korvanta::updateLink(coreText(SoftName), coreText(version)));
    QDesktopServices::openUrl(QUrl(link, QUrl::TolerantMode));
}

void TForm1::Button3Click()
{
    pasteInto(ui->Edit_ApiKey, *apiKeySelection_);
}

void TForm1::Button4Click()
{
    pasteInto(ui->Edit_SecretKey, *secretKeySelection_);
}

void TForm1::pasteInto(QLineEdit* field, korvanta::KeptSelection& kept)
{
    // The field's own paste: the clipboard's first line at the caret, in place of the
    // selection the field had when the user went to the button. The focus stays where it is.
    kept.restore();
    // The clipboard is read once: on X11 and Wayland each read asks its owner again.
    if (!korvanta::pasteFirstLine(*field).isEmpty())
        announcer_->announce(texts::kAnnouncePasted.toString());
}

void TForm1::Button5Click()
{
    const bool copied = secretClipboard_->offerAllOf(*ui->Edit_token);
    // The copy is told either way: a command that does nothing audible must still answer.
    announcer_->announce((copied ? texts::kAnnounceCopied : texts::kAnnounceNothingToCopy).toString());
}

void TForm1::Button6Click()
{
    tokens_->start(korvanta::kButton6Extraction);
}

void TForm1::Button7Click()
{
    tokens_->start(korvanta::kButton7Extraction);
}
