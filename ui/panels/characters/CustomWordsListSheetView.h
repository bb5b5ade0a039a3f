#pragma once

#include "app/ScreenContext.h"

#include <QDialog>
#include <QFont>

namespace quillery {

class PlainTextEdit;
class SettingsSuite;

// The capitalisation word list: the comma-separated words title case writes as they are listed,
// edited as one text. The editor shows the cloud copy of the list; each time the sheet is shown the
// two copies are reconciled first. Every edit writes the whole text into the cloud copy, and every
// announced change of the cloud copy is copied into the local one (so both hold the same text once
// the announcement has run). An edit neither marks an action changed, runs nor saves the workflows.
// "Done" or Esc closes; when the local list then differs from the one before the sheet was shown,
// the result is run again live, once. While the list has a line over kLongestShapedLine, the
// editor's font does without the shaping its scripts do not require (see shapingStrategy), as the
// input editor's does. Main thread.
//
// Children are named doneButton, wordsBox, wordsEditor and caption.
class CustomWordsListSheetView final : public QDialog {
    Q_OBJECT

public:
    static inline const QString kDone = QStringLiteral("Done");
    // The editor's accessible name; the sheet shows no title.
    static inline const QString kTitle = QStringLiteral("Capitalization Dictionary");
    static inline const QString kCaption =
        QStringLiteral("Add comma separated words that want to keep the same capitalisation as written here");
    static constexpr int kEditorMaximumHeight = 400;
    // The text size when "fontSize" of the standard suite is absent or not a number.
    static constexpr int kDefaultFontSize = 13;

    explicit CustomWordsListSheetView(const ScreenContext& context, QWidget* parent = nullptr);

    // The text size the sheet reads: the standard suite's "fontSize", or kDefaultFontSize when it
    // is absent or mistyped. As stored; drawing bounds it.
    [[nodiscard]] static int storedFontSize(const SettingsSuite* standardSuite);

    [[nodiscard]] PlainTextEdit* editor() const { return editor_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The stored size, shaped as shaping_ says.
    void applyFont();
    // The font's shaping follows the list's lines and scripts.
    void followShaping(QStringView list);
    // The user changed the text: the whole text goes into the cloud copy.
    void textEdited(const QString& text);
    // The cloud copy was announced as changed: the local copy and the editor follow.
    void cloudListChanged();
    // The editor shows the list, left alone (cursor and all) when it already does.
    void showList();

    ScreenContext context_;
    PlainTextEdit* editor_ = nullptr;
    QFont::StyleStrategy shaping_ = QFont::PreferDefault;
};

} // namespace quillery
