#include "ui/components/ExactText.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <vector>

namespace quillery {
namespace {

using Kind = ExactText::EditKind;

// What a text document makes of a text it takes in one insertion: one U+2029 for each line break,
// a CR LF among them.
QString documentForm(const QString& text)
{
    QString form;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            form += QChar::ParagraphSeparator;
            ++i;
        } else if (c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator || c.unicode() == 0xFDD0
                   || c.unicode() == 0xFDD1) {
            form += QChar::ParagraphSeparator;
        } else {
            form += c;
        }
    }
    return form;
}

// Keeps a document's text (as ExactText's edits describe it) beside the text, as a view would.
struct ViewedText {
    ExactText text{true};
    QString view;

    void follow(const ExactText::ViewEdit& edit)
    {
        view.replace(edit.from, edit.to - edit.from, documentForm(edit.text));
    }
    void take(const QString& value, qsizetype longest = ExactText::kWhole)
    {
        view = documentForm(text.take(value, longest).toString());
    }
    void showStart(qsizetype longest = ExactText::kWhole)
    {
        view = documentForm(text.showStart(longest).toString());
    }
    // The view and the text agree: its form, its length and every position's mapping.
    void expectInStep() const
    {
        EXPECT_EQ(view, text.viewForm(0, text.viewLength()));
        ASSERT_EQ(view.size(), text.viewLength());
        for (qsizetype position = 0; position <= view.size(); ++position)
            ASSERT_EQ(text.toView(text.toText(position)), position) << position;
    }
};

TEST(ExactText, MapsTheViewsPositionsAroundTheLineBreaksItHoldsAsOne)
{
    ExactText text(true);
    const QString value = QStringLiteral("a\r\nb\r\r\nc\n\u2029d\u2028e\u00A0\r\n");
    text.take(value);
    EXPECT_EQ(text.viewLength(), value.size() - 3);
    EXPECT_EQ(text.viewForm(0, text.viewLength()), documentForm(value));
    // View position: text position.
    const std::vector<std::pair<qsizetype, qsizetype>> positions = {
        {0, 0}, {1, 1}, {2, 3}, {3, 4}, {4, 5}, {5, 7}, {6, 8}, {7, 9}, {8, 10}, {9, 11}, {12, 14}, {13, 16}};
    for (const auto& [view, exact] : positions) {
        EXPECT_EQ(text.toText(view), exact) << view;
        EXPECT_EQ(text.toView(exact), view) << exact;
    }
    // Inside a CR LF: the position before it.
    EXPECT_EQ(text.toView(2), 1);
    EXPECT_EQ(text.toView(15), 12);

    // A one-line field counts every unit.
    ExactText field(false);
    field.take(value);
    EXPECT_EQ(field.viewLength(), value.size());
    EXPECT_EQ(field.toText(2), 2);
}

TEST(ExactText, TheStartShownIsNeverCutInsideAPair)
{
    const struct {
        const char* what;
        QString value;
        qsizetype longest;
        qsizetype shown;
    } cases[] = {
        {"between CR and LF", QStringLiteral("ab\r\ncd"), 3, 2},
        {"between surrogates", QStringLiteral("ab\U0001F600cd"), 3, 2},
        {"after the pair", QStringLiteral("ab\r\ncd"), 4, 4},
        {"whole", QStringLiteral("ab"), 5, 2},
    };
    for (const auto& c : cases) {
        ExactText text(true);
        text.take(c.value, c.longest);
        EXPECT_EQ(text.shownLength(), c.shown) << c.what;
        EXPECT_EQ(text.rest(), QStringView(c.value).sliced(c.shown)) << c.what;
    }
}

// Edits of the view and of the text keep both in step, whatever line breaks meet: a CR typed before
// an LF stays two breaks in the view, and a change into a CR LF the view holds as one reaches over
// all of it.
TEST(ExactText, EditsKeepTheViewInStep)
{
    ViewedText viewed;
    viewed.take(QStringLiteral("one\r\ntwo\rthree\r\nfour"));
    viewed.expectInStep();

    // Typed: "x" at the start of "two" (view 4).
    viewed.text.viewChanged(4, 4, QStringLiteral("x"), false, Kind::typing);
    viewed.view.insert(4, u'x');
    viewed.expectInStep();
    EXPECT_EQ(viewed.text.text(), QStringLiteral("one\r\nxtwo\rthree\r\nfour"));

    // A paste of "\r\n" and "\r" over "xtwo" (view 4…8): the pasted CR LF is one break.
    viewed.text.viewChanged(4, 8, QStringLiteral("\r\n-\r"), false, Kind::other);
    viewed.view.replace(4, 4, documentForm(QStringLiteral("\r\n-\r")));
    viewed.expectInStep();
    EXPECT_EQ(viewed.text.text(), QStringLiteral("one\r\n\r\n-\r\rthree\r\nfour"));

    // An LF typed after the CR at its end: two breaks, as the document holds them.
    const qsizetype afterCr = viewed.text.toView(10);
    viewed.text.viewChanged(afterCr, afterCr, QStringLiteral("\n"), false, Kind::other);
    viewed.view.insert(afterCr, QChar::ParagraphSeparator);
    viewed.expectInStep();

    // The text's own edits: one that cuts into the CR LF after "three" reaches over all of it.
    const qsizetype lf = viewed.text.text().lastIndexOf(u'\n');
    std::optional<ExactText::ViewEdit> edit = viewed.text.replace(lf, lf + 1, QStringLiteral("|"), Kind::other);
    ASSERT_TRUE(edit.has_value());
    EXPECT_EQ(edit->text, QStringLiteral("\r|"));
    viewed.follow(*edit);
    viewed.expectInStep();
    EXPECT_TRUE(viewed.text.text().endsWith(QStringLiteral("three\r|four")));

    // Undone and redone, in step every time.
    for (int round = 0; round < 2; ++round) {
        while (std::optional<ExactText::Stepped> stepped = viewed.text.undo()) {
            ASSERT_FALSE(stepped->showAnew);
            for (const ExactText::ViewEdit& e : stepped->edits)
                viewed.follow(e);
            viewed.expectInStep();
        }
        EXPECT_EQ(viewed.text.text(), QStringLiteral("one\r\ntwo\rthree\r\nfour"));
        while (std::optional<ExactText::Stepped> stepped = viewed.text.redo()) {
            for (const ExactText::ViewEdit& e : stepped->edits)
                viewed.follow(e);
            viewed.expectInStep();
        }
        EXPECT_TRUE(viewed.text.text().endsWith(QStringLiteral("three\r|four")));
    }
}

// A step of the history that cuts into a CR LF the view holds as one position reaches over all of
// it, however the pair came to be one: here a CR pasted before an LF, which the view holds as two
// breaks until it shows the text anew.
TEST(ExactText, AStepIntoAPairShownAnewReachesOverIt)
{
    ViewedText viewed;
    viewed.take(QStringLiteral("a\nb"));
    viewed.text.viewChanged(1, 1, QStringLiteral("\r"), false, Kind::other);
    viewed.view.insert(1, QChar::ParagraphSeparator);
    viewed.expectInStep();
    viewed.showStart();
    viewed.expectInStep();
    EXPECT_EQ(viewed.view.size(), 3);

    const std::optional<ExactText::Stepped> undone = viewed.text.undo();
    ASSERT_TRUE(undone.has_value());
    ASSERT_FALSE(undone->showAnew);
    for (const ExactText::ViewEdit& edit : undone->edits)
        viewed.follow(edit);
    EXPECT_EQ(viewed.text.text(), QStringLiteral("a\nb"));
    viewed.expectInStep();
}

// The history merges as Qt's editors do: typing at one place is one step, erasing at one place is
// one step, a line break or any other change is a step of its own, and an undo closes the step.
TEST(ExactText, HistoryMergesTypingAndErasing)
{
    struct Edit {
        qsizetype from;
        qsizetype to;
        const char* inserted;
        Kind kind;
    };
    const struct {
        const char* what;
        std::vector<Edit> edits;
        QStringList afterEachUndo;
    } cases[] = {
        {"typed in a row", {{0, 0, "a", Kind::typing}, {1, 1, "b", Kind::typing}, {2, 2, " c", Kind::typing}}, {""}},
        {"typed elsewhere",
         {{0, 0, "ab", Kind::typing}, {0, 0, "c", Kind::typing}},
         {"ab", ""}},
        {"a line break parts typing",
         {{0, 0, "ab", Kind::typing}, {2, 2, "\n", Kind::other}, {3, 3, "c", Kind::typing}},
         {"ab\n", "ab", ""}},
        {"backspaces and deletes",
         {{0, 0, "abcdef", Kind::typing}, {5, 6, "", Kind::erasing}, {4, 5, "", Kind::erasing},
          {1, 2, "", Kind::erasing}, {1, 2, "", Kind::erasing}},
         {"abcd", "abcdef", ""}},
        {"typing over a selection",
         {{0, 0, "abc", Kind::typing}, {0, 3, "x", Kind::other}, {1, 1, "y", Kind::typing}},
         {"x", "abc", ""}},
        {"a move is one step",
         {{0, 0, "abc", Kind::typing}, {0, 1, "", Kind::other}, {2, 2, "a", Kind::partOfLast}},
         {"abc", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExactText text(true);
        text.take(QString());
        for (const Edit& e : c.edits)
            text.replace(e.from, e.to, QString::fromUtf8(e.inserted), e.kind);
        const QString edited = text.text();
        QStringList texts;
        while (text.undo())
            texts << text.text();
        EXPECT_EQ(texts, c.afterEachUndo);
        while (text.redo()) {
        }
        EXPECT_EQ(text.text(), edited);
    }

    // Typing after an undo is a step of its own.
    ExactText text(true);
    text.take(QString());
    text.replace(0, 0, QStringLiteral("ab"), Kind::typing);
    text.replace(2, 2, QStringLiteral("c"), Kind::typing);
    text.undo();
    text.replace(0, 0, QStringLiteral("d"), Kind::typing);
    text.undo();
    EXPECT_EQ(text.text(), QString());
    EXPECT_FALSE(text.canUndo());
}

// A step holds the side of its change that the text lacks, traded with the text rather than
// copied: a replaced text of megabytes comes back as the very string it was. A step that reaches
// past the shown start shows it anew.
TEST(ExactText, StepsHoldWhatChangedAndReachPastTheStart)
{
    ExactText text(true);
    const QString large(2'000'000, u'x');
    text.take(large, 100);
    // Its own characters, which an edit changes in place.
    const QChar* const own = text.text().constData();
    EXPECT_NE(own, large.constData());
    EXPECT_TRUE(text.showsPart());
    // Select All and "Z": the rest goes too.
    text.viewChanged(0, text.viewLength(), QStringLiteral("Z"), true, Kind::other);
    EXPECT_EQ(text.text(), QStringLiteral("Z"));
    EXPECT_FALSE(text.showsPart());
    // Undone: the text comes back whole, the very string it was; a view too small for it shows
    // its start anew.
    const std::optional<ExactText::Stepped> undone = text.undo();
    ASSERT_TRUE(undone.has_value());
    ASSERT_EQ(undone->edits.size(), 1u);
    EXPECT_EQ(undone->edits.front().text.size(), large.size());
    EXPECT_EQ(text.text().constData(), own);
    text.showStart(100);
    EXPECT_EQ(text.shownLength(), 100);
    // Redone: the change reaches past the shown start.
    const std::optional<ExactText::Stepped> redone = text.redo();
    ASSERT_TRUE(redone.has_value());
    EXPECT_TRUE(redone->showAnew);
    EXPECT_EQ(text.text(), QStringLiteral("Z"));
    text.showStart(100);

    // Turned off (a masked secret), the history is gone and stays empty.
    text.setKeepsHistory(false);
    EXPECT_FALSE(text.canRedo());
    text.viewChanged(0, 1, QString(), false, Kind::erasing);
    EXPECT_FALSE(text.canUndo());
}

// The history is bounded by steps and by what its steps hold besides the text, at least twice the
// text: past that the oldest steps go, the newest never, so the last change can always be undone.
TEST(ExactText, TheHistoryDropsItsOldestStepsPastItsLimits)
{
    // Step k replaces the text's first `replaced` units by as many of the k-th letter after "a".
    const auto stateAfter = [](int step, qsizetype units, qsizetype replaced) {
        return QString(replaced, QChar(u'a' + step)) + QString(units - replaced, u'a');
    };
    const struct {
        const char* what;
        ExactText::HistoryLimits limits;
        int steps;
        qsizetype units;
        qsizetype replaced;
        int undoable;
    } rows[] = {
        {"within both", {10, 4'000}, 5, 100, 100, 5},
        // Some 270 bytes a step, its bookkeeping with its 100 units.
        {"past the bytes", {10, 700}, 5, 100, 100, 2},
        {"past the steps", {3, 4'000}, 5, 100, 100, 3},
        // Twice a text of 100 units: 400 bytes.
        {"one step within twice a short text", {10, 100}, 5, 100, 100, 1},
        // Twice a text of 2,000 units: 8,000 bytes.
        {"the bytes grown to twice a longer text", {100, 100}, 20, 2'000, 100, 20},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ExactText text(true, row.limits);
        text.take(stateAfter(0, row.units, row.replaced));
        for (int step = 1; step <= row.steps; ++step)
            text.replace(0, row.replaced, QString(row.replaced, QChar(u'a' + step)), Kind::other);
        int undone = 0;
        while (text.undo())
            ++undone;
        EXPECT_EQ(undone, row.undoable);
        EXPECT_EQ(text.text(), stateAfter(row.steps - row.undoable, row.units, row.replaced));
        while (text.redo()) {
        }
        EXPECT_EQ(text.text(), stateAfter(row.steps, row.units, row.replaced));
    }

    // Undone, the last change is kept whatever it holds: the text it brings back.
    ExactText text(true, {10, 100});
    text.take(QString(1'000, u'x'));
    text.replace(0, 1'000, QString(), Kind::other);
    ASSERT_TRUE(text.undo());
    EXPECT_EQ(text.text(), QString(1'000, u'x'));
    ASSERT_TRUE(text.redo());
    EXPECT_EQ(text.text(), QString());
    ASSERT_TRUE(text.undo());
    EXPECT_EQ(text.text(), QString(1'000, u'x'));
}

// A view that takes large insertions in pieces keeps what it shows around one: it loses what the
// insertion replaced at once, then takes the insertion piece by piece between the text before it
// and the tail after it, positions and CR LFs in step all the while; a step of the history does
// the same.
TEST(ExactText, ALargeInsertionComesInPiecesBetweenTheTextAroundIt)
{
    ViewedText viewed;
    viewed.text.setLargestViewEdit(4);
    viewed.text.setTakesLargeInsertionsInPieces(true);
    const QString before = QStringLiteral("ab\r\ncd\r\nef");
    viewed.take(before);
    const QString inserted = QStringLiteral("1\r\n2\r3\n4\r\n");
    // Over "cd" (text 4…6); the insertion's pieces never cut its CR LFs.
    const auto takeInPieces = [&](const ExactText::ViewEdit& edit, const QString& after) {
        ASSERT_TRUE(edit.inPieces);
        viewed.follow(edit);
        viewed.expectInStep();
        EXPECT_TRUE(viewed.text.showsPart());
        for (const qsizetype end : {5, 7, 9, 12, 14}) {
            const qsizetype at = viewed.text.startViewLength();
            viewed.view.insert(at, documentForm(viewed.text.showMore(end).toString()));
            viewed.expectInStep();
        }
        EXPECT_FALSE(viewed.text.showsPart());
        EXPECT_EQ(viewed.text.text(), after);
        EXPECT_EQ(viewed.view, documentForm(QStringLiteral("ab\r\n")) + documentForm(inserted)
                                   + documentForm(QStringLiteral("\r\nef")));
    };
    const QString after = QString(before).replace(4, 2, inserted);
    const std::optional<ExactText::ViewEdit> edit = viewed.text.replace(4, 6, inserted, Kind::other);
    ASSERT_TRUE(edit.has_value());
    takeInPieces(*edit, after);

    // Undone: a removal larger than the view takes at once shows the text anew; redone: in pieces
    // again.
    std::optional<ExactText::Stepped> stepped = viewed.text.undo();
    ASSERT_TRUE(stepped.has_value());
    EXPECT_TRUE(stepped->showAnew);
    EXPECT_EQ(stepped->cursor, 6);
    EXPECT_EQ(viewed.text.text(), before);
    viewed.showStart();
    viewed.expectInStep();
    stepped = viewed.text.redo();
    ASSERT_TRUE(stepped.has_value());
    ASSERT_EQ(stepped->edits.size(), 1u);
    EXPECT_EQ(stepped->cursor, 4 + inserted.size());
    takeInPieces(stepped->edits.front(), after);

    // While the pieces are still to come, a change within them is the text's alone (the view takes
    // it with them); one of what the view shows shows the text anew.
    viewed.text.undo();
    viewed.take(before);
    const std::optional<ExactText::ViewEdit> pieces = viewed.text.replace(4, 6, inserted, Kind::other);
    ASSERT_TRUE(pieces.has_value() && pieces->inPieces);
    viewed.follow(*pieces);
    const qsizetype insertedEnd = 4 + inserted.size();
    for (const auto& [from, to, typed] : {std::tuple(insertedEnd, insertedEnd, QStringLiteral("+")),
                                          std::tuple(qsizetype(4), qsizetype(5), QString())}) {
        const std::optional<ExactText::ViewEdit> unseen = viewed.text.replace(from, to, typed, Kind::typing);
        ASSERT_TRUE(unseen.has_value());
        EXPECT_EQ(unseen->from, unseen->to);
        EXPECT_TRUE(unseen->text.isEmpty());
        viewed.expectInStep();
    }
    const qsizetype startEnd = viewed.text.startViewLength();
    viewed.view.insert(startEnd, documentForm(viewed.text.showMore(viewed.text.unshownEnd()).toString()));
    viewed.expectInStep();
    EXPECT_FALSE(viewed.text.showsPart());
    EXPECT_EQ(viewed.text.text(), QString(after).insert(insertedEnd, u'+').remove(4, 1));
    viewed.take(before);
    ASSERT_TRUE(viewed.text.replace(4, 6, inserted, Kind::other)->inPieces);
    EXPECT_FALSE(viewed.text.replace(0, 1, QStringLiteral("z"), Kind::other).has_value());

    // A removal as large as the view takes at once is an edit; a larger one, of less than the whole
    // text, shows the text anew; the whole text is replaced in one edit.
    viewed.take(QStringLiteral("0123456789"));
    const std::optional<ExactText::ViewEdit> fits = viewed.text.replace(2, 6, QString(), Kind::other);
    ASSERT_TRUE(fits.has_value());
    viewed.follow(*fits);
    viewed.expectInStep();
    EXPECT_FALSE(viewed.text.replace(0, 5, QStringLiteral("a"), Kind::other).has_value());
    EXPECT_EQ(viewed.text.text(), QStringLiteral("a9"));
    viewed.take(QStringLiteral("0123456789"));
    const std::optional<ExactText::ViewEdit> whole = viewed.text.replace(0, 10, QStringLiteral("b"), Kind::other);
    ASSERT_TRUE(whole.has_value());
    viewed.follow(*whole);
    viewed.expectInStep();
    EXPECT_EQ(viewed.text.text(), QStringLiteral("b"));
}

} // namespace
} // namespace quillery
