// The smallest Qt Widgets program that shows a window: the yardstick for the program's start-up.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("startup_minimal_qt"));
    window.show();
    return QApplication::exec();
}
