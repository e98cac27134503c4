#pragma once
// Where Qt's widgets, built from the layout (Unit1.ui), need a hand to look and sit as the
// native window the layout comes from does.

class QFont;
class QLabel;
class QPlainTextEdit;
class QString;
class QWidget;

namespace korvanta {

// After the layout's setupUi: the window's `face` on every control, the window painted in
// the button-face colour, and `memo`'s scroll bar disabled while there is nothing to scroll.
void fixUpLayout(QWidget& window, const QFont& face, QPlainTextEdit& memo);

// Shows `address` in `label`, which keeps its left edge and, like an auto-sized label,
// widens for a word that does not fit: a web address has no break points, so it is one word.
void showAddress(QLabel& label, const QString& address);

// The whole window, frame included, in the middle of its screen.
void centreOnScreen(QWidget& window);

}  // namespace korvanta
