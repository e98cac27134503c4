#pragma once
// The modal box the tool shows its messages and failures in. A failure text can be long
// (a TLS library's reason, a status line the endpoint chose), so the box shows it whole:
// wrapped in a column, as tall as it needs, centred and kept on the screen.

#include <QMessageBox>

#include <memory>

class QLabel;
class QScreen;

namespace korvanta {

// The application title: the caption of every message box. Set once at start-up,
// before the window exists. Kept here rather than in QGuiApplication's display name,
// which Qt would append to the window's caption.
void setApplicationTitle(const QString& title);
const QString& applicationTitle();

// The widest the text column grows before it wraps: some 60 characters of the window's
// face, a measure read at a glance. A narrower screen narrows it further.
inline constexpr int kMessageTextWidth = 460;
// Room the box leaves between itself and each edge of the screen's free area, for the
// window manager's frame.
inline constexpr int kMessageScreenMargin = 24;

// A QMessageBox (so assistive technology presents it as an alert with its text) whose
// text is laid out by the tool: lines break at CR LF, wrap at spaces, and a run wider
// than the column (no space in it) wraps anywhere rather than being cut. Shown in the
// middle of the primary screen.
class MessageBox : public QMessageBox {
public:
    explicit MessageBox(QWidget* parent = nullptr);
    ~MessageBox() override;

protected:
    void showEvent(QShowEvent* event) override;
    // Paints the label from the laid-out column in place of the label's own painting.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class TextColumn;

    void fitTextToScreen(const QScreen& screen);
    void moveToCentreOf(const QScreen& screen);

    QLabel* label_ = nullptr;  // Qt's label of the text, once laid out
    int narrowest_ = -1;       // the look's narrowest text column, once known
    std::unique_ptr<TextColumn> column_;
};

// The message box of the commands: captioned with the application title, the text as
// plain text, no icon, one "OK" button, in the window's face, modal and centred on the
// screen. Returns when the user has closed it.
void showMessage(const QString& text);

}  // namespace korvanta
