#include "platform/ui/MessageService.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Names and peers' words reach boxes as they are: markup in them is text to read, and an
// image tag must load nothing.
TEST(MessageBoxes, ShowMarkupInTheirTextAsWritten)
{
    const std::string text = "Cannot open \"<img src=\"/etc/passwd\"><b>x</b>\"";
    QString shownText;
    Qt::TextFormat shownFormat = Qt::RichText;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shownFormat = box->textFormat();
        for (const QLabel* label : box->findChildren<QLabel*>()) {
            if (label->text().contains("passwd"))
                shownText = label->text();
        }
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(platform::messages().ask(text, platform::MsgButtons::Ok, platform::MsgIcon::Error),
              platform::MsgResult::Ok);
    EXPECT_EQ(shownFormat, Qt::PlainText);
    EXPECT_EQ(shownText, QString::fromStdString(text));
}

} // namespace
