/*
 * Pushes and pops one override cursor; calls must pair up.
 */
#include "ui/waitcursor.h"

#include <QApplication>

void WaitCursorIndicator::busyOn()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void WaitCursorIndicator::busyOff()
{
    QApplication::restoreOverrideCursor();
}
