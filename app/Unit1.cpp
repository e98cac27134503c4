#include "Unit1.h"

#include "Application.h"
#include "TokenExtraction.h"
#include "ui_Unit1.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShowEvent>
#include <QStringList>
#include <QTextCursor>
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

// Adds one line to a multi-line field the way its line list does: the text and a line
// break at the end, so each addition, even an empty one, is a line of its own and the
// next one starts below it. Breaks inside the text (CR LF, CR, LF) show as lines too.
// The caret follows to the end and is kept in view.
void addLine(QPlainTextEdit* memo, const QString& text)
{
    memo->moveCursor(QTextCursor::End);
    memo->insertPlainText(text + QLatin1Char('\n'));
}

}  // namespace

TForm1::TForm1(std::string tokenUrl, korvanta::ExchangeLimits limits, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TForm1>()),
      tokenUrl_(std::move(tokenUrl)),
      limits_(limits)
{
    // The layout's face: 13-pixel Microsoft YaHei for every control, with the CJK faces
    // a Linux desktop has in its place. Designer files hold point sizes only.
    QFont face = font();
    face.setFamilies({QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("WenQuanYi Micro Hei")});
    face.setPixelSize(13);
    face.setWeight(QFont::Normal);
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

    for (QLineEdit* field : {ui->Edit_ApiKey, ui->Edit_SecretKey}) {
        field->installEventFilter(this);
        // A text set from outside while the field is away makes a kept selection meaningless.
        connect(field, &QLineEdit::textChanged, this, [this, field] {
            if (!field->hasFocus())
                (field == ui->Edit_ApiKey ? apiKeySelection_ : secretKeySelection_) = {};
        });
    }

    FormCreate();
}

TForm1::~TForm1()
{
    stopTokenRequest();
}

void TForm1::FormCreate()
{
    SoftName = QStringLiteral("Velmorin");
    SoftTitle = QStringLiteral("Korvanta");
    setWindowTitle(SoftTitle + ui->Edit_SoftVer->text());
    ui->PageControl1->setTabText(ui->PageControl1->indexOf(ui->TabSheet1), SoftTitle);

    // The label keeps its left edge and, like an auto-sized label, widens for a word that
    // does not fit: a web address has no break points, so it is one word.
    const QString address = QStringLiteral("http://" KORVANTA_MAKER_HOST "/");
    ui->Label1->setText(address);
    const int needed =
        static_cast<int>(std::ceil(QFontMetricsF(ui->Label1->font()).horizontalAdvance(address)));
    const int width = std::max(ui->Label1->width(), needed + 2 * ui->Label1->margin());
    ui->Label1->resize(width, std::max(ui->Label1->height(), ui->Label1->heightForWidth(width)));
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
    event->accept();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    const bool focusOut = event->type() == QEvent::FocusOut;
    if (focusOut || event->type() == QEvent::FocusIn) {
        KeptSelection* kept = watched == ui->Edit_ApiKey      ? &apiKeySelection_
                              : watched == ui->Edit_SecretKey ? &secretKeySelection_
                                                              : nullptr;
        if (kept) {
            // Seen before the field's own handler, which drops the selection on focus-out.
            const auto* field = static_cast<QLineEdit*>(watched);
            *kept = focusOut && field->hasSelectedText()
                        ? KeptSelection{field->selectionStart(), field->selectionLength()}
                        : KeptSelection{};
        }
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
    const QString link = QStringLiteral("http://" KORVANTA_MAKER_HOST "/?v=") + SoftName +
                         ui->Edit_SoftVer->text();
    QDesktopServices::openUrl(QUrl(link, QUrl::TolerantMode));
}

void TForm1::Button3Click()
{
    pasteInto(ui->Edit_ApiKey, apiKeySelection_);
}

void TForm1::Button4Click()
{
    pasteInto(ui->Edit_SecretKey, secretKeySelection_);
}

void TForm1::pasteInto(QLineEdit* field, KeptSelection& kept)
{
    // The field's own paste: the clipboard's text at the caret, in place of the selection
    // the field had when the user went to the button. The focus stays where it is.
    if (!field->hasFocus() && !field->hasSelectedText() && kept.start >= 0 &&
        kept.start + kept.length <= field->text().size())
        field->setSelection(kept.start, kept.length);
    kept = {};
    field->paste();
}

void TForm1::Button5Click()
{
    ui->Edit_token->selectAll();
    ui->Edit_token->copy();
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
        korvanta::showMessage(QStringLiteral("请填写ApiKey."));
        return;
    }
    if (ui->Edit_SecretKey->text().isEmpty()) {
        korvanta::showMessage(QStringLiteral("请填写SecretKey."));
        return;
    }

    setBusy(true);
    try {
        request_ = std::make_unique<korvanta::TokenRequest>(
            ui->Edit_ApiKey->text().toStdU16String(), ui->Edit_SecretKey->text().toStdU16String(),
            tokenUrl_, limits_);
        extraction_ = extraction;
        const std::uint64_t generation = ++generation_;
        korvanta::TokenRequest* request = request_.get();
        worker_ = std::thread([this, request, generation] {
            std::exception_ptr failure;
            try {
                request->Post();
            } catch (...) {
                failure = std::current_exception();
            }
            // Queued, never blocking: the window may be joining this thread right now.
            QMetaObject::invokeMethod(
                this, [this, generation, failure] { finishTokenRequest(generation, failure); },
                Qt::QueuedConnection);
        });
    } catch (const std::exception& e) {
        request_.reset();
        setBusy(false);
        korvanta::showMessage(QString::fromUtf8(e.what()));
    }
}

void TForm1::finishTokenRequest(std::uint64_t generation, std::exception_ptr failure)
{
    if (generation != generation_ || !worker_.joinable())
        return;  // the request was stopped when the window closed
    worker_.join();  // it has nothing left to do but end
    if (waitCursor_) {
        QGuiApplication::restoreOverrideCursor();
        waitCursor_ = false;
    }

    try {
        if (failure)
            std::rethrow_exception(failure);  // display and token field stay as they were
        ui->Memo1->clear();
        const std::u16string reply = request_->response().DataString();
        addLine(ui->Memo1, exactText(reply));
        if (extraction_ == Extraction::Position) {
            if (const auto token = korvanta::extractTokenByPosition(reply))
                ui->Edit_token->setText(exactText(*token));
            else
                addLine(ui->Memo1, QStringLiteral("无法获取token"));
        } else {
            if (const auto token = korvanta::extractTokenByPattern(reply))
                ui->Edit_token->setText(exactText(*token));
            else
                korvanta::showMessage(QStringLiteral("Cannot get token!"));
        }
    } catch (const std::exception& e) {
        korvanta::showMessage(QString::fromUtf8(e.what()));
    }

    request_.reset();
    setBusy(false);
}

void TForm1::stopTokenRequest()
{
    if (!worker_.joinable())
        return;
    request_->abort();
    worker_.join();
    request_.reset();
    ++generation_;  // an outcome already queued is now stale
    refocus_ = nullptr;
    setBusy(false);
}

void TForm1::setBusy(bool busy)
{
    if (busy) {
        QWidget* focused = focusWidget();
        const bool onTokenButton = focused == ui->Button6 || focused == ui->Button7;
        ui->Button6->setEnabled(false);
        ui->Button7->setEnabled(false);
        // Disabling the focused button pushes the focus on; it comes back afterwards
        // unless the user has put it somewhere else meanwhile.
        refocus_ = onTokenButton ? focused : nullptr;
        movedFocus_ = focusWidget();
        if (!waitCursor_) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            waitCursor_ = true;
        }
        return;
    }

    if (waitCursor_) {
        QGuiApplication::restoreOverrideCursor();
        waitCursor_ = false;
    }
    ui->Button6->setEnabled(true);
    ui->Button7->setEnabled(true);
    if (refocus_ && focusWidget() == movedFocus_)
        refocus_->setFocus(Qt::OtherFocusReason);
    refocus_ = nullptr;
    movedFocus_ = nullptr;
}
