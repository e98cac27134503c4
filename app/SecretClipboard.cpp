// The secret mark on what the window copies, and the blank at the window's end
// (SecretClipboard.h says why).

#include "SecretClipboard.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>

namespace korvanta {

namespace {

QClipboard* clipboard()
{
    return QGuiApplication::clipboard();
}

// A plain QMimeData is what this process put on the clipboard (QClipboard::setText makes one).
// Another program's data comes as a type of the platform's, and reading its text would ask
// that program for it.
bool madeHere(const QMimeData* data)
{
    return data && data->metaObject() == &QMimeData::staticMetaObject;
}

}  // namespace

QMimeData* secretText(const QString& text)
{
    auto* data = new QMimeData;
    data->setText(text);
    data->setData(QString::fromLatin1(kSecretHintType), QByteArray(kSecretHintValue));
    return data;
}

SecretClipboard::SecretClipboard(QObject* parent) : QObject(parent) { }

SecretClipboard::~SecretClipboard()
{
    withdraw();
}

void SecretClipboard::offer(const QString& text, QClipboard::Mode mode)
{
    QMimeData* data = secretText(text);
    offered_[mode] = data;  // before setMimeData, whose change notice must find it ours
    clipboard()->setMimeData(data, mode);
}

bool SecretClipboard::offerAllOf(QLineEdit& field)
{
    field.selectAll();
    if (!field.hasSelectedText())
        return false;
    offer(field.selectedText());
    return true;
}

bool SecretClipboard::holdsOffered(QClipboard::Mode mode) const
{
    // The owner is asked, not remembered: another program may have taken the clipboard a
    // moment ago, its notice not read yet. (Once replaced, the data offered is deleted.)
    const QMimeData* offered = offered_[mode].data();
    return offered && clipboard()->mimeData(mode) == offered;
}

void SecretClipboard::withdraw()
{
    if (holdsOffered(QClipboard::Clipboard))
        clipboard()->setText(QString(), QClipboard::Clipboard);
    if (holdsOffered(QClipboard::Selection))
        clipboard()->clear(QClipboard::Selection);
    offered_[QClipboard::Clipboard] = nullptr;
    offered_[QClipboard::Selection] = nullptr;
}

void SecretClipboard::markCopiesFrom(QLineEdit& field)
{
    marked_ = &field;
    connect(clipboard(), &QClipboard::changed, this, &SecretClipboard::remark);
}

void SecretClipboard::remark(QClipboard::Mode mode)
{
    if (!marked_ || !marked_->hasSelectedText() || mode > QClipboard::Selection)
        return;
    const QMimeData* data = clipboard()->mimeData(mode);
    if (data == offered_[mode].data() || !madeHere(data) || !data->hasText())
        return;
    // The field copies its selection; a text that merely looks the same is marked too, which
    // takes nothing from it.
    const QString text = data->text();
    if (text == marked_->selectedText())
        offer(text, mode);
}

}  // namespace korvanta
