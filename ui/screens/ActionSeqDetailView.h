#pragma once

#include "engine/TextActionSeq.h"

#include <QWidget>

#include <memory>

namespace quillery {

class AppManager;

// The editor of one sequence, pushed onto the side menu's navigation stack. Coming into view it
// makes its sequence the selected (and so the active) one; its title follows the name.
class ActionSeqDetailView : public QWidget {
    Q_OBJECT

public:
    ActionSeqDetailView(AppManager& app, std::shared_ptr<TextActionSeq> seq, QWidget* parent = nullptr);

    [[nodiscard]] const std::shared_ptr<TextActionSeq>& sequence() const { return seq_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateTitle();

    AppManager& app_;
    std::shared_ptr<TextActionSeq> seq_;
};

} // namespace quillery
