/*
 * Operates the settings chooser through its widgets as a user would and checks the name it
 * returns. The call that opens the dialog does not return until the dialog is closed, so a shared
 * helper queues the user's actions beforehand and they run while it is open. The text the form
 * remembers afterwards tells the two ways out apart: it is empty after Ok and holds the opening
 * name after Cancel.
 */
#include "app/SetForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace qm;

namespace {

class SetFormTest : public ::testing::Test {
protected:
    TSetForm form;

    // Opens the chooser and acts in it like a user once it is on screen.
    std::string choose(const std::vector<std::string>& names, const std::string& current,
                       const std::function<void()>& user)
    {
        // A zero timer fires once an event loop runs, which happens inside the call below, so it
        // has to be set before that call.
        QTimer::singleShot(0, &form, [this, user] {
            EXPECT_TRUE(form.isVisible());
            user();
            // If the actions left the dialog open, the call below would not return and the test
            // run would hang. The failure is noted and the dialog closed by force.
            if (form.isVisible()) {
                ADD_FAILURE() << "the chooser did not close";
                form.done(QDialog::Rejected);
            }
        });
        return form.chooseSettingsSet(names, current);
    }
};

}  // namespace

TEST_F(SetFormTest, LooksAsDesigned)
{
    EXPECT_EQ(form.windowTitle(), "Select Settings");
    EXPECT_EQ(form.size(), QSize(213, 122));
    // Equal limits mean that the window cannot be resized.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    // The mask is nonzero as soon as one of these hints is set, so a single returning button fails
    // the check.
    EXPECT_FALSE(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint | Qt::WindowSystemMenuHint));
    EXPECT_TRUE(form.SetSel->isEditable());
    EXPECT_EQ(form.Button1->text(), "Ok");
    EXPECT_TRUE(form.Button1->isDefault());
    EXPECT_EQ(form.Button2->text(), "Cancel");
}

TEST_F(SetFormTest, OpensCentredListingTheSetsWithTheActiveOneInTheField)
{
    QPoint centre;
    const std::string result = choose({"CAPTUREINFO", "Maps", "Work"}, "Maps", [&] {
        // The position is taken while the dialog is on screen and compared after it has closed.
        centre = form.frameGeometry().center();
        EXPECT_EQ(form.SetSel->count(), 3);
        EXPECT_EQ(form.SetSel->itemText(0), "CAPTUREINFO");
        EXPECT_EQ(form.SetSel->itemText(2), "Work");
        EXPECT_EQ(form.SetSel->currentText(), "Maps");
        EXPECT_EQ(form.rememberedText(), "Maps");
        form.SetSel->setCurrentIndex(2);
        QTest::mouseClick(form.Button1, Qt::LeftButton);
    });
    EXPECT_EQ(result, "Work");
    EXPECT_EQ(form.rememberedText(), "");
    const QPoint screenCentre = QGuiApplication::primaryScreen()->geometry().center();
    // One pixel of tolerance covers the rounding when an odd size, such as the width of 213, is
    // halved.
    EXPECT_LE((centre - screenCentre).manhattanLength(), 1);
}

TEST_F(SetFormTest, EnterAcceptsATypedNameAndEscapeRestoresTheOpeningOne)
{
    const struct {
        Qt::Key key;
        const char* result;
        const char* remembered;
    } cases[] = {
        {Qt::Key_Return, "typed=name", ""},
        {Qt::Key_Escape, "Maps", "Maps"},
    };
    // Both cases use the same form, so a count of 2 after the second one also shows that opening
    // refills the list and does not extend it.
    for (const auto& c : cases) {
        const std::string result = choose({"CAPTUREINFO", "Maps"}, "Maps", [&] {
            // With the whole text selected, the first typed character replaces Maps.
            form.SetSel->lineEdit()->selectAll();
            QTest::keyClicks(form.SetSel->lineEdit(), "typed=name");
            QTest::keyClick(form.SetSel->lineEdit(), c.key);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(form.rememberedText(), c.remembered);
        EXPECT_EQ(form.SetSel->count(), 2);  // typing adds nothing to the list
    }
}

TEST_F(SetFormTest, CancelAfterAnEarlierOkStillReportsCancel)
{
    // This first Ok leaves an accepted result behind. If it carried over to the next opening,
    // Cancel would return the edited Gone.
    choose({"CAPTUREINFO"}, "CAPTUREINFO", [&] { QTest::mouseClick(form.Button1, Qt::LeftButton); });
    const std::string result = choose({"CAPTUREINFO", "Gone"}, "CAPTUREINFO", [&] {
        form.SetSel->setEditText("Gone");
        QTest::mouseClick(form.Button2, Qt::LeftButton);
    });
    EXPECT_EQ(result, "CAPTUREINFO");
    EXPECT_EQ(form.rememberedText(), "CAPTUREINFO");
}

// Names from files written on other systems may be 8-bit code-page text, not UTF-8: they are
// shown as Latin-1 and come back exactly as the file holds them, whether picked from the list,
// left in the field or restored by Cancel.
TEST_F(SetFormTest, NamesThatAreNotUtf8ComeBackByteForByte)
{
    // The literal is split because a hex escape takes in all hex digits that follow, and the e
    // would become part of it. DF followed by e is not valid UTF-8, while C3 A9 is.
    const std::string latin1 = "Stra\xDF" "e", utf8 = "Caf\xC3\xA9";
    const std::vector<std::string> names = {"CAPTUREINFO", latin1, utf8};
    std::string result = choose(names, latin1, [&] {
        EXPECT_EQ(form.SetSel->itemText(1), QString::fromUtf8("Stra\xC3\x9F" "e"));
        EXPECT_EQ(form.SetSel->itemText(2), QString::fromUtf8("Caf\xC3\xA9"));
        EXPECT_EQ(form.SetSel->currentText(), form.SetSel->itemText(1));
        QTest::mouseClick(form.Button1, Qt::LeftButton);
    });
    EXPECT_EQ(result, latin1);

    // Turning the shown text back into UTF-8 would give C3 9F in place of the single byte DF, so
    // the original name has to be recovered for the picked entry.
    result = choose(names, "CAPTUREINFO", [&] {
        form.SetSel->setCurrentIndex(1);
        QTest::mouseClick(form.Button1, Qt::LeftButton);
    });
    EXPECT_EQ(result, latin1);

    result = choose(names, latin1, [&] {
        form.SetSel->setCurrentIndex(2);
        QTest::keyClick(form.SetSel->lineEdit(), Qt::Key_Escape);
    });
    EXPECT_EQ(result, latin1);
    EXPECT_EQ(form.rememberedText(), latin1);

    // The active set need not be listed (a file changed behind the program's back).
    result = choose({"CAPTUREINFO"}, latin1, [&] { QTest::mouseClick(form.Button1, Qt::LeftButton); });
    // With no list entry to match, the bytes can only come from the current name passed in.
    EXPECT_EQ(result, latin1);
}
