#include "toolkit/ContextMenuAccessible.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QWindow>

namespace tarnwick {
namespace {

// The application as assistive technology sees it: the top-level windows, as
// Qt lists them, then each popup open on screen. A popup's own interface
// already names the application as its parent, so the walk down and the walk
// up agree.
class ApplicationWithPopups final : public QAccessibleApplication {
public:
    int childCount() const override
    {
        return QAccessibleApplication::childCount() + static_cast<int>(Popups().size());
    }

    QAccessibleInterface* child(int index) const override
    {
        const int windows = QAccessibleApplication::childCount();
        if (index < windows)
            return QAccessibleApplication::child(index);
        const QList<QWindow*> popups = Popups();
        if (index - windows >= popups.size())
            return nullptr;
        return popups[index - windows]->accessibleRoot();
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const int found = QAccessibleApplication::indexOfChild(child);
        if (found >= 0 || !child)
            return found;
        const QList<QWindow*> popups = Popups();
        for (int i = 0; i < popups.size(); ++i) {
            const QAccessibleInterface* root = popups[i]->accessibleRoot();
            if (root && root->object() == child->object())
                return QAccessibleApplication::childCount() + i;
        }
        return -1;
    }

private:
    static QList<QWindow*> Popups()
    {
        QList<QWindow*> popups;
        for (QWindow* window : QGuiApplication::topLevelWindows())
            if (window->type() == Qt::Popup && window->isVisible() && window->accessibleRoot())
                popups.push_back(window);
        return popups;
    }
};

QAccessibleInterface* ApplicationFactory(const QString&, QObject* object)
{
    if (object && object == QCoreApplication::instance())
        return new ApplicationWithPopups;
    return nullptr;
}

} // namespace

void ListPopupsInApplication()
{
    static const bool installed = [] {
        QAccessible::installFactory(ApplicationFactory);
        return true;
    }();
    (void)installed;
    // Qt may already have made the application's plain interface (the
    // accessibility bridge asks for it when it starts); drop it so that the
    // next look gets the one that lists popups.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(qApp);
    if (made && !dynamic_cast<ApplicationWithPopups*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void AnnouncePopup(QMenu& menu)
{
    QAccessibleEvent created(&menu, QAccessible::ObjectCreated);
    QAccessible::updateAccessibility(&created);
}

} // namespace tarnwick
