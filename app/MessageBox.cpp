// The message box: a QMessageBox whose label shows a text column laid out here. Qt's label
// cannot break a word wider than itself, so the column is laid out once with a QTextLayout
// that can, the label is sized to it, and the label paints that layout. The box takes its
// size from the label when it is shown and then moves to the middle of the screen.

#include "MessageBox.h"

#include "Application.h"
#include "WindowTexts.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace korvanta {

namespace {

QString& titleStorage()
{
    static QString title;
    return title;
}

int horizontal(const QMargins& margins)
{
    return margins.left() + margins.right();
}

int vertical(const QMargins& margins)
{
    return margins.top() + margins.bottom();
}

}  // namespace

// A text laid out in lines: a line break (CR LF, LF or CR) always starts a new line; a line
// too wide for the column wraps at a space, or anywhere in a run that has none.
class MessageBox::TextColumn {
public:
    TextColumn(const QString& text, const QFont& font) : layout_(withLineSeparators(text), font)
    {
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout_.setTextOption(option);
    }

    // The width of the widest line when nothing wraps.
    int naturalWidth()
    {
        layOut(kUnbounded);
        qreal widest = 0;
        for (int i = 0; i < layout_.lineCount(); ++i)
            widest = std::max(widest, layout_.lineAt(i).naturalTextWidth());
        return static_cast<int>(std::ceil(widest));
    }

    // Lays the text out `width` wide; returns the height it takes.
    int layOut(int width)
    {
        qreal top = 0;
        layout_.beginLayout();
        for (QTextLine line = layout_.createLine(); line.isValid(); line = layout_.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, top));
            top += line.height();
        }
        layout_.endLayout();
        return static_cast<int>(std::ceil(top));
    }

    void draw(QPainter& painter, QPointF topLeft) const { layout_.draw(&painter, topLeft); }

private:
    static constexpr int kUnbounded = 1 << 20;

    static QString withLineSeparators(QString text)
    {
        text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        text.replace(QLatin1Char('\r'), QChar::LineSeparator);
        return text;
    }

    QTextLayout layout_;
};

void setApplicationTitle(const QString& title)
{
    titleStorage() = title;
}

const QString& applicationTitle()
{
    return titleStorage();
}

MessageBox::MessageBox(QWidget* parent) : QMessageBox(parent) { }

MessageBox::~MessageBox() = default;

void MessageBox::showEvent(QShowEvent* event)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen != nullptr)
        fitTextToScreen(*screen);
    QMessageBox::showEvent(event);  // sizes the box from its layout, so from the label
    if (screen != nullptr)
        moveToCentreOf(*screen);
}

void MessageBox::fitTextToScreen(const QScreen& screen)
{
    auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (label == nullptr || layout() == nullptr)
        return;
    ensurePolished();
    const QMargins inside = label->contentsMargins();
    // The look's narrowest column, for a short text: the style sheet's minimum width, read
    // before the label's size is fixed here.
    if (narrowest_ < 0)
        narrowest_ = std::max(0, label->minimumWidth() - horizontal(inside));
    const int narrowest = narrowest_;

    // What the box puts around its label (its margins, the indent, the buttons' row): the
    // layout's size with the label fixed at a probe size, less that size.
    const QSize probe(100, 100);
    label->setFixedSize(probe);
    layout()->activate();
    const QSize around = layout()->totalMinimumSize() - probe;
    const QSize room = screen.availableGeometry().size() - QSize(2, 2) * kMessageScreenMargin - around -
                       QSize(horizontal(inside), vertical(inside));

    auto column = std::make_unique<TextColumn>(text(), label->font());
    const int widest = std::max(1, room.width());
    int width = std::clamp(column->naturalWidth(), std::min(narrowest, widest), std::min(kMessageTextWidth, widest));
    int height = column->layOut(width);
    if (height > room.height() && width < widest) {
        // Too tall for the screen in the usual column: as wide as the screen allows.
        width = widest;
        height = column->layOut(width);
    }
    // A text taller than even that (only a status line near its 16 KiB limit) shows as
    // much as the screen holds.
    height = std::min(height, std::max(1, room.height()));

    label->setFixedSize(width + horizontal(inside), height + vertical(inside));
    column_ = std::move(column);
    if (label_ != label) {
        label_ = label;
        label_->installEventFilter(this);
    }
}

bool MessageBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != label_ || event->type() != QEvent::Paint || !column_)
        return QMessageBox::eventFilter(watched, event);
    QPainter painter(label_);
    painter.setPen(label_->palette().color(label_->foregroundRole()));
    column_->draw(painter, label_->contentsRect().topLeft());
    return true;
}

void MessageBox::moveToCentreOf(const QScreen& screen)
{
    // The boxes of the tool open where the user looks, whichever window is active.
    QRect frame = frameGeometry();
    frame.moveCenter(screen.availableGeometry().center());
    move(frame.topLeft());
}

void showMessage(const QString& text)
{
    MessageBox box;
    box.setFont(windowFont());
    box.setWindowTitle(applicationTitle());
    box.setIcon(QMessageBox::NoIcon);
    // Failure texts come from the network (a status line): never render them as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.addButton(texts::kOkButton.toString(), QMessageBox::AcceptRole);
    box.exec();
}

}  // namespace korvanta
