#pragma once

#include "engine/NewBadge.h"
#include "engine/TextAction.h"
#include "math/Expression.h"

#include <QString>
#include <QStringView>

#include <mutex>

namespace quillery {

// Evaluates each line of the text as arithmetic and puts the result in its place ("2+2" gives
// "4.0"). A line keeps only digits, ",", ".", "*", "+", "/", "-", "(", ")", "×", "^", "÷" and blanks
// before it is read; a line with "x" or "X" is first tried with those as multiplications. A line
// that does not calculate comes back unchanged; so does one with more numbers and operators, or
// operators nested deeper, than the math engine takes, and the step has then reached that limit.
// No options. A recently added kind: its "new" badge shows until the first run of any Math
// Calculations action.
class TextActionMathCalculations : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::mathCalculations;

    // The kind's "new" badge.
    static constexpr NewBadge kNewBadge{u"isActionMathCalculationsNew", true};

    TextActionMathCalculations();

    // The kind's "new" flag (true until a Math Calculations action first runs).
    static bool isActionNew() { return kNewBadge.isSet(); }

    QString transform(const QString& text, const RunContext& context) override;

    // One line: its result, or the line itself.
    virtual QString calculate(QStringView line);
    // One line with "x" and "X" read as multiplication signs: its result, or the line itself.
    virtual QString calculateWithXAsMultiplication(QStringView line);

private:
    // The tree of the filtered line, or nothing when it does not parse.
    math::MathResult<math::ExpressionPtr> parse(const QString& filtered);

    // The tree of the last line that parsed; kept, as runs of one action may overlap.
    std::mutex parsedMutex_;
    math::ExpressionPtr parsedExpression_;
};

} // namespace quillery
