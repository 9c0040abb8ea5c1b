// The real open dialog takes a typed name of a file that does not exist, as the load then
// reports the file as unreadable and remembers its folder.
#include "WindowFixture.h"

#include "platform/QtFileDialogs.h"

#include <QFileDialog>

using namespace qm;

TEST(OpenDialog, TakesTheNameOfAMissingFile)
{
    test::app();
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("not-there.png"));
    QtFileDialogs dialogs;
    bool found = false;
    // The dialog runs modal: answer it from the event loop once it is up.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        found = true;
        dialog->selectFile(missing);
        QMetaObject::invokeMethod(dialog, "accept");  // as the Open button does
        if (dialog->isVisible()) QMetaObject::invokeMethod(dialog, "reject");  // it refused the name
        answer.stop();
    });
    answer.start(10);
    const std::optional<std::string> chosen = dialogs.openPicture({"Pictures|*.png", "png", dir.path().toStdString(), ""});
    EXPECT_TRUE(found);
    ASSERT_TRUE(chosen.has_value()) << "the dialog refused a name that does not exist";
    EXPECT_EQ(*chosen, missing.toStdString());
}
