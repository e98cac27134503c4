// Start-up's style step: finds the packaged style sheet by name and hands it to the
// application, or tells the user in the style error box and goes on with the system look.
// The sheet itself is styles/Luna.qss, compiled in through korvanta.qrc.

#include "Style.h"

#include "MessageBox.h"
#include "WindowTexts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QString>

// Resources of a static library stay out of the program unless something refers to
// them; this reference is that something. Q_INIT_RESOURCE must be used outside a namespace.
static void initStyleResources()
{
    Q_INIT_RESOURCE(korvanta);
}

namespace korvanta {

bool applyStyle(const QString& name)
{
    initStyleResources();
    const QDir styles(QStringLiteral(":/VCLSTYLE"));
    for (const QString& entry : styles.entryList(QDir::Files)) {
        if (entry.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        QFile sheet(styles.filePath(entry));
        if (sheet.open(QIODevice::ReadOnly)) {
            qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
            return true;
        }
    }

    MessageBox box;
    box.setWindowTitle(texts::kStyleErrorTitle.toString());
    box.setIcon(QMessageBox::Critical);
    box.setTextFormat(Qt::PlainText);
    box.setText(texts::kStyleNotFound.toString().arg(name));
    box.addButton(texts::kStyleErrorButton.toString(), QMessageBox::AcceptRole);
    box.exec();
    return false;
}

}  // namespace korvanta
