#include "toolkit/ContextMenu.h"

#include "toolkit/ContextMenuAccessible.h"
#include "toolkit/Form.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace tarnwick {

ContextMenu::ContextMenu(Form& form, std::function<std::vector<Item>()> items)
    : m_form(form)
    , m_items(std::move(items))
    , m_context(std::make_unique<QObject>())
{
    // An open menu is a child of the application to assistive technology.
    ListPopupsInApplication();
    QWidget* widget = form.Widget();
    // A right-click on a child that does not take it comes here too.
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(widget, &QWidget::customContextMenuRequested, m_context.get(),
                     [this](const QPoint& at) { OpenAt(at.x(), at.y()); });
}

ContextMenu::~ContextMenu()
{
    delete m_open;
}

void ContextMenu::Open()
{
    OpenAt(0, 0);
}

QMenu* ContextMenu::OpenMenu() const
{
    return m_open;
}

void ContextMenu::OpenAt(int x, int y)
{
    delete m_open;
    QWidget* widget = m_form.Widget();
    auto* menu = new QMenu(widget);
    m_open = menu;
    for (const Item& item : m_items()) {
        QAction* action = menu->addAction(QString::fromStdString(item.Caption));
        action->setEnabled(item.Enabled);
        // Run once the menu has closed: the action may end the form's job.
        // A click closes it first; an item pressed by assistive technology
        // closes it here, as a chosen item does.
        QObject::connect(action, &QAction::triggered, m_context.get(), [menu, run = item.Action] {
            if (menu->isVisible())
                menu->hide();
            if (run)
                run();
        });
    }
    QObject::connect(menu, &QMenu::aboutToHide, m_context.get(), [this, menu] {
        if (m_open == menu)
            m_open = nullptr;
        menu->deleteLater();
    });
    menu->popup(widget->mapToGlobal(QPoint(x, y)));
    AnnouncePopup(*menu);
}

} // namespace tarnwick
