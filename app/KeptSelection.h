#pragma once
// A key field keeps its selection while the focus is away, as the native edit fields the
// layout comes from do: Qt drops a line edit's selection when it loses the focus, so a
// paste button clicked afterwards would insert at the caret instead of replacing what the
// user had selected.

#include <QObject>

class QLineEdit;

namespace korvanta {

// Watches one field; owned by it. The selection is taken when the field loses the focus
// (before the field's own handler drops it), forgotten when the field gets the focus back
// or its text is set from outside meanwhile.
class KeptSelection : public QObject {
public:
    explicit KeptSelection(QLineEdit& field);

    // Gives the field back the selection it had when it lost the focus, unless it has the
    // focus or a selection of its own, or its text no longer holds that range. A kept
    // selection is used once.
    void restore();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit& field_;
    int start_ = -1;
    int length_ = 0;
};

}  // namespace korvanta
