/*
 * Finds the X connection that Qt holds, or null without a GUI application running on X11.
 */
#include "platform/XcbReply.h"

#include <QGuiApplication>

namespace qm {

xcb_connection_t* applicationConnection()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

}  // namespace qm
