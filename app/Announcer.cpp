// The announcer: a sizeless notification object of the window whose name is the message;
// announce() shows it anew so screen readers speak it, withdraw() takes it back.

#include "Announcer.h"

#include <QString>

namespace korvanta {

Announcer::Announcer(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Announcer"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(0, 0, 0, 0);
    hide();
}

void Announcer::announce(const QString& message)
{
    hide();
    setAccessibleName(message);
    show();
}

void Announcer::withdraw()
{
    hide();
    setAccessibleName(QString());
}

}  // namespace korvanta
