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
