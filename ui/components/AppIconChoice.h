#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace quillery {

// The app icons the user can choose: our "Q" in four colourings, "AppIcon1" (the primary one) to
// "AppIcon4". Main thread.
class AppIconChoice {
public:
    static constexpr QStringView kPrimary = u"AppIcon1";

    [[nodiscard]] static const QStringList& names();
    // The icon of that name; the primary one for a name that is none of them.
    [[nodiscard]] static QIcon icon(QStringView name);
    // Makes it the icon of the application and of every open window. Nothing (or a name that is
    // none of them): the primary one.
    static void apply(const std::optional<QString>& name);
};

} // namespace quillery
