// The key fields' kept selection: an event filter on each key field (installed by the
// window, Unit1.cpp), read back by the paste buttons before they paste.

#include "KeptSelection.h"

#include <QEvent>
#include <QLineEdit>

namespace korvanta {

KeptSelection::KeptSelection(QLineEdit& field) : QObject(&field), field_(field)
{
    field.installEventFilter(this);
    // A text set from outside while the field is away makes the kept range meaningless.
    connect(&field, &QLineEdit::textChanged, this, [this] {
        if (!field_.hasFocus())
            start_ = -1;
    });
}

void KeptSelection::restore()
{
    if (!field_.hasFocus() && !field_.hasSelectedText() && start_ >= 0 && start_ + length_ <= field_.text().size())
        field_.setSelection(start_, length_);
    start_ = -1;
}

bool KeptSelection::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &field_ && (event->type() == QEvent::FocusOut || event->type() == QEvent::FocusIn)) {
        const bool keep = event->type() == QEvent::FocusOut && field_.hasSelectedText();
        start_ = keep ? field_.selectionStart() : -1;
        length_ = keep ? field_.selectionLength() : 0;
    }
    return false;
}

}  // namespace korvanta
