// Qt's own dialogs speak Russian once the program loads Qt's translation.
#include "ui/qttranslation.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Drops the "&" that marks a button's shortcut letter, so captions compare by their words. The
// text is taken by value, so removing in place touches only this copy.
QString plain(QString text)
{
    return text.remove(QLatin1Char('&'));
}

TEST(QtTranslationTest, FileDialogButtonsAreRussian)
{
    // Must run before the dialog is built, because its buttons take their captions from the
    // translations loaded at that time.
    ASSERT_TRUE(installQtTranslation(*QCoreApplication::instance()))
        << "Qt's Russian translation (qt6-translations-l10n) is not installed";
    QFileDialog dialog(nullptr, QString(), QString(), QStringLiteral("Файл MDB (*.mdb)"));
    // A native dialog would hold no Qt child widgets, and the search for the button box below
    // would find nothing.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.show();
    auto *box = dialog.findChild<QDialogButtonBox *>();
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->button(QDialogButtonBox::Cancel), nullptr);
    EXPECT_EQ(plain(box->button(QDialogButtonBox::Cancel)->text()), QStringLiteral("Отмена"));
    ASSERT_NE(box->button(QDialogButtonBox::Open), nullptr);
    EXPECT_EQ(plain(box->button(QDialogButtonBox::Open)->text()), QStringLiteral("Открыть"));
    dialog.close();
}

}  // namespace
