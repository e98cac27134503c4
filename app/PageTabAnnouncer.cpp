// The page control's announcements (PageTabAnnouncer.h).

#include "PageTabAnnouncer.h"

#include "Announcer.h"
#include "WindowTexts.h"

#include <QEvent>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>

namespace korvanta {

PageTabAnnouncer::PageTabAnnouncer(QTabWidget& pages, Announcer& announcer, QObject* parent)
    : QObject(parent),
      pages_(pages),
      tabBar_(pages.tabBar()),
      announcer_(announcer)
{
    connect(&pages_, &QTabWidget::currentChanged, this, [this](int index) {
        if (!tabBar_->hasFocus())
            announcer_.announce(pages_.tabText(index));
    });
    tabBar_->installEventFilter(this);
}

bool PageTabAnnouncer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tabBar_ && event->type() == QEvent::FocusIn) {
        // Queued: after the tab list's own focus event, whose reading would cut it short.
        QMetaObject::invokeMethod(
            this, [this] { announcer_.announce(pageTabsSummary()); }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

QString PageTabAnnouncer::pageTabsSummary() const
{
    QStringList captions;
    for (int index = 0; index < pages_.count(); ++index)
        captions << pages_.tabText(index);
    return texts::kAnnouncePageTabs.toString()
        .arg(captions.size())
        .arg(captions.join(texts::kPageCaptionSeparator.toString()));
}

}  // namespace korvanta
