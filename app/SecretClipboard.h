#pragma once
// SecretClipboard: the token on the clipboard is marked secret and does not outlive the window.
//
// The mark: clipboard managers (KDE's Klipper, CopyQ) keep every text copied in a history
// that is saved to disk. Both leave out data that carries the MIME type
// x-kde-passwordManagerHint with the value "secret", the one such mark Linux desktops share.
// The text is offered beside it as usual, so a paste still gets all of it.
//
// The blank at quit: when a Qt program ends while it owns the clipboard, Qt hands the
// clipboard to the X11 clipboard manager (SAVE_TARGETS), which keeps it after the program is
// gone; GNOME's compositor keeps a copy of its own and offers it again once the clipboard is
// left empty. So at quit a clipboard that still holds what Korvanta put there gets an empty
// text in its place; clearing it would bring the compositor's copy back. Anything copied
// since, by another program or by Korvanta's own fields, is the user's and stays.
//
// The primary selection (X11, and Wayland compositors that have one): selecting text in a
// field publishes it there for middle-click pasting, unmarked. 复制Token's select-all does not
// (Qt publishes selections made with the mouse or the keys), but a selection the user makes
// in the token field does, and so do that field's own Ctrl+C and menu Copy on the clipboard.
// Middle-click pasting stays as users know it: what the token field publishes is offered
// again at once, marked, and counts as Korvanta's at quit, where PRIMARY is simply cleared
// (nothing keeps a copy of it to bring back, and it is never handed to a manager).

#include <QClipboard>
#include <QObject>
#include <QPointer>
#include <QString>

class QLineEdit;
class QMimeData;

namespace korvanta {

// The MIME type and the value that mark clipboard data as secret.
inline constexpr char kSecretHintType[] = "x-kde-passwordManagerHint";
inline constexpr char kSecretHintValue[] = "secret";

// New data holding `text` as plain text, marked secret.
QMimeData* secretText(const QString& text);

// One window's secrets on the clipboard and PRIMARY; a child of the window, gone with it.
class SecretClipboard : public QObject {
public:
    explicit SecretClipboard(QObject* parent);
    ~SecretClipboard() override;  // withdraws

    // Puts `text` on the clipboard (or PRIMARY), marked secret.
    void offer(const QString& text, QClipboard::Mode mode = QClipboard::Clipboard);
    // 复制Token: the whole of `field`'s text, selected as the field's own copy would take it,
    // offered on the clipboard. False when the field is empty: nothing is offered then.
    bool offerAllOf(QLineEdit& field);

    // Where the clipboard still holds data offer() put there, an empty text takes its place;
    // where PRIMARY does, it is cleared. Data anyone put there since is left alone.
    void withdraw();

    // Text that `field` copies itself (its Ctrl+C, its menu's Copy, its selection published
    // as PRIMARY) is offered again at once, marked.
    void markCopiesFrom(QLineEdit& field);

private:
    bool holdsOffered(QClipboard::Mode mode) const;
    void remark(QClipboard::Mode mode);

    QPointer<QMimeData> offered_[2];  // by mode: Clipboard, Selection
    QPointer<QLineEdit> marked_;      // the field whose copies are marked
};

}  // namespace korvanta
