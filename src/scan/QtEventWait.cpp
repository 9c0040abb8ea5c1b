/*
 * Blocks in Qt's event loop until something arrives, and lets another thread end that wait through
 * the dispatcher remembered at construction.
 */
#include "scan/QtEventWait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

namespace qm {

QtEventWait::QtEventWait() : dispatcher_(QAbstractEventDispatcher::instance(QThread::currentThread())) {}

void QtEventWait::processEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents); }

void QtEventWait::wake()
{
    if (dispatcher_) dispatcher_->wakeUp();
}

}  // namespace qm
