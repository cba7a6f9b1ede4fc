/*
 * Reports whether the application has an active modal widget.
 */
#include "toolkit/ModalState.h"

#include <QApplication>

namespace tarnwick {

bool ModalWindowShown()
{
    return QApplication::activeModalWidget() != nullptr;
}

} // namespace tarnwick
