/*
 * Tests the panels of the encode/decode and encryption actions. Each test sets the run's input,
 * adds the action, shows its panel and finds its controls by object name. It then drives them as a
 * user would and checks the action's options, the counts of saves and runs, and the result once
 * finishRuns() lets the runs end. The fixture comes from test::PanelTest, whose saves count and
 * onSave hook watch each save.
 */
#include "PanelTestSupport.h"

#include "actions/encoding/TextActionEncodeDecode.h"
#include "actions/encoding/TextActionEncryption.h"
#include "tests/support/CapturedMessages.h"
#include "ui/components/SecretField.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QTest>

namespace quillery {
namespace {

using EncodingPanels = test::PanelTest;

// Collects the picker's item texts in index order, so a whole list of entries can be compared at
// once; an empty picker gives an empty list.
QStringList entriesOf(const QComboBox* picker)
{
    QStringList entries;
    for (int index = 0; index < picker->count(); ++index)
        entries << picker->itemText(index);
    return entries;
}

TEST_F(EncodingPanels, TheEncoderDecodesWhatItIsToldBeforeTheRunAndKeepsItsLineToggle)
{
    manager.runs().setInputString(QStringLiteral("aGk=\nYQ=="));
    const auto action = addAction<TextActionEncodeDecode>();
    QWidget* panel = show(*action);
    auto* direction = test::child<QComboBox>(panel, "EncodeORDecode");
    auto* type = test::child<QComboBox>(panel, "EncodingType");
    auto* lines = test::child<QCheckBox>(panel, "SeparatedLines");
    EXPECT_EQ(entriesOf(direction), QStringList({"Encode", "Decode"}));
    EXPECT_EQ(entriesOf(type), QStringList({"Base64", "URL"}));
    EXPECT_EQ(direction->currentText(), QStringLiteral("Encode"));
    EXPECT_EQ(type->currentText(), QStringLiteral("Base64"));
    EXPECT_FALSE(lines->isChecked());

    lines->click();
    // Emitting activated stands in for a pick from the popup, and the enum value is used as the
    // index; the entries checked above put Encode at 0 and Decode at 1.
    emit direction->activated(int(EncodeORDecode::decode));
    EXPECT_EQ(action->options().encodeORDecode, EncodeORDecode::decode);
    EXPECT_FALSE(lines->isHidden());
    EXPECT_TRUE(lines->isChecked());
    // With the line toggle on, each line decodes on its own: "aGk=" gives "hi" and "YQ==" gives
    // "a". The toggle and the direction change each cause one save and one run, so both counts are
    // 2.
    finishRuns();
    EXPECT_EQ(manager.runs().resultString(), QStringLiteral("hi\na"));
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(runs(), 2);
}

TEST_F(EncodingPanels, EachPasswordKeyIsAnEditAndThePasswordStaysMaskedAndUnloggedUntilRevealed)
{
    manager.runs().setInputString(QStringLiteral("a secret note"));
    const auto action = addAction<TextActionEncryption>();
    const test::CapturedMessages messages;
    QWidget* panel = show(*action);
    EXPECT_EQ(test::child<QComboBox>(panel, "EncryptionOrDecryption")->currentText(), QStringLiteral("Encryption"));
    auto* password = test::child<SecretField>(panel, "Password");
    EXPECT_TRUE(password->text().isEmpty());
    QStringList atSave;
    // Records the password held in the options at the moment of each save.
    onSave = [&] { atSave << action->options().password; };

    // Each of the five key clicks is a save and a run of its own, so atSave grows one character at
    // a time.
    QTest::keyClicks(password, QStringLiteral("Kx7#q"));
    EXPECT_EQ(atSave, QStringList({"K", "Kx", "Kx7", "Kx7#", "Kx7#q"}));
    EXPECT_EQ(runs(), 5);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(password->displayText().contains(u'K'));
    password->revealAction()->trigger();
    EXPECT_EQ(password->displayText(), QStringLiteral("Kx7#q"));
    password->revealAction()->trigger();
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);

    finishRuns();
    EXPECT_FALSE(manager.runs().resultString().isEmpty());
    // The messages captured during the test never hold the password, even after the runs with it
    // have finished.
    EXPECT_FALSE(messages.joined().contains(QStringLiteral("Kx7")));
    EXPECT_EQ(saves, 5);
}

} // namespace
} // namespace quillery
