#pragma once
// PageTabAnnouncer: what the page control tells a screen reader beyond what Qt presents.
//
// - The page shown is told where no page tab says it: switching pages from inside a page
//   (Ctrl+Tab) moves the focus into the new page, and a screen reader would read only the
//   control it lands on, not which page that is.
// - Arriving on the tab list tells how many pages there are and their captions: the tab
//   list as Qt presents it names the current page only (and shows no description).

#include <QObject>

class QTabBar;
class QTabWidget;

namespace korvanta {

class Announcer;

class PageTabAnnouncer : public QObject {
public:
    // Watches `pages`; a child of `parent` (the window), like `announcer`.
    PageTabAnnouncer(QTabWidget& pages, Announcer& announcer, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;  // the tab list's focus

private:
    QString pageTabsSummary() const;  // how many pages there are, and their captions

    QTabWidget& pages_;
    // Kept from the start: the tab list's events still arrive while the page control is
    // being destroyed, when it can no longer be asked for its tab list.
    QTabBar* const tabBar_;
    Announcer& announcer_;
};

}  // namespace korvanta
