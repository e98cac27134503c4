// The main window TForm1: built from Unit1.ui, its handlers wire the fields to the
// clipboard, the update link and the token request (run by BackgroundTask); outcomes land
// in Memo1, Edit_token, the announcer or the message box. Data flow: see Unit1.h.

#include "Unit1.h"

#include "Announcer.h"
#include "Application.h"
#include "BackgroundTask.h"
#include "EnterClicksButton.h"
#include "KeptSelection.h"
#include "MessageBox.h"
#include "ReplyDisplay.h"
#include "SecretClipboard.h"
#include "SingleLinePaste.h"
#include "TokenExtraction.h"
#include "TokenRequest.h"
#include "WindowTexts.h"
#include "ui_Unit1.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <cmath>

QString SoftName;
QString SoftTitle;

namespace {

// The text exactly as it is, unit for unit. QString::fromStdU16String (fromUtf16)
// takes a leading U+FEFF for a byte-order mark and drops it, but here it is the
// reply's first character and must be shown.
QString exactText(const std::u16string& text)
{
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

// A text set into a single-line edit is shown from its start, as a native edit shows it.
void setFieldText(QLineEdit* field, const QString& text)
{
    field->setText(text);
    field->setCursorPosition(0);
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : TForm1(
          [](const QString& apiKey, const QString& secretKey) {
              return std::make_unique<korvanta::TokenRequest>(apiKey.toStdU16String(), secretKey.toStdU16String());
          },
          parent)
{ }

TForm1::TForm1(RequestMaker makeRequest, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TForm1>()),
      makeRequest_(std::move(makeRequest)),
      task_(std::make_unique<korvanta::BackgroundTask>())
{
    // The layout's face for every control (designer files hold point sizes only).
    const QFont face = korvanta::windowFont();
    setFont(face);

    ui->setupUi(this);
    setObjectName(QStringLiteral("Form1"));
    // Under an application style sheet the window's font does not reach controls that
    // were made without a parent and put in place afterwards (the pages of PageControl1
    // and all they hold): every control gets the face itself.
    for (QWidget* control : findChildren<QWidget*>())
        control->setFont(face);

    // The window is painted in the button-face colour; a style sheet may restyle it.
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);

    // A scroll bar that is always on is disabled while there is nothing to scroll, as the
    // native one is: the style then draws an empty track rather than a full-length handle.
    QScrollBar* memoBar = ui->Memo1->verticalScrollBar();
    const auto disableIdleBar = [memoBar] { memoBar->setEnabled(memoBar->maximum() > memoBar->minimum()); };
    connect(memoBar, &QScrollBar::rangeChanged, memoBar, disableIdleBar);
    disableIdleBar();

    for (QLineEdit* field : {ui->Edit_ApiKey, ui->Edit_SecretKey})
        korvanta::keepPastesToFirstLine(*field);
    apiKeySelection_ = new korvanta::KeptSelection(*ui->Edit_ApiKey);
    secretKeySelection_ = new korvanta::KeptSelection(*ui->Edit_SecretKey);
    for (QPushButton* button : findChildren<QPushButton*>())
        korvanta::clickOnEnter(*button);
    announcer_ = new korvanta::Announcer(this);
    secretClipboard_ = new korvanta::SecretClipboard(this);
    secretClipboard_->markCopiesFrom(*ui->Edit_token);
    // The page shown is told where no page tab says it: the focus moves into the page, and a
    // screen reader would read only the control it lands on.
    connect(ui->PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (!ui->PageControl1->tabBar()->hasFocus())
            announcer_->announce(ui->PageControl1->tabText(index));
    });
    // The tab list as Qt presents it names the current page only (and shows no description):
    // arriving on it tells how many pages there are.
    ui->PageControl1->tabBar()->installEventFilter(this);

    FormCreate();
}

TForm1::~TForm1()
{
    stopTokenRequest();
}

bool TForm1::tokenRequestRunning() const
{
    return request_ != nullptr;
}

void TForm1::FormCreate()
{
    SoftName = korvanta::texts::kSoftName.toString();
    SoftTitle = korvanta::texts::kSoftTitle.toString();
    setWindowTitle(SoftTitle + ui->Edit_SoftVer->text());
    ui->PageControl1->setTabText(ui->PageControl1->indexOf(ui->TabSheet1), SoftTitle);
    ui->TabSheet1->setAccessibleName(SoftTitle);  // a page is known by its caption

    // The label keeps its left edge and, like an auto-sized label, widens for a word that
    // does not fit: a web address has no break points, so it is one word.
    const QString address = korvanta::texts::kMakerAddress.toString();
    ui->Label1->setText(address);
    const int needed = static_cast<int>(std::ceil(QFontMetricsF(ui->Label1->font()).horizontalAdvance(address)));
    const int width = std::max(ui->Label1->width(), needed + 2 * ui->Label1->margin());
    ui->Label1->resize(width, std::max(ui->Label1->height(), ui->Label1->heightForWidth(width)));
}

QString TForm1::pageTabsSummary() const
{
    QStringList captions;
    for (int index = 0; index < ui->PageControl1->count(); ++index)
        captions << ui->PageControl1->tabText(index);
    return korvanta::texts::kAnnouncePageTabs.toString()
        .arg(captions.size())
        .arg(captions.join(korvanta::texts::kPageCaptionSeparator.toString()));
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (centred_)
        return;
    centred_ = true;
    // The whole window, frame included, goes to the middle of the screen. The frame's
    // size is known here where the platform tells it before the window is mapped, and
    // taken as nothing where it does not.
    if (const QScreen* where = screen()) {
        const QMargins frameMargins = windowHandle() ? windowHandle()->frameMargins() : QMargins();
        QRect frame = geometry().marginsAdded(frameMargins);
        frame.moveCenter(where->availableGeometry().center());
        move(frame.topLeft());  // a window's position is that of its frame
    }
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // Closing never waits for the endpoint: the request is cut off and its outcome dropped.
    stopTokenRequest();
    // The token copied leaves the clipboard with the window (SecretClipboard.h).
    secretClipboard_->withdraw();
    event->accept();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->PageControl1->tabBar() && event->type() == QEvent::FocusIn) {
        // Queued: after the tab list's own focus event, whose reading would cut it short.
        QMetaObject::invokeMethod(
            this, [this] { announcer_->announce(pageTabsSummary()); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::Button1Click()
{
    close();
}

void TForm1::Button2Click()
{
    // No escaping: the version text goes into the query exactly as the field holds it.
    const QString link = korvanta::texts::kUpdateLinkPrefix.toString() + SoftName + ui->Edit_SoftVer->text();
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
        announcer_->announce(korvanta::texts::kAnnouncePasted.toString());
}

void TForm1::Button5Click()
{
    // The whole token, selected as the field's own copy would take it, goes to the clipboard
    // marked secret.
    ui->Edit_token->selectAll();
    if (ui->Edit_token->hasSelectedText())
        secretClipboard_->offer(ui->Edit_token->selectedText());
    // The copy is told either way: a command that does nothing audible must still answer.
    announcer_->announce(
        (ui->Edit_token->hasSelectedText() ? korvanta::texts::kAnnounceCopied : korvanta::texts::kAnnounceNothingToCopy)
            .toString());
}

void TForm1::Button6Click()
{
    startTokenRequest(Extraction::Position);
}

void TForm1::Button7Click()
{
    startTokenRequest(Extraction::Pattern);
}

void TForm1::startTokenRequest(Extraction extraction)
{
    if (request_)
        return;  // the buttons are disabled meanwhile; a click already queued starts nothing
    if (ui->Edit_ApiKey->text().isEmpty()) {
        korvanta::showMessage(korvanta::texts::kMsgFillApiKey.toString());
        return;
    }
    if (ui->Edit_SecretKey->text().isEmpty()) {
        korvanta::showMessage(korvanta::texts::kMsgFillSecretKey.toString());
        return;
    }

    setBusy(true);
    try {
        // The key texts are read from their fields again here.
        request_ = makeRequest_(ui->Edit_ApiKey->text(), ui->Edit_SecretKey->text());
        extraction_ = extraction;
        korvanta::TokenRequest* request = request_.get();
        const bool started = task_->start([request] { request->Post(); }, [request] { request->abort(); },
                                          [this](std::exception_ptr failure) { finishTokenRequest(failure); });
        if (!started) {  // a run still under way (none can be, with request_ empty): this click starts nothing
            request_.reset();
            setBusy(false);
            return;
        }
        // After the focus has moved to the window, whose presentation would cut it short.
        announcer_->announce(korvanta::texts::kAnnounceRequesting.toString());
    } catch (const std::exception& e) {
        request_.reset();
        setBusy(false);
        korvanta::showMessage(QString::fromUtf8(e.what()));
    }
}

void TForm1::finishTokenRequest(std::exception_ptr failure)
{
    restoreCursor();         // before a box opens, which waits for the user
    announcer_->withdraw();  // "requesting" no longer holds; the outcome speaks next

    try {
        if (failure)
            std::rethrow_exception(failure);  // display and token field stay as they were
        ui->Memo1->clear();                   // stays empty when the reply is not valid UTF-8
        const std::u16string reply = request_->DataString();
        korvanta::showReply(*ui->Memo1, exactText(reply));
        if (extraction_ == Extraction::Position) {
            if (const auto token = korvanta::extractTokenByPosition(reply)) {
                setToken(exactText(*token));
            } else {
                korvanta::addLine(*ui->Memo1, korvanta::texts::kMsgNoToken.toString());
                announcer_->announce(korvanta::texts::kAnnounceNoToken.toString());
            }
        } else {
            if (const auto token = korvanta::extractTokenByPattern(reply))
                setToken(exactText(*token));
            else
                korvanta::showMessage(korvanta::texts::kMsgCannotGetToken.toString());
        }
    } catch (const std::exception& e) {
        korvanta::showMessage(QString::fromUtf8(e.what()));
    }

    request_.reset();
    setBusy(false);
}

void TForm1::setToken(const QString& token)
{
    setFieldText(ui->Edit_token, token);
    // The token field does not have the focus: tell a screen reader what came of the click.
    announcer_->announce(
        (token.isEmpty() ? korvanta::texts::kAnnounceNoToken : korvanta::texts::kAnnounceGotToken).toString());
}

void TForm1::stopTokenRequest()
{
    if (!task_->running())
        return;       // nothing under way, or its outcome is being shown right now
    task_->cancel();  // aborts the request; its outcome is dropped
    request_.reset();
    refocus_ = nullptr;
    setBusy(false);
}

void TForm1::setBusy(bool busy)
{
    if (busy) {
        QWidget* focused = focusWidget();
        const bool onTokenButton = focused == ui->Button6 || focused == ui->Button7;
        // Disabling the focused button would push the focus on to the next control, the
        // secret key field with all of its text selected, where the next key typed
        // replaces the key. The window itself holds the focus instead: keys typed
        // meanwhile reach no field, and Tab still moves on.
        if (onTokenButton)
            setFocus(Qt::OtherFocusReason);
        ui->Button6->setEnabled(false);
        ui->Button7->setEnabled(false);
        // The focus comes back to the button afterwards unless the user has put it
        // somewhere else meanwhile.
        refocus_ = onTokenButton ? focused : nullptr;
        movedFocus_ = focusWidget();
        if (!waitCursor_) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            waitCursor_ = true;
        }
        return;
    }

    restoreCursor();
    ui->Button6->setEnabled(true);
    ui->Button7->setEnabled(true);
    if (refocus_ && focusWidget() == movedFocus_)
        refocus_->setFocus(Qt::OtherFocusReason);
    refocus_ = nullptr;
    movedFocus_ = nullptr;
}

void TForm1::restoreCursor()
{
    if (!waitCursor_)
        return;
    QGuiApplication::restoreOverrideCursor();
    waitCursor_ = false;
}
