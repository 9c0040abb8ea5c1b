// The window scanning through SANE's test backend: progress while it reads, Escape cancelling,
// and the Clip and the Scan Source setting afterwards.
#include "WindowFixture.h"

#include "SaneTestBackend.h"

#include <QKeyEvent>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTimer>

#include <filesystem>
#include <fstream>

namespace qm::test {
namespace {

class WindowScan : public WindowTest {
protected:
    T_Form1& makeScanningForm()
    {
        const std::string folder = configDir.path().toStdString() + "/quiltmark";
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/dedizizu.ini") << "[CAPTUREINFO]\nScan Source=sane:test:0\n";
        T_Form1& f = makeForm();
        f.show();
        return f;
    }
    QProgressDialog* progress() const { return form->findChild<QProgressDialog*>(QStringLiteral("ScanProgress")); }
};

TEST_F(WindowScan, TheScanBecomesTheClipWhileTheWindowShowsItsProgress)
{
    // The test backend pauses once per block of its picture, and a solid picture comes in
    // blocks of 64 KiB (about 69 rows of 942 bytes here): six pauses of 80 ms, during each of
    // which the reading thread waits with only part of the image read and the window runs.
    scantest::SaneTestBackend backend({{"mode", "Color"}, {"resolution", "100"}, {"test-picture", "\"Solid black\""},
                                       {"read-delay", "true"}, {"read-delay-duration", "80000"}});
    T_Form1& f = makeScanningForm();
    // The event loop runs during the scan: this timer fires while the rows come in.
    QStringList shown;
    bool partway = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &f, [&] {
        // Before the first rows arrive the dialog names the device.
        if (!progress() || !progress()->isVisible() || progress()->labelText().startsWith(QStringLiteral("Scanning from")))
            return;
        const QString label = progress()->labelText();
        shown << label;
        const long long read = label.section(QLatin1Char(' '), 0, 0).toLongLong();
        partway = partway || (read > 0 && read < 393);
    });
    watch.start(1);
    f.Aquire1Click();
    watch.stop();
    EXPECT_TRUE(partway) << shown.join(QStringLiteral(", ")).toStdString();
    // Until the reading thread has the frame's parameters, the height is not known yet.
    const QRegularExpression rows(QStringLiteral("^\\d+( of 393)? rows read$"));
    for (const QString& label : shown) EXPECT_TRUE(rows.match(label).hasMatch()) << label.toStdString();
    EXPECT_EQ(progress(), nullptr);
    EXPECT_TRUE(prompter.boxes.empty());
    EXPECT_EQ(caption(), "Quiltmark  [Clip available]");
    EXPECT_TRUE(f.clipAvailable());
    EXPECT_EQ(f.clip().width(), 314);  // 80 x 100 mm at 100 dpi
    EXPECT_EQ(f.clip().height(), 393);
}

TEST_F(WindowScan, EscapeCancelsTheScanAndKeepsThePreviousClip)
{
    scantest::SaneTestBackend backend({{"mode", "Color"}, {"resolution", "300"}, {"read-limit", "true"},
                                       {"read-limit-size", "2000"}, {"read-delay", "true"}, {"read-delay-duration", "2000"}});
    T_Form1& f = makeScanningForm();
    const Bitmap before = f.clip();
    // Escape as soon as the scan shows its progress.
    bool scanning = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &f, [&] {
        if (!progress() || scanning) return;
        scanning = true;
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&f, &escape);
    });
    watch.start(1);
    f.Aquire1Click();
    watch.stop();
    EXPECT_TRUE(scanning);
    EXPECT_EQ(progress(), nullptr);
    EXPECT_TRUE(prompter.boxes.empty());
    EXPECT_TRUE(f.clip().samePixels(before));
    EXPECT_EQ(caption(), "Quiltmark  [Empty]");
}

}  // namespace
}  // namespace qm::test
