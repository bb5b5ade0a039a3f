#pragma once

#include <QLabel>

namespace quillery {

class Preferences;

// The red two lines that tell the user no AI key is stored. It follows the stored key, so a key
// entered on the settings screen hides it at once; any key counts, blanks too. Text only: it
// blocks no edit.
class MissingKeyNotice final : public QLabel {
    Q_OBJECT

public:
    MissingKeyNotice(Preferences& preferences, QWidget* parent = nullptr);

private:
    void follow();
    void recolor();

    Preferences& preferences_;
};

} // namespace quillery
