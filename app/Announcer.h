#pragma once
// Announcer: tells a screen reader about an outcome that happens away from the focus
// (a token arrived, a paste or a copy took place) without moving the focus there.
//
// Qt 6.4's AT-SPI bridge forwards no alert or announcement event; what it does forward is
// an object with the notification role becoming visible, which screen readers speak the
// way they speak a desktop notification. The announcer is such an object: a child of the
// window without size, so nothing shows on screen, whose accessible name is the message.

#include <QWidget>

class QString;

namespace korvanta {

class Announcer : public QWidget {
    Q_OBJECT

public:
    explicit Announcer(QWidget* parent);

    // Makes `message` the announcer's name and shows it anew, so the same message twice
    // in a row is announced twice. The message stays readable until the next one.
    void announce(const QString& message);
    // Takes the last message back (it no longer holds), without telling anything.
    void withdraw();
};

}  // namespace korvanta
