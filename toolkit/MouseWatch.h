#pragma once

#include <QObject>

namespace tarnwick {

// Notes whether a mouse press is under way on a view, so that the selection
// the press makes is reported once, by the click that follows, and not also
// as a selection of its own. Owned by its parent (the view).
class MouseWatch final : public QObject {
public:
    MouseWatch(QObject* parent, bool& down) : QObject(parent), m_down(down) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool& m_down;
};

} // namespace tarnwick
