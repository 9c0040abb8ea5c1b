// The minimal Qt Widgets window with one label and one spin box: a yardstick that, like any real
// window, pays for fonts, the style and a layout.
#include <QApplication>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("startup_qt_label"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Delay (mS)"), &window));
    auto* spin = new QSpinBox(&window);
    spin->setRange(1, 10000);
    spin->setValue(200);
    layout->addWidget(spin);
    window.show();
    return QApplication::exec();
}
